#include "logging/VeyraLog.h"

#include "logging/FileLogMirror.h"
#include "platform/SystemLog.h"

#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
std::atomic<SystemLog*> g_systemLog { nullptr };

SystemLog::Type systemLogType(VeyraLogLevel level)
{
    switch (level) {
    case VeyraLogLevel::debug:
        return SystemLog::Type::debug;
    case VeyraLogLevel::info:
        return SystemLog::Type::info;
    case VeyraLogLevel::notice:
        return SystemLog::Type::defaultType;
    case VeyraLogLevel::error:
        break;
    }
    return SystemLog::Type::error;
}

void appendDigits(char*& out, qint64 value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
    out += width;
}

constexpr qsizetype timestampLength = 24;

// Writes the 24 characters of "2025-01-31T09:15:27.123Z"; false for a year outside 0 to 9999.
bool writeTimestamp(char* out, TimePoint time)
{
    const double unixMilliseconds = time.unixSeconds() * 1000.0;
    const qint64 ms = std::isfinite(unixMilliseconds) ? std::llround(unixMilliseconds) : 0;
    constexpr qint64 msPerDay = 86'400'000;
    qint64 days = ms / msPerDay;
    qint64 inDay = ms % msPerDay;
    if (inDay < 0) {
        inDay += msPerDay;
        --days;
    }
    using namespace std::chrono;
    constexpr qint64 firstDay = sys_days(year(0) / January / 1).time_since_epoch().count();
    constexpr qint64 lastDay = sys_days(year(9999) / December / 31).time_since_epoch().count();
    if (days < firstDay || days > lastDay)
        return false;
    const year_month_day date { sys_days(std::chrono::days(days)) };
    appendDigits(out, int(date.year()), 4);
    *out++ = '-';
    appendDigits(out, unsigned(date.month()), 2);
    *out++ = '-';
    appendDigits(out, unsigned(date.day()), 2);
    *out++ = 'T';
    appendDigits(out, inDay / 3'600'000, 2);
    *out++ = ':';
    appendDigits(out, inDay / 60'000 % 60, 2);
    *out++ = ':';
    appendDigits(out, inDay / 1000 % 60, 2);
    *out++ = '.';
    appendDigits(out, inDay % 1000, 3);
    *out = 'Z';
    return true;
}
} // namespace

VeyraLogCategory::VeyraLogCategory(QString category)
    : m_category(std::move(category))
{ }

void VeyraLogCategory::debug(const QString& message, std::source_location location) const
{
    log(VeyraLogLevel::debug, message, location);
}
void VeyraLogCategory::info(const QString& message, std::source_location location) const
{
    log(VeyraLogLevel::info, message, location);
}
void VeyraLogCategory::notice(const QString& message, std::source_location location) const
{
    log(VeyraLogLevel::notice, message, location);
}
void VeyraLogCategory::error(const QString& message, std::source_location location) const
{
    log(VeyraLogLevel::error, message, location);
}

void VeyraLogCategory::log(VeyraLogLevel level, const QString& message, const std::source_location& location) const
{
    const SystemLog::Type type = systemLogType(level);
    if (SystemLog* systemLog = g_systemLog.load(std::memory_order_acquire); systemLog && systemLog->isEnabled(type))
        systemLog->log(type, m_category, message);
    FileLogMirror::shared().log(level, m_category, message, location.file_name(), location.line());
}

