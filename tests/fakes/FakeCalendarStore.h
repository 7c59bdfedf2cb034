#pragma once

#include "platform/CalendarStore.h"

#include <QHash>
#include <QStringList>

// A calendar store that a test fills in code or from .ics fixtures, with the permission, the
// request's answer and the change notification under the test's control.
class FakeCalendarStore final : public CalendarStore {
    Q_OBJECT
public:
    using CalendarStore::CalendarStore;

    CalendarAuthorizationStatus authorizationStatus() const override { return m_status; }
    void requestFullAccessToEvents(std::function<void(bool granted, const QString& error)> completion) override;
    QList<CalendarInfo> calendars() override;
    void readEvents(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars,
        std::function<void(CalendarEventsRead)> completion) override;
    // What a read answers now, without waiting.
    CalendarEventsRead events(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars);
    QList<CalendarSource> sources() override { return m_sources; }

    // Permission.
    void setAuthorizationStatus(CalendarAuthorizationStatus status) { m_status = status; }
    int pendingRequestCount() const { return int(m_pendingRequests.size()); }
    int requestCount() const { return m_requestCount; }
    // Answers the oldest pending request: granted gives full access, refused gives denied, an error
    // leaves the status as it is.
    void answerRequest(bool granted, const QString& error = {});

    // Contents. The calendar is added when it is not known yet; an event's calendar title is its
    // calendar's.
    void addCalendar(const CalendarInfo& calendar);
    void addEvent(CalendarEvent event, const QString& calendarIdentifier = defaultCalendar().identifier);
    void clearEvents() { m_events.clear(); }
    // Reads the VEVENTs of an .ics file (UID, SUMMARY, DTSTART, DTEND, RECURRENCE-ID, ATTENDEE with CN and
    // PARTSTAT; a date without time is an all-day event). An attendee at `currentUserAddress` is the
    // current user. Returns the number of events read.
    int loadIcs(const QString& path, const QString& calendarIdentifier = defaultCalendar().identifier,
        const QString& currentUserAddress = {});
    void addSource(const CalendarSource& source) { m_sources.append(source); }
    void clearSources() { m_sources.clear(); }

    // Store behaviour.
    // Returns every event whatever its times, so that a caller's own window test can be seen.
    void setIgnoresWindow(bool ignores) { m_ignoresWindow = ignores; }
    // The next event query finds the store gone: the status turns restricted and nothing is returned.
    void disappearDuringNextQuery() { m_disappearOnNextQuery = true; }
    // Runs inside the next event query, before it answers.
    void setDuringNextQuery(std::function<void()> action) { m_duringNextQuery = std::move(action); }
    void emitChange() { Q_EMIT storeChanged(); }
    // Reads of this calendar fail (its events are left out and it is named as failed) until set back.
    void setCalendarFails(const QString& calendarIdentifier, bool fails);
    // Reads answer only when `finishReads` is called, as a store waiting for its service does.
    void setAnswersLater(bool later) { m_answersLater = later; }
    int readsInFlight() const { return int(m_readsInFlight.size()); }
    // Answers the reads in flight with the contents as they are now.
    void finishReads();

    // What callers asked.
    int eventQueryCount() const { return m_eventQueryCount; }
    TimePoint lastQueryStart() const { return m_lastQueryStart; }
    TimePoint lastQueryEnd() const { return m_lastQueryEnd; }

    static CalendarInfo defaultCalendar() { return { QStringLiteral("work"), QStringLiteral("Work") }; }

private:
    struct StoredEvent {
        QString calendarIdentifier;
        CalendarEvent event;
    };

    CalendarAuthorizationStatus m_status = CalendarAuthorizationStatus::fullAccess;
    QList<std::function<void(bool, const QString&)>> m_pendingRequests;
    int m_requestCount = 0;
    QList<CalendarInfo> m_calendars;
    QList<StoredEvent> m_events;
    QList<CalendarSource> m_sources;
    struct ReadInFlight {
        TimePoint start;
        TimePoint end;
        QList<CalendarInfo> calendars;
        std::function<void(CalendarEventsRead)> completion;
    };

    bool m_ignoresWindow = false;
    bool m_answersLater = false;
    QStringList m_failingCalendars;
    QList<ReadInFlight> m_readsInFlight;
    bool m_disappearOnNextQuery = false;
    std::function<void()> m_duringNextQuery;
    int m_eventQueryCount = 0;
    TimePoint m_lastQueryStart;
    TimePoint m_lastQueryEnd;
};
