#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

// Keeps what was put on the clipboard, newest last.
class FakePasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override { m_history.append(text); }

    QString string() const { return m_history.isEmpty() ? QString() : m_history.last(); }
    const QStringList& history() const { return m_history; }

private:
    QStringList m_history;
};
