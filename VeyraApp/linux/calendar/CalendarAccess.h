#pragma once

#include "logging/LastingCondition.h"
#include "platform/CalendarAccessPrompter.h"

#include <QString>

// Linux has no calendar permission, so Veyra keeps the user's answer itself, in a file beside the defaults store.
class CalendarAccess {
public:
    enum class Answer { notDetermined, denied, fullAccess };

    explicit CalendarAccess(QString filePath = defaultFilePath());

    // $XDG_CONFIG_HOME/Veyra/calendar-access.json
    static QString defaultFilePath();
    // A record is a few bytes; anything larger, or not a regular file, is not read.
    static constexpr qint64 maxFileBytes = qint64(64) * 1024;
    const QString& filePath() const { return m_filePath; }

    // The recorded answer; a missing, unreadable or damaged record is not determined.
    Answer answer() const;
    // Replaces the record atomically; false (and a log line) when it could not be written.
    bool setAnswer(Answer answer);

private:
    QString m_filePath;
    // A record that cannot be read is said once for each reason or content, until an answer is written.
    mutable LastingCondition m_damage;
};
