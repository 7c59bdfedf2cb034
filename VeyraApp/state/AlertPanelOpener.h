#pragma once

#include <QString>

// Shows the floating alert panel for one finding; the panel's own timing and replacement live behind it.
class AlertPanelOpener {
public:
    virtual ~AlertPanelOpener() = default;
    virtual void showAlertPanel(const QString& botName, const QString& platform, const QString& category) = 0;
};
