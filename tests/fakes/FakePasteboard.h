#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

// A clipboard that remembers every text put on it.
class FakePasteboard final : public Pasteboard {
public:
    void setString(const QString& text) override { m_strings.append(text); }

    // Empty while nothing was put on it.
    QString string() const { return m_strings.isEmpty() ? QString() : m_strings.last(); }
    const QStringList& strings() const { return m_strings; }

private:
    QStringList m_strings;
};
