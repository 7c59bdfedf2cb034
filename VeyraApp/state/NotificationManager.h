#pragma once

#include "model/Detections.h"
#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <functional>

class Clock;

// Turns findings into desktop notifications and the user's "Object Now" answers into callbacks.
class NotificationManager : public QObject {
    Q_OBJECT

public:
    NotificationManager(NotificationCenter& center, const Clock& clock, QObject* parent = nullptr);

    void notifyProcessBot(const DetectedBot& bot);
    void notifyBotGone(const DetectedBot& bot);
    void notifyCalendarBot(const CalendarBotDetection& detection);
    void notifyParticipantBot(const ParticipantBotDetection& detection);
    void notifyRecordingIndicator(const RecordingIndicatorDetection& detection);
    // Asks the center for its settings; asks the user for permission while nothing is on record.
    void requestAuthorizationIfNeeded();

    // Called with the notification identifier when the user chooses "Object Now".
    std::function<void(const QString& identifier)> onObjectAction;

private:
    NotificationCenter& m_center;
    const Clock& m_clock;
};
