#include "logging/VeyraLog.h"

#include "platform/SystemLog.h"

#include <QDateTime>
#include <atomic>
#include <cstdio>

// Placeholder until the file mirror lands: messages go to the installed system log only.
namespace {
std::atomic<SystemLog*> g_systemLog { nullptr };

void emitLine(const VeyraLogCategory& category, SystemLog::Type type, const QString& message)
{
    if (SystemLog* log = g_systemLog.load(); log && log->isEnabled(type))
        log->log(type, category.category(), message);
}
} // namespace

VeyraLogCategory::VeyraLogCategory(QString category)
    : m_category(std::move(category))
{
}

void VeyraLogCategory::debug(const QString& message, std::source_location) const
{
    emitLine(*this, SystemLog::Type::debug, message);
}
void VeyraLogCategory::info(const QString& message, std::source_location) const
{
    emitLine(*this, SystemLog::Type::info, message);
}
void VeyraLogCategory::notice(const QString& message, std::source_location) const
{
    emitLine(*this, SystemLog::Type::defaultType, message);
}
void VeyraLogCategory::error(const QString& message, std::source_location) const
{
    emitLine(*this, SystemLog::Type::error, message);
}

namespace VeyraLog {
const VeyraLogCategory& appState()
{
    static const VeyraLogCategory category(QStringLiteral("appState"));
    return category;
}
const VeyraLogCategory& participant()
{
    static const VeyraLogCategory category(QStringLiteral("participant"));
    return category;
}
const VeyraLogCategory& calendar()
{
    static const VeyraLogCategory category(QStringLiteral("calendar"));
    return category;
}
const VeyraLogCategory& notification()
{
    static const VeyraLogCategory category(QStringLiteral("notification"));
    return category;
}
void bootstrap() { }
void setSystemLog(SystemLog* systemLog) { g_systemLog.store(systemLog); }
SystemLog* systemLog() { return g_systemLog.load(); }
} // namespace VeyraLog
