#include "state/NotificationManager.h"

#include "logging/VeyraLog.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QTextBoundaryFinder>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
const QString objectAction = u"OBJECT_ACTION"_s;
const QString dismissAction = u"DISMISS_ACTION"_s;
const QString botDetectedCategory = u"BOT_DETECTED"_s;
const QString calendarBotCategory = u"CALENDAR_BOT"_s;
const QString participantBotCategory = u"PARTICIPANT_BOT"_s;
const QString recordingIndicatorCategory = u"RECORDING_INDICATOR"_s;

const QString processPrefix = u"bot-detected-"_s;
const QString botGonePrefix = u"bot-gone-"_s;
const QString calendarPrefix = u"cal-bot-"_s;
const QString participantPrefix = u"participant-bot-"_s;
const QString recordingIndicatorPrefix = u"recording-indicator-"_s;

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}
} // namespace

NotificationManager::NotificationManager(NotificationCenter& center, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_center(center)
    , m_clock(clock)
{
    registerCategories();
    connect(&m_center, &NotificationCenter::actionInvoked, this, &NotificationManager::handleResponse);
    connect(
        &m_center, &NotificationCenter::authorizationStatusReceived, this, &NotificationManager::onAuthorizationStatus);
    connect(
        &m_center, &NotificationCenter::authorizationRequestFinished, this, [](bool, const QString& errorDescription) {
            if (!errorDescription.isEmpty())
                VeyraLog::notification().error(u"Notification permission error: "_s + errorDescription);
        });
}

void NotificationManager::registerCategories()
{
    const NotificationAction object { objectAction, u"Object Now"_s, NotificationAction::Option::foreground };
    const NotificationAction dismiss { dismissAction, u"Dismiss"_s, NotificationAction::Option::destructive };
    m_center.setNotificationCategories({
        { botDetectedCategory, { object, dismiss } },
        { calendarBotCategory, { object, dismiss } },
        { participantBotCategory, { object, dismiss } },
        { recordingIndicatorCategory, { dismiss } },
    });
}

QString NotificationManager::processIdentifier(const DetectedBot& bot)
{
    return processPrefix + bot.signatureId;
}

QString NotificationManager::botGoneIdentifier(const DetectedBot& bot)
{
    return botGonePrefix + bot.signatureId;
}

QString NotificationManager::calendarIdentifier(const CalendarBotDetection& detection)
{
    return calendarPrefix + detection.signatureId + u'-' + detection.eventIdentifier;
}

QString NotificationManager::participantIdentifier(const ParticipantBotDetection& detection)
{
    return participantPrefix + detection.id;
}

QString NotificationManager::recordingIndicatorIdentifier(const RecordingIndicatorDetection& detection)
{
    return recordingIndicatorPrefix + detection.id;
}

QString NotificationManager::cutWindowText(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype graphemes = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++graphemes == windowTextLimit) {
            const qsizetype end = finder.position();
            if (end >= text.size())
                return text;
            return text.left(end) + u"..."_s;
        }
    }
    return text;
}

void NotificationManager::notifyProcessBot(const DetectedBot& bot)
{
    m_center.withdrawPendingNotifications({ botGoneIdentifier(bot) });
    m_center.add({ processIdentifier(bot), u"AI Recorder Found"_s,
        bot.name + u" ("_s + displayName(bot.category) + u") is running on this computer"_s, botDetectedCategory,
        true });
}

void NotificationManager::notifyBotGone(const DetectedBot& bot)
{
    m_center.withdrawPendingNotifications({ processIdentifier(bot) });
    m_center.add(
        { botGoneIdentifier(bot), bot.name + u" Stopped"_s, bot.name + u" is no longer running"_s, QString(), false });
}

void NotificationManager::notifyObjectionNotCopied()
{
    m_center.add({ u"objection-not-copied"_s, u"Statement Not Copied"_s,
        u"This desktop did not let Veyra put the statement on the clipboard. Open Veyra from its tray icon and "
        "choose Object there to copy it, then paste it into the meeting chat."_s,
        QString(), false });
}

void NotificationManager::notifyCalendarBot(const CalendarBotDetection& detection)
{
    const TimePoint now = m_clock.now();
    const bool underWay = now >= detection.eventStartDate && now <= detection.eventEndDate;
    QString title;
    QString body;
    if (underWay) {
        title = u"Bot in Active Meeting"_s;
        body = detection.botName + u" detected in a calendar event (happening now)"_s;
    } else {
        const QString startTime = QLocale().toString(detection.eventStartDate.toDateTime().toLocalTime(), u"h:mm Ap"_s);
        title = u"Bot Invited to Upcoming Meeting"_s;
        body = detection.botName + u" detected in a calendar event at "_s + startTime + u" ("_s
            + detection.timeUntilStart(now) + u')';
    }
    m_center.add({ calendarIdentifier(detection), title, body, calendarBotCategory, true });
}

