# The visual kit and the QML registration of the core types. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES ui/CoreTypes.h ui/CalendarAccessDialog.h ui/CalendarAccessDialog.cpp)
