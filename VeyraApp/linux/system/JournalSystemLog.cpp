#include "linux/system/JournalSystemLog.h"

#include "logging/VeyraLog.h"
#include "platform/BundleInfo.h"

#include <QByteArray>
#include <array>
#include <sys/stat.h>
#include <sys/uio.h>
#include <syslog.h>
// The caller's file and line are not known here; the journal should not record this file's instead.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace {
iovec field(const QByteArray& bytes)
{
    return { const_cast<char*>(bytes.constData()), size_t(bytes.size()) };
}

bool socketExists(const char* path)
{
    struct stat info { };
    return ::stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}
} // namespace

int JournalSystemLog::priorityOf(Type type)
{
    switch (type) {
    case Type::debug:
        return LOG_DEBUG;
    case Type::info:
        return LOG_INFO;
    case Type::defaultType:
        return LOG_NOTICE;
    case Type::error:
        break;
    }
    return LOG_ERR;
}

JournalSystemLog::JournalSystemLog()
    : m_hasJournal(socketExists(journalSocket))
{ }

bool JournalSystemLog::isEnabled(Type type) const
{
    return m_hasJournal && type != Type::debug;
}

void JournalSystemLog::log(Type type, const QString& category, const QString& message)
{
    if (!m_hasJournal)
        return;
    // Every field is passed with its length: a message may hold line feeds, NULs or per-cent signs.
    const QByteArray text = "MESSAGE=" + message.toUtf8();
    const QByteArray priority = "PRIORITY=" + QByteArray::number(priorityOf(type));
    const QByteArray identifier = QByteArray("SYSLOG_IDENTIFIER=") + BundleInfo::bundleIdentifier;
    const QByteArray categoryField = "VEYRA_CATEGORY=" + category.toUtf8();
    const std::array fields { field(text), field(priority), field(identifier), field(categoryField) };
    sd_journal_sendv(fields.data(), int(fields.size()));
}

void JournalSystemLog::console(const QString& line)
{
    VeyraLog::writeToStderr(line);
}
