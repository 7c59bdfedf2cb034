#pragma once

#include "model/Enumerations.h"
#include "model/TimePoint.h"

#include <QString>
#include <optional>

// A bot application or process running on this computer.
struct DetectedBot {
    QString id;
    QString signatureId;
    QString name;
    BotCategory category = BotCategory::unknown;
    qint64 confidence = 0;
    DetectionMethod method = DetectionMethod::processName;
    qint32 processIdentifier = 0;
    QString matchedValue;
    TimePoint detectedAt;

    friend bool operator==(const DetectedBot& a, const DetectedBot& b)
    {
        return a.signatureId == b.signatureId && a.processIdentifier == b.processIdentifier;
    }
};

// A bot attendee of one calendar event.
struct CalendarBotDetection {
    QString id;
    QString signatureId;
    QString botName;
    BotCategory category = BotCategory::unknown;
    qint64 confidence = 0;
    QString matchedEmail;
    std::optional<QString> matchedName;
    QString eventTitle;
    TimePoint eventStartDate;
    TimePoint eventEndDate;
    QString eventIdentifier;
    QString calendarName;
    TimePoint detectedAt;

    // "now", "42m", "1h", "1h 30m": how far away the event's start is at `now`.
    QString timeUntilStart(TimePoint now) const;

    friend bool operator==(const CalendarBotDetection& a, const CalendarBotDetection& b)
    {
        return a.signatureId == b.signatureId && a.eventIdentifier == b.eventIdentifier;
    }
};

// A bot in the participant list of a meeting window.
struct ParticipantBotDetection {
    QString id;
    QString platformName;
    QString matchedParticipantName;
    QString botPatternMatched;
    QString botDisplayName;
    BotCategory category = BotCategory::unknown;
    qint64 confidence = 0;
    QString windowTitle;
    TimePoint detectedAt;

    friend bool operator==(const ParticipantBotDetection& a, const ParticipantBotDetection& b)
    {
        return a.matchedParticipantName == b.matchedParticipantName && a.platformName == b.platformName;
    }
};

// A recording, transcription or AI-notes banner seen in a meeting window.
struct RecordingIndicatorDetection {
    using IndicatorType = ::IndicatorType;

    QString id;
    QString platformName;
    QString indicatorText;
    IndicatorType indicatorType = IndicatorType::recording;
    QString windowTitle;
    TimePoint detectedAt;

    friend bool operator==(const RecordingIndicatorDetection& a, const RecordingIndicatorDetection& b)
    {
        return a.indicatorText == b.indicatorText && a.platformName == b.platformName;
    }
};
