#include "platform/linux/JournalSystemLog.h"

#include <QFileInfo>
#include <cstdio>
#include <syslog.h>
#include <systemd/sd-journal.h>

namespace {
int priorityOf(SystemLog::Type type)
{
    switch (type) {
    case SystemLog::Type::debug:
        return LOG_DEBUG;
    case SystemLog::Type::info:
        return LOG_INFO;
    case SystemLog::Type::defaultType:
        return LOG_NOTICE;
    case SystemLog::Type::error:
        break;
    }
    return LOG_ERR;
}
} // namespace

JournalSystemLog::JournalSystemLog()
    : m_hasJournal(QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket")))
{
}

bool JournalSystemLog::isEnabled(Type type) const
{
    return m_hasJournal && type != Type::debug;
}

void JournalSystemLog::log(Type type, const QString& category, const QString& message)
{
    if (!m_hasJournal)
        return;
    const QByteArray text = message.toUtf8();
    const QByteArray cat = category.toUtf8();
    // Fields are passed as data; the message is never a format string.
    sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priorityOf(type),
                    "SYSLOG_IDENTIFIER=com.orvane.VeyraApp", "VEYRA_CATEGORY=%s", cat.constData(), nullptr);
}

void JournalSystemLog::console(const QString& line)
{
    const QByteArray text = line.toUtf8();
    std::fputs(text.constData(), stderr);
    std::fputc('\n', stderr);
}
