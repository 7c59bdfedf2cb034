# The settings window's QML files, C++ view helpers and resources. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_QML_FILES
  settings/SettingsWindow.qml settings/SettingsView.qml settings/SettingsPage.qml settings/GeneralSettingsView.qml
  settings/DetectionSettingsView.qml settings/ObjectionSettingsView.qml settings/AboutView.qml
  settings/FormSection.qml settings/FormSwitch.qml settings/StatusRow.qml settings/SymbolLabel.qml
  settings/GrantedLabel.qml settings/Caption.qml)
list(APPEND VEYRA_UI_SOURCES settings/SettingsTypes.h settings/SettingsWindow.h settings/SettingsWindow.cpp)
