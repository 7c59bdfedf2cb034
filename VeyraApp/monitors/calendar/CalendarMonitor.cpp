#include "monitors/calendar/CalendarMonitor.h"

#include "logging/VeyraLog.h"
#include "model/Publish.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

#include <QSet>
#include <QTimer>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace CalendarDetectionKeys;

CalendarMonitor::CalendarMonitor(CalendarStore& eventStore, UserDefaults& defaults, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_eventStore(eventStore)
    , m_defaults(defaults)
    , m_clock(clock)
    , m_database(CalendarBotDatabase::shared())
{
    loadState();
    setAuthorizationStatus(m_eventStore.authorizationStatus());
}

VEYRA_PUBLISH(CalendarMonitor, QList<CalendarBotDetection>, calendarDetections, CalendarDetections)
VEYRA_PUBLISH(CalendarMonitor, bool, isMonitoring, IsMonitoring)
VEYRA_PUBLISH(CalendarMonitor, CalendarAuthorizationStatus, authorizationStatus, AuthorizationStatus)

void CalendarMonitor::requestAccess(std::function<void(bool granted)> completion)
{
    const QPointer<CalendarMonitor> guard(this);
    m_eventStore.requestFullAccessToEvents(
        [guard, completion = std::move(completion)](bool granted, const QString& error) {
            if (!guard)
                return;
            if (!error.isEmpty()) {
                VeyraLog::calendar().error(u"Error requesting calendar access: "_s + error);
                guard->setAuthorizationStatus(guard->m_eventStore.authorizationStatus());
                if (completion)
                    completion(false);
                return;
            }
            guard->setAuthorizationStatus(guard->m_eventStore.authorizationStatus());
            if (completion)
                completion(granted);
        });
}

CalendarSourceInfo CalendarMonitor::calendarSourceInfo() const
{
    CalendarSourceInfo info;
    for (const CalendarSource& source : m_eventStore.sources()) {
        info.titles.append(source.title);
        if (source.sourceType == CalendarSourceType::exchange) {
            info.hasExchangeCalendar = true;
        } else if (source.sourceType == CalendarSourceType::calDAV) {
            const QString title = source.title.toLower();
            if (title.contains(u"google"_s) || title.contains(u"gmail"_s))
                info.hasGoogleCalendar = true;
        }
    }
    return info;
}

void CalendarMonitor::startMonitoring()
{
    if (m_isMonitoring)
        return;
    if (m_authorizationStatus != CalendarAuthorizationStatus::fullAccess) {
        VeyraLog::calendar().info(u"Cannot start monitoring: no calendar access"_s);
        return;
    }
    setIsMonitoring(true);
    pruneStoredKeys();
    scan();
    // The first scan may have found access gone and stopped monitoring again.
    if (!m_isMonitoring)
        return;

    m_storeChangedObserver = connect(
        &m_eventStore, &CalendarStore::storeChanged, this, &CalendarMonitor::storeDidChange, Qt::QueuedConnection);

    m_scanTimer = std::make_unique<QTimer>(this);
    m_scanTimer->setInterval(scanInterval);
    connect(m_scanTimer.get(), &QTimer::timeout, this, &CalendarMonitor::scheduleScan);
    m_scanTimer->start();
}

void CalendarMonitor::scheduleScan()
{
    // In a later turn of the event loop, so a scan that stops monitoring never deletes the timer that fired.
    QMetaObject::invokeMethod(this, &CalendarMonitor::scan, Qt::QueuedConnection);
}

void CalendarMonitor::stopMonitoring()
{
    setIsMonitoring(false);
    m_scanTimer.reset();
    if (m_storeChangedObserver) {
        disconnect(m_storeChangedObserver);
        m_storeChangedObserver = {};
    }
}

void CalendarMonitor::storeDidChange()
{
    // A notification queued before the observer was removed.
    if (!m_storeChangedObserver)
        return;
    if (m_lastScanMonotonic
        && std::chrono::milliseconds(m_clock.monotonicMilliseconds() - *m_lastScanMonotonic) < minimumScanInterval)
        return;
    scan();
}

void CalendarMonitor::handleAccessLost()
{
    if (!m_isMonitoring)
        return;
    VeyraLog::calendar().notice(u"Calendar access revoked, stopping monitor"_s);
    stopMonitoring();
}

void CalendarMonitor::scan()
{
    setAuthorizationStatus(m_eventStore.authorizationStatus());
    if (m_authorizationStatus != CalendarAuthorizationStatus::fullAccess) {
        handleAccessLost();
        return;
    }
    // One read at a time: a scan asked for meanwhile runs once when it is done.
    if (m_readInFlight) {
        m_scanAgain = true;
        return;
    }

    const TimePoint now = m_clock.now();
    const qint64 nowMonotonic = m_clock.monotonicMilliseconds();
    const TimePoint end = now.addingSeconds(std::chrono::duration<double>(lookAhead).count());
    QList<CalendarInfo> calendars = m_eventStore.calendars();
    m_readInFlight = true;
    const QPointer<CalendarMonitor> guard(this);
    m_eventStore.readEvents(now, end, calendars, [guard, now, nowMonotonic, calendars](CalendarEventsRead read) {
        if (!guard)
            return;
        guard->m_readInFlight = false;
        guard->finishScan(std::move(read), calendars, now, nowMonotonic);
        if (std::exchange(guard->m_scanAgain, false) && guard->m_isMonitoring)
            guard->scheduleScan();
    });
}

void CalendarMonitor::finishScan(
    CalendarEventsRead read, const QList<CalendarInfo>& calendars, TimePoint now, qint64 nowMonotonic)
{
    // A store that went away during the query answers with nothing; that is no reason to report
    // every finding gone.
    if (const CalendarAuthorizationStatus after = m_eventStore.authorizationStatus(); after != m_authorizationStatus) {
        setAuthorizationStatus(after);
        if (after != CalendarAuthorizationStatus::fullAccess) {
            handleAccessLost();
            return;
        }
    }
    ++m_scanCount;

    // Occurrences of a series share one attendee list: each list is matched once.
    QHash<const CalendarParticipant*, QList<qsizetype>> matchingAttendees;
    QList<CalendarBotDetection> found;
    for (const CalendarEvent& event : std::as_const(read.events)) {
        if (event.isAllDay || !event.attendees || event.attendees->isEmpty())
            continue;
        if (event.endDate < now)
            continue;
        const QList<CalendarParticipant>& attendees = *event.attendees;
        auto matching = matchingAttendees.find(attendees.constData());
        if (matching == matchingAttendees.end()) {
            QList<qsizetype> indexes;
            for (qsizetype i = 0; i < attendees.size(); ++i) {
                const CalendarParticipant& attendee = attendees.at(i);
                if (attendee.isCurrentUser || attendee.participantStatus == ParticipantStatus::declined)
                    continue;
                if (matchAttendee(attendeeEmail(attendee), attendee.name.value_or(QString())).kind
                    != AttendeeMatch::Kind::none)
                    indexes.append(i);
            }
            matching = matchingAttendees.insert(attendees.constData(), indexes);
        }
        for (const qsizetype i : std::as_const(*matching)) {
            if (std::optional<CalendarBotDetection> detection = checkAttendee(attendees.at(i), event))
                found.append(std::move(*detection));
        }
    }

    m_attendeeMatches.removeIf([this](const auto& entry) { return entry.value().lastScan < m_scanCount; });

    QSet<QString> seenKeys;
    QList<CalendarBotDetection> newList;
    QList<QString> newListKeys;
    for (CalendarBotDetection& detection : found) {
        QString key = detectionKey(detection);
        if (seenKeys.contains(key))
            continue;
        seenKeys.insert(key);
        if (m_dismissedDetections.contains(stableHash(key)))
            continue;
        newList.append(std::move(detection));
        newListKeys.append(std::move(key));
    }

    QSet<QString> previousKeys;
    previousKeys.reserve(m_calendarDetections.size());
    for (const CalendarBotDetection& detection : std::as_const(m_calendarDetections))
        previousKeys.insert(detectionKey(detection));

    // A calendar that could not be read keeps what it was last found to hold.
    QSet<QString> unreadTitles;
    for (const CalendarInfo& calendar : calendars)
        if (read.failedCalendars.contains(calendar.identifier))
            unreadTitles.insert(calendar.title);
    if (!unreadTitles.isEmpty()) {
        for (const CalendarBotDetection& detection : std::as_const(m_calendarDetections)) {
            QString key = detectionKey(detection);
            if (!unreadTitles.contains(detection.calendarName) || detection.eventEndDate < now
                || seenKeys.contains(key))
                continue;
            seenKeys.insert(key);
            newList.append(detection);
            newListKeys.append(std::move(key));
        }
    }
    const QSet<QString> newKeys(newListKeys.cbegin(), newListKeys.cend());

    for (qsizetype i = 0; i < newList.size(); ++i) {
        if (previousKeys.contains(newListKeys.at(i)))
            continue;
        if (!m_alertedDetections.insert(stableHash(newListKeys.at(i))))
            continue;
        if (onBotDetected)
            onBotDetected(newList.at(i));
    }
    for (const CalendarBotDetection& detection : std::as_const(m_calendarDetections)) {
        if (!newKeys.contains(detectionKey(detection)) && onBotDisappeared)
            onBotDisappeared(detection);
    }

    std::stable_sort(newList.begin(), newList.end(), [](const CalendarBotDetection& a, const CalendarBotDetection& b) {
        return a.eventStartDate < b.eventStartDate;
    });
    setCalendarDetections(std::move(newList));
    m_lastScanTime = now;
    m_lastScanMonotonic = nowMonotonic;
    saveState();
}

std::optional<CalendarBotDetection> CalendarMonitor::checkAttendee(
    const CalendarParticipant& attendee, const CalendarEvent& event) const
{
    const std::optional<QString> address = attendeeEmail(attendee);
    const QString name = attendee.name.value_or(QString());
    const QString key = eventKey(event);

    const auto record = [&](QString id, QString signatureId, QString botName, BotCategory category, qint64 confidence,
                            QString matchedEmail, std::optional<QString> matchedName) {
        CalendarBotDetection detection;
        detection.id = std::move(id);
        detection.signatureId = std::move(signatureId);
        detection.botName = std::move(botName);
        detection.category = category;
        detection.confidence = confidence;
        detection.matchedEmail = std::move(matchedEmail);
        detection.matchedName = std::move(matchedName);
        detection.eventTitle = u"Calendar Event"_s;
        detection.eventStartDate = event.startDate;
        detection.eventEndDate = event.endDate;
        detection.eventIdentifier = key;
        detection.calendarName = event.calendarTitle;
        detection.detectedAt = m_clock.now();
        return detection;
    };
    const std::optional<QString> nameIfAny = name.isEmpty() ? std::nullopt : std::optional<QString>(name);

    const AttendeeMatch match = matchAttendee(address, name);
    switch (match.kind) {
    case AttendeeMatch::Kind::none:
        return std::nullopt;
    case AttendeeMatch::Kind::email:
        return record(match.signature.id + u'-' + key, match.signature.id, match.signature.name,
            match.signature.category, match.confidence, *address, nameIfAny);
    case AttendeeMatch::Kind::genericPrefix:
        // Each prefix has its own id, so dismissing one generic bot leaves another in the same event listed.
        return record(u"generic-bot-"_s + match.prefix + u'-' + key, u"generic-"_s + match.prefix,
            u"Unknown Bot ("_s + match.prefix + u"@...)"_s, BotCategory::unknown, 55, *address, nameIfAny);
    case AttendeeMatch::Kind::displayName:
        return record(match.signature.id + u'-' + key, match.signature.id, match.signature.name,
            match.signature.category, match.confidence, address.value_or(u"unknown"_s), name);
    }
    return std::nullopt;
}

CalendarMonitor::AttendeeMatch CalendarMonitor::matchAttendee(
    const std::optional<QString>& address, const QString& name) const
{
    const QString cacheKey = (address ? QString::number(address->size()) + u':' + *address : u"none:"_s) + name;
    if (const auto found = m_attendeeMatches.find(cacheKey); found != m_attendeeMatches.end()) {
        found->lastScan = m_scanCount;
        return *found;
    }

    AttendeeMatch match;
    match.lastScan = m_scanCount;
    if (address) {
        if (const std::optional<CalendarBotMatch> byEmail = m_database.matchEmail(*address)) {
            match = { AttendeeMatch::Kind::email, byEmail->signature, {}, byEmail->confidence, m_scanCount };
        } else if (const std::optional<QString> prefix = m_database.matchGenericPrefix(*address)) {
            match = { AttendeeMatch::Kind::genericPrefix, {}, *prefix, 55, m_scanCount };
        }
    }
    if (match.kind == AttendeeMatch::Kind::none && !name.isEmpty()) {
        if (const std::optional<CalendarBotMatch> byName = m_database.matchDisplayName(name))
            match = { AttendeeMatch::Kind::displayName, byName->signature, {}, byName->confidence, m_scanCount };
    }
    return *m_attendeeMatches.insert(cacheKey, match);
}

void CalendarMonitor::dismiss(const CalendarBotDetection& detection)
{
    m_dismissedDetections.insert(stableHash(detectionKey(detection)));
    QList<CalendarBotDetection> remaining = m_calendarDetections;
    remaining.removeIf([&](const CalendarBotDetection& listed) { return listed.id == detection.id; });
    setCalendarDetections(std::move(remaining));
    saveState();
}

void CalendarMonitor::pruneStoredKeys()
{
    if (m_alertedDetections.size() > storedKeyLimit)
        m_alertedDetections.keepNewest(storedKeysKeptWhenPruning);
    if (m_dismissedDetections.size() > storedKeyLimit)
        m_dismissedDetections.keepNewest(storedKeysKeptWhenPruning);
    saveState();
}

void CalendarMonitor::saveState()
{
    m_defaults.setStringArray(alertedDetectionsKey, m_alertedDetections.toList());
    m_defaults.setStringArray(dismissedDetectionsKey, m_dismissedDetections.toList());
}

void CalendarMonitor::loadState()
{
    if (const std::optional<QStringList> alerted = m_defaults.stringArrayForKey(alertedDetectionsKey))
        m_alertedDetections = StoredKeySet::fromList(*alerted);
    if (const std::optional<QStringList> dismissed = m_defaults.stringArrayForKey(dismissedDetectionsKey))
        m_dismissedDetections = StoredKeySet::fromList(*dismissed);
}