void NotificationManager::notifyParticipantBot(const ParticipantBotDetection& detection)
{
    m_center.add({ participantIdentifier(detection), u"AI Recorder Found in "_s + detection.platformName,
        quoted(cutWindowText(detection.matchedParticipantName)) + u" ("_s + detection.botDisplayName
            + u") detected in participant list"_s,
        participantBotCategory, true });
}

void NotificationManager::notifyRecordingIndicator(const RecordingIndicatorDetection& detection)
{
    QString title;
    QString body;
    const QString bannerBody = detection.platformName + u": "_s + quoted(cutWindowText(detection.indicatorText));
    switch (detection.indicatorType) {
    case IndicatorType::recording:
    case IndicatorType::cloudRecording:
        title = u"Meeting Being Recorded"_s;
        body = bannerBody;
        break;
    case IndicatorType::transcription:
        title = u"Meeting Being Transcribed"_s;
        body = bannerBody;
        break;
    case IndicatorType::aiCompanion:
        title = u"Zoom AI Companion Active"_s;
        body = u"AI Companion is active in your Zoom meeting"_s;
        break;
    case IndicatorType::copilot:
        title = u"Teams Copilot Active"_s;
        body = u"Copilot is active in your Teams meeting"_s;
        break;
    case IndicatorType::gemini:
        title = u"Google Gemini Active"_s;
        body = u"Gemini is taking notes in your Google Meet"_s;
        break;
    }
    m_center.add({ recordingIndicatorIdentifier(detection), title, body, recordingIndicatorCategory, true });
}

void NotificationManager::withdrawPending(const CalendarBotDetection& detection)
{
    m_center.withdrawPendingNotifications({ calendarIdentifier(detection) });
}

void NotificationManager::withdrawPending(const ParticipantBotDetection& detection)
{
    m_center.withdrawPendingNotifications({ participantIdentifier(detection) });
}

void NotificationManager::withdrawPending(const RecordingIndicatorDetection& detection)
{
    m_center.withdrawPendingNotifications({ recordingIndicatorIdentifier(detection) });
}

void NotificationManager::requestAuthorizationIfNeeded()
{
    m_awaitingSettings = true;
    m_center.requestNotificationSettings();
}

void NotificationManager::onAuthorizationStatus(NotificationCenter::AuthorizationStatus status)
{
    if (!m_awaitingSettings)
        return;
    m_awaitingSettings = false;
    if (status == NotificationCenter::AuthorizationStatus::notDetermined)
        m_center.requestAuthorization();
}

void NotificationManager::handleResponse(const QString& identifier, const QString& actionIdentifier)
{
    if (actionIdentifier == objectAction) {
        QTimer::singleShot(0, this, [this, identifier] {
            if (onObjectAction)
                onObjectAction(identifier);
        });
    } else if (actionIdentifier == dismissAction) {
        m_center.removeDeliveredNotifications({ identifier });
    }
}

std::optional<QString> NotificationManager::botNameForIdentifier(const QString& identifier,
    const QList<DetectedBot>& detectedBots, const QList<CalendarBotDetection>& calendarDetections,
    const QList<ParticipantBotDetection>& participantBotDetections)
{
    const auto pick = [&identifier](const auto& list, auto identifierOf, auto nameOf) -> std::optional<QString> {
        if (list.isEmpty())
            return std::nullopt;
        for (const auto& entry : list) {
            if (identifierOf(entry) == identifier)
                return nameOf(entry);
        }
        return nameOf(list.first());
    };
    if (identifier.startsWith(processPrefix))
        return pick(detectedBots, &processIdentifier, [](const DetectedBot& bot) { return bot.name; });
    if (identifier.startsWith(calendarPrefix)) {
        return pick(calendarDetections, &calendarIdentifier,
            [](const CalendarBotDetection& detection) { return detection.botName; });
    }
    if (identifier.startsWith(participantPrefix)) {
        return pick(participantBotDetections, &participantIdentifier,
            [](const ParticipantBotDetection& detection) { return detection.botDisplayName; });
    }
    return std::nullopt;
}