namespace VeyraLog {
// The categories are never destroyed, so that code running late in the process's exit can still log.
const VeyraLogCategory& appState()
{
    static const auto* const category = new VeyraLogCategory(u"appState"_s);
    return *category;
}
const VeyraLogCategory& participant()
{
    static const auto* const category = new VeyraLogCategory(u"participant"_s);
    return *category;
}
const VeyraLogCategory& calendar()
{
    static const auto* const category = new VeyraLogCategory(u"calendar"_s);
    return *category;
}
const VeyraLogCategory& notification()
{
    static const auto* const category = new VeyraLogCategory(u"notification"_s);
    return *category;
}

void bootstrap()
{
    FileLogMirror& mirror = FileLogMirror::shared();
    mirror.start();
    appState().info(u"VeyraLog bootstrap. Log file: "_s + mirror.currentLogPath());
}

void setSystemLog(SystemLog* systemLog)
{
    g_systemLog.store(systemLog, std::memory_order_release);
}
SystemLog* systemLog()
{
    return g_systemLog.load(std::memory_order_acquire);
}

void console(const QString& line)
{
    if (SystemLog* log = systemLog()) {
        log->console(line);
        return;
    }
    writeToStderr(line);
}

void writeToStderr(const QString& line)
{
    QByteArray text = line.toUtf8();
    text += '\n';
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
}

QByteArray timestamp(TimePoint time)
{
    QByteArray text(timestampLength, Qt::Uninitialized);
    if (!writeTimestamp(text.data(), time))
        return time.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
    return text;
}

QLatin1StringView levelWord(VeyraLogLevel level)
{
    switch (level) {
    case VeyraLogLevel::debug:
        return "debug"_L1;
    case VeyraLogLevel::info:
        return "info"_L1;
    case VeyraLogLevel::notice:
        return "notice"_L1;
    case VeyraLogLevel::error:
        break;
    }
    return "error"_L1;
}

namespace {
// Characters that would let a message end its line, forge another or steer a terminal: C0 controls but the tab,
// DEL, C1 controls and the bidirectional embeddings, overrides and isolates.
bool needsEscape(char16_t c)
{
    return (c < 0x20 && c != u'\t') || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e)
        || (c >= 0x2066 && c <= 0x2069);
}

// Where the first character to escape is: the text's size when there is none.
qsizetype firstToEscape(QStringView text)
{
    // The common case, printable ASCII throughout, is passed over four units at a time: a lane below 0x20 or above
    // 0x7e sets its top bit in one of the two masks, and only then are the four looked at one by one.
    const char16_t* const begin = text.utf16();
    const char16_t* p = begin;
    const char16_t* const end = p + text.size();
    constexpr quint64 lanes = 0x0001000100010001ULL;
    while (end - p >= 4) {
        quint64 word = 0;
        std::memcpy(&word, p, sizeof word);
        const quint64 below = (word - lanes * 0x20) & ~word;
        const quint64 above = (word + lanes * (0x7fff - 0x7e)) | word;
        if (((below | above) & (lanes * 0x8000)) != 0)
            break;
        p += 4;
    }
    while (p != end && ((*p >= 0x20 && *p < 0x7f) || !needsEscape(*p)))
        ++p;
    return p - begin;
}

void appendEscaped(QString& text, QStringView plain)
{
    constexpr char hex[] = "0123456789abcdef";
    for (const QChar character : plain) {
        const char16_t c = character.unicode();
        if (!needsEscape(c)) {
            text += character;
            continue;
        }
        switch (c) {
        case u'\n':
            text += u"\\n";
            break;
        case u'\r':
            text += u"\\r";
            break;
        default:
            if (c <= 0xff) {
                text += u"\\x";
                text += QLatin1Char(hex[c >> 4]);
                text += QLatin1Char(hex[c & 0xf]);
            } else {
                text += u"\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    text += QLatin1Char(hex[(c >> shift) & 0xf]);
            }
            break;
        }
    }
}

// The message as one file line: escaped; longer than `maxFileMessageLength`, cut and marked. Empty when nothing
// needs changing.
QString fileMessage(QStringView message)
{
    const bool tooLong = message.size() > maxFileMessageLength;
    if (!tooLong && firstToEscape(message) == message.size())
        return {};
    QStringView kept = message;
    if (tooLong) {
        qsizetype cut = maxFileMessageLength;
        if (message[cut - 1].isHighSurrogate())
            --cut;
        kept = message.first(cut);
    }
    QString text;
    text.reserve(kept.size() + 32);
    appendEscaped(text, kept);
    if (tooLong)
        text += u" [cut: "_s + QString::number(message.size()) + u" characters]"_s;
    return text;
}
} // namespace

QString escapeControlCharacters(QStringView text)
{
    const qsizetype first = firstToEscape(text);
    if (first == text.size())
        return text.toString();
    QString escaped;
    escaped.reserve(text.size() + 16);
    escaped += text.first(first);
    appendEscaped(escaped, text.sliced(first));
    return escaped;
}

QByteArray fileLine(
    TimePoint time, VeyraLogLevel level, QStringView category, QStringView message, const char* filePath, quint32 line)
{
    const QString escaped = fileMessage(message);
    if (!escaped.isNull())
        message = escaped;

    const char* fileName = filePath ? filePath : "";
    for (const char* p = fileName; *p; ++p) {
        if (*p == '/')
            fileName = p + 1;
    }
    const auto fileNameLength = qsizetype(std::strlen(fileName));
    const QLatin1StringView word = levelWord(level);
    QStringEncoder utf8(QStringEncoder::Utf8);

    // One allocation: sized for the longest UTF-8 form, then cut to what was written.
    QByteArray text(timestampLength + 2 + word.size() + 3 + utf8.requiredSpace(category.size()) + 2
            + utf8.requiredSpace(message.size()) + 2 + fileNameLength + 1 + 10 + 2,
        Qt::Uninitialized);
    char* const begin = text.data();
    char* out = begin;
    const auto put = [&out](const char* data, qsizetype size) {
        std::memcpy(out, data, size_t(size));
        out += size;
    };
    if (!writeTimestamp(out, time)) {
        const QByteArray fallback = timestamp(time);
        put(fallback.constData(), std::min(fallback.size(), timestampLength));
    } else {
        out += timestampLength;
    }
    put(" [", 2);
    put(word.data(), word.size());
    put("] [", 3);
    out = utf8.appendToBuffer(out, category);
    put("] ", 2);
    out = utf8.appendToBuffer(out, message);
    put(" (", 2);
    put(fileName, fileNameLength);
    *out++ = ':';
    std::array<char, 10> digits {};
    int count = 0;
    do {
        digits[count++] = char('0' + line % 10);
        line /= 10;
    } while (line != 0);
    while (count > 0)
        *out++ = digits[--count];
    put(")\n", 2);
    text.truncate(out - begin);
    return text;
}
} // namespace VeyraLog
