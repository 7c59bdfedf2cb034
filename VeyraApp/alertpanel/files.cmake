# The alert panel's QML files and C++ owner. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES alertpanel/AlertPanelWindow.h alertpanel/AlertPanelWindow.cpp)
list(APPEND VEYRA_UI_QML_FILES alertpanel/BotAlertBanner.qml)
