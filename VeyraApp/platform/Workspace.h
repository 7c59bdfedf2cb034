#pragma once

#include <QString>

// Opens addresses and the desktop's settings panels; fire and forget.
class Workspace {
public:
    virtual ~Workspace() = default;
    // An http(s) address or one of the settings-pane addresses the system uses; false when nothing was opened.
    virtual bool openURL(const QString& url) = 0;
};
