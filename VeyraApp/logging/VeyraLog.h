#pragma once

#include <QString>
#include <source_location>

class SystemLog;

// A named log category; every message of the system is logged on one of these.
class VeyraLogCategory {
public:
    explicit VeyraLogCategory(QString category);

    const QString& category() const { return m_category; }

    // A message is plain data, never a format. The call site's file and line come in automatically.
    void debug(const QString& message, std::source_location location = std::source_location::current()) const;
    void info(const QString& message, std::source_location location = std::source_location::current()) const;
    void notice(const QString& message, std::source_location location = std::source_location::current()) const;
    void error(const QString& message, std::source_location location = std::source_location::current()) const;

private:
    QString m_category;
};

// The logging facade: the four categories, the bootstrap and the system-log seam.
namespace VeyraLog {
const VeyraLogCategory& appState();
const VeyraLogCategory& participant();
const VeyraLogCategory& calendar();
const VeyraLogCategory& notification();

// Starts the file mirror and logs where the file is. Called once at launch.
void bootstrap();

// The system log that messages go to; the application entry installs the platform's. Until then
// (and in tests) messages reach only the file mirror and, for errors of the file itself, stderr.
void setSystemLog(SystemLog* systemLog);
SystemLog* systemLog();
} // namespace VeyraLog
