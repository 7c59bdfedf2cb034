#pragma once

#include <QString>

// Opens addresses and the desktop's settings panes; fire and forget.
class Workspace {
public:
    // The settings panes the program sends its user to.
    enum class SettingsPane { accessibility, internetAccounts };

    virtual ~Workspace() = default;
    // An http(s) address in the user's browser; false when nothing was opened.
    virtual bool openURL(const QString& url) = 0;
    // The desktop's own settings for `pane`; false when nothing was opened.
    virtual bool openSettings(SettingsPane pane) = 0;
};
