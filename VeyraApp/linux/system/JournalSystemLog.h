#pragma once

#include "platform/SystemLog.h"

// The system log on Linux: journald when its socket exists, the console (stderr) always.
class JournalSystemLog final : public SystemLog {
public:
    static constexpr const char* journalSocket = "/run/systemd/journal/socket";

    JournalSystemLog();
    // Debug messages stay out of the journal, as the platform's system log keeps them out by default.
    bool isEnabled(Type type) const override;
    void log(Type type, const QString& category, const QString& message) override;
    void console(const QString& line) override;

    // The journal priority (syslog level) of a type.
    static int priorityOf(Type type);

private:
    bool m_hasJournal = false;
};
