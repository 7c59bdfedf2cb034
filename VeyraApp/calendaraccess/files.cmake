# The "Calendar Access" window and the calendar permission dialog: QML files and C++ owners. Paths are relative to
# VeyraApp/.
list(APPEND VEYRA_UI_SOURCES
  calendaraccess/CalendarPermissionWindow.h calendaraccess/CalendarPermissionWindow.cpp
  calendaraccess/CalendarAccessDialog.h calendaraccess/CalendarAccessDialog.cpp)
list(APPEND VEYRA_UI_QML_FILES calendaraccess/CalendarPermissionHelper.qml)
