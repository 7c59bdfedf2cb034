#pragma once

#include "model/TimePoint.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <source_location>

class SystemLog;

// The four levels a message is logged at.
enum class VeyraLogLevel { debug, info, notice, error };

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
    void log(VeyraLogLevel level, const QString& message, const std::source_location& location) const;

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

// The plain console: the installed system log's, else stderr. One line, never a format.
void console(const QString& line);
// One plain line on stderr, written whole.
void writeToStderr(const QString& line);

// "2025-01-31T09:15:27.123Z": UTC to the millisecond.
QByteArray timestamp(TimePoint time);
// The level's word in a file line: "debug", "info", "notice", "error".
QLatin1StringView levelWord(VeyraLogLevel level);
// Longest message a file line carries whole (UTF-16 units); a longer one is cut and marked.
constexpr qsizetype maxFileMessageLength = 8192;
// The text with its control characters and bidirectional overrides escaped as a file line shows them (`\n`,
// `\x1b`, `\u202e`); the tab and everything else unchanged. For text from other programs shown elsewhere too.
QString escapeControlCharacters(QStringView text);
// One file line with its line feed: time, level, category, message, and the file name and line of the call.
// Control characters and bidirectional overrides in the message are escaped (`\n`, `\x1b`, `\u202e`), so a
// message is always one line.
QByteArray fileLine(
    TimePoint time, VeyraLogLevel level, QStringView category, QStringView message, const char* filePath, quint32 line);
} // namespace VeyraLog
