# The onboarding window's QML files, C++ view helpers and resources. Paths are relative to VeyraApp/.
