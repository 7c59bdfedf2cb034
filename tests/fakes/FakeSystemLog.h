#pragma once

#include "platform/SystemLog.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <mutex>
#include <set>

// Records what reaches the system log and the console; levels can be switched off. Safe from any thread.
class FakeSystemLog final : public SystemLog {
public:
    struct Entry {
        Type type;
        QString category;
        QString message;
    };

    bool isEnabled(Type type) const override
    {
        std::lock_guard lock(m_mutex);
        return !m_disabled.contains(type);
    }
    void log(Type type, const QString& category, const QString& message) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.append({ type, category, message });
    }
    void console(const QString& line) override
    {
        std::lock_guard lock(m_mutex);
        m_console.append(line);
    }

    void setEnabled(Type type, bool enabled)
    {
        std::lock_guard lock(m_mutex);
        if (enabled)
            m_disabled.erase(type);
        else
            m_disabled.insert(type);
    }
    QList<Entry> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    QStringList consoleLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_console;
    }
    // The messages of one level and, when given, one category, in order.
    QStringList messages(Type type, const QString& category = {}) const
    {
        std::lock_guard lock(m_mutex);
        QStringList result;
        for (const Entry& entry : m_entries)
            if (entry.type == type && (category.isEmpty() || entry.category == category))
                result.append(entry.message);
        return result;
    }
    // Whether any message or console line holds `text`.
    bool contains(const QString& text) const
    {
        std::lock_guard lock(m_mutex);
        return std::any_of(m_entries.begin(), m_entries.end(),
                   [&text](const Entry& entry) { return entry.message.contains(text); })
            || std::any_of(
                m_console.begin(), m_console.end(), [&text](const QString& line) { return line.contains(text); });
    }
    // Everything recorded, one line each, for failure messages.
    QString text() const
    {
        std::lock_guard lock(m_mutex);
        QStringList lines;
        for (const Entry& entry : m_entries)
            lines.append(entry.category + u": " + entry.message);
        lines.append(m_console);
        return lines.join(u'\n');
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_console.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::set<Type> m_disabled;
    QList<Entry> m_entries;
    QStringList m_console;
};
