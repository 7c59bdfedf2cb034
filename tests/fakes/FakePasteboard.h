#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

// Keeps what was put on the clipboard, newest last.
class FakePasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override { m_strings.append(text); }

    QString string() const { return m_strings.isEmpty() ? QString() : m_strings.last(); }
    const QStringList& strings() const { return m_strings; }

private:
    QStringList m_strings;
};
