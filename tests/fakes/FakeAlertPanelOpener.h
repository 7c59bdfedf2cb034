#pragma once

#include "state/AlertPanelOpener.h"

#include <QList>

// Remembers every alert panel it was asked to show.
class FakeAlertPanelOpener final : public AlertPanelOpener {
public:
    struct Alert {
        QString botName;
        QString platform;
        QString category;
        friend bool operator==(const Alert&, const Alert&) = default;
    };

    void showAlertPanel(const QString& botName, const QString& platform, const QString& category) override
    {
        m_alerts.append({ botName, platform, category });
    }

    const QList<Alert>& alerts() const { return m_alerts; }
    void clear() { m_alerts.clear(); }

private:
    QList<Alert> m_alerts;
};
