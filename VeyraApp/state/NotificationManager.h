#pragma once

#include "model/Detections.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Clock;

// Turns findings into desktop notifications and the user's "Object Now" answers into callbacks.
class NotificationManager : public QObject {
    Q_OBJECT

public:
    // Window texts longer than this many characters are cut and end in "...".
    static constexpr qsizetype windowTextLimit = 100;

    NotificationManager(NotificationCenter& center, const Clock& clock, QObject* parent = nullptr);

    void registerCategories();

    void notifyProcessBot(const DetectedBot& bot);
    void notifyBotGone(const DetectedBot& bot);
    // An objection filed from a notification whose statement the clipboard did not take: says how to get it.
    void notifyObjectionNotCopied();
    void notifyCalendarBot(const CalendarBotDetection& detection);
    void notifyParticipantBot(const ParticipantBotDetection& detection);
    void notifyRecordingIndicator(const RecordingIndicatorDetection& detection);
    // A finding is gone: its notification is not shown any more if it still waits for the desktop (a shown one
    // stays). A bot's "found" and "Stopped" notices each withdraw the other's.
    void withdrawPending(const CalendarBotDetection& detection);
    void withdrawPending(const ParticipantBotDetection& detection);
    void withdrawPending(const RecordingIndicatorDetection& detection);
    // Asks the center for its settings; asks the user for permission while nothing is on record.
    void requestAuthorizationIfNeeded();

    // The user's answer to a notification: "Object Now" reaches onObjectAction in a later turn of the main loop,
    // "Dismiss" removes the notification, anything else does nothing.
    void handleResponse(const QString& identifier, const QString& actionIdentifier);

    // The identifiers of the notifications of each finding.
    static QString processIdentifier(const DetectedBot& bot);
    static QString botGoneIdentifier(const DetectedBot& bot);
    static QString calendarIdentifier(const CalendarBotDetection& detection);
    static QString participantIdentifier(const ParticipantBotDetection& detection);
    static QString recordingIndicatorIdentifier(const RecordingIndicatorDetection& detection);

    // The bot an "Object Now" answer is about: the listed finding the identifier names, else the first finding of
    // that kind still listed; none for an empty list or an identifier of no finding notification.
    static std::optional<QString> botNameForIdentifier(const QString& identifier,
        const QList<DetectedBot>& detectedBots, const QList<CalendarBotDetection>& calendarDetections,
        const QList<ParticipantBotDetection>& participantBotDetections);

    // A window text of at most 100 characters (grapheme clusters), else its first 100 followed by "...".
    static QString cutWindowText(const QString& text);

    // Called with the notification identifier when the user chooses "Object Now".
    std::function<void(const QString& identifier)> onObjectAction;

private:
    void onAuthorizationStatus(NotificationCenter::AuthorizationStatus status);

    NotificationCenter& m_center;
    const Clock& m_clock;
    bool m_awaitingSettings = false;
};
