#pragma once

#include <QString>

// The platform's system log: per-category messages with a level, and the plain console for the
// log's own failures.
class SystemLog {
public:
    enum class Type { debug, info, defaultType, error };

    virtual ~SystemLog() = default;
    virtual bool isEnabled(Type type) const = 0;
    // `message` is plain data: it is never interpreted as a format.
    virtual void log(Type type, const QString& category, const QString& message) = 0;
    // The console log: one plain line, used for failures of the log file itself.
    virtual void console(const QString& line) = 0;
};
