#pragma once

#include "model/TimePoint.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

enum class CalendarAuthorizationStatus { notDetermined, restricted, denied, fullAccess, writeOnly };

enum class ParticipantStatus { unknown, pending, accepted, declined, tentative, delegated, completed, inProcess };

enum class CalendarSourceType { local, exchange, calDAV, mobileMe, subscribed, birthdays };

// One account of the store.
struct CalendarSource {
    QString title;
    CalendarSourceType sourceType = CalendarSourceType::local;
};

// One calendar that holds events.
struct CalendarInfo {
    QString identifier;
    QString title;
};

struct CalendarParticipant {
    bool isCurrentUser = false;
    ParticipantStatus participantStatus = ParticipantStatus::unknown;
    QString url; // absolute string, e.g. "mailto:fred@example.com"
    std::optional<QString> name;
};

// One event, or one occurrence of a recurring event, overlapping the requested window.
struct CalendarEvent {
    std::optional<QString> eventIdentifier; // the same for every occurrence of a series
    std::optional<QString> title;
    bool isAllDay = false;
    TimePoint startDate;
    TimePoint endDate;
    QString calendarTitle;
    std::optional<QList<CalendarParticipant>> attendees;
    // The original start of this occurrence when the event belongs to a recurring series.
    std::optional<TimePoint> occurrenceDate;
};

// What one read of events found.
struct CalendarEventsRead {
    // The events of the calendars that were read, in the store's order.
    QList<CalendarEvent> events;
    // The identifiers of the asked calendars that could not be read this time; none of their events are in
    // `events`.
    QStringList failedCalendars;
};

// The user's calendar store and the permission to read it.
class CalendarStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual CalendarAuthorizationStatus authorizationStatus() const = 0;
    // Asks for full access; `completion` runs later on the main thread with the answer, or with
    // granted = false and an error text.
    virtual void requestFullAccessToEvents(std::function<void(bool granted, const QString& error)> completion) = 0;
    virtual QList<CalendarInfo> calendars() = 0;
    // Reads the events of `calendars` that overlap [start, end); `completion` runs once on the main thread,
    // at once or later, unless the store is destroyed first. Each calendar is read within an allowance of its
    // own, so a slow or hostile one cannot hold up the others.
    virtual void readEvents(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars,
        std::function<void(CalendarEventsRead)> completion)
        = 0;
    virtual QList<CalendarSource> sources() = 0;

Q_SIGNALS:
    // The store's contents changed.
    void storeChanged();
};
