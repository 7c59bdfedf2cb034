#include "state/NotificationManager.h"

// Placeholder until the notification issue lands: posts nothing.
NotificationManager::NotificationManager(NotificationCenter& center, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_center(center)
    , m_clock(clock)
{ }

void NotificationManager::notifyProcessBot(const DetectedBot&) { }
void NotificationManager::notifyBotGone(const DetectedBot&) { }
void NotificationManager::notifyCalendarBot(const CalendarBotDetection&) { }
void NotificationManager::notifyParticipantBot(const ParticipantBotDetection&) { }
void NotificationManager::notifyRecordingIndicator(const RecordingIndicatorDetection&) { }
void NotificationManager::requestAuthorizationIfNeeded() { }
