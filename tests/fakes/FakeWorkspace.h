#pragma once

#include "platform/Workspace.h"

#include <QStringList>

// Records what was asked to be opened.
class FakeWorkspace final : public Workspace {
public:
    bool openURL(const QString& url) override
    {
        m_opened.append(url);
        return m_result;
    }
    const QStringList& opened() const { return m_opened; }
    void setResult(bool result) { m_result = result; }

private:
    QStringList m_opened;
    bool m_result = true;
};
