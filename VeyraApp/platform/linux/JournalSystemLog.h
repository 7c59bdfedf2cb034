#pragma once

#include "platform/SystemLog.h"

// The system log on Linux: journald when its socket exists, the console (stderr) always.
class JournalSystemLog final : public SystemLog {
public:
    JournalSystemLog();
    bool isEnabled(Type type) const override;
    void log(Type type, const QString& category, const QString& message) override;
    void console(const QString& line) override;

private:
    bool m_hasJournal = false;
};
