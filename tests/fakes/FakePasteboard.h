#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

// Keeps what was put on the clipboard, newest last; a test can make it refuse, as a display server may.
class FakePasteboard final : public Pasteboard {
public:
    bool setString(const QString& text) override
    {
        if (m_refusing)
            return false;
        m_strings.append(text);
        return true;
    }

    QString string() const { return m_strings.isEmpty() ? QString() : m_strings.last(); }
    const QStringList& strings() const { return m_strings; }
    // While refusing, nothing reaches the clipboard and every copy reports failure.
    void setRefusing(bool refusing) { m_refusing = refusing; }

private:
    QStringList m_strings;
    bool m_refusing = false;
};
