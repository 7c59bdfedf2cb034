#pragma once

#include "platform/Workspace.h"

#include <QList>
#include <QStringList>

// Records what was asked to be opened.
class FakeWorkspace final : public Workspace {
public:
    bool openURL(const QString& url) override
    {
        m_opened.append(url);
        return m_result;
    }
    bool openSettings(SettingsPane pane) override
    {
        m_openedPanes.append(pane);
        return m_result;
    }
    const QStringList& opened() const { return m_opened; }
    const QList<SettingsPane>& openedPanes() const { return m_openedPanes; }
    void setResult(bool result) { m_result = result; }

private:
    QStringList m_opened;
    QList<SettingsPane> m_openedPanes;
    bool m_result = true;
};
