# The menubar window's QML files, C++ view helpers and resources. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES menubar/PopoverTypes.h menubar/PopoverMetrics.h menubar/FirstRows.h menubar/FirstRows.cpp)
list(APPEND VEYRA_UI_QML_FILES
  menubar/MenuBarView.qml
  menubar/StatusCard.qml
  menubar/ScanningDots.qml
  menubar/DetectionSectionCard.qml
  menubar/AccentRow.qml
  menubar/RecordingIndicatorRow.qml
  menubar/ParticipantBotRow.qml
  menubar/CalendarBotRow.qml
  menubar/ProcessBotRow.qml
  menubar/ObjectPill.qml
  menubar/AllClearCard.qml
  menubar/SetupPromptCard.qml
  menubar/PopoverToast.qml
  menubar/DetectionLogSheet.qml)
