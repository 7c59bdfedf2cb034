#pragma once

#include "platform/CalendarStore.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <libecal/libecal.h>
#include <optional>
#include <set>

// The events of one calendar as its iCal components say them, apart from the service that holds them: times in
// their own zones, series expanded within a window, attendees with their statuses. Zones come from the lookup
// given (the calendar's client, or the VTIMEZONEs of an iCal text), so the reading is tested from iCal text.
class ICalEventReader {
public:
    // Resolves a TZID, as libecal's recurrence expansion takes it; a null function reads every TZID as local.
    struct ZoneLookup {
        ECalRecurResolveTimezoneCb function = nullptr;
        gpointer data = nullptr;
    };
    // The starts of the occurrences of a series (by its UID) that have components of their own.
    using DetachedStarts = std::function<std::set<time_t>(const QByteArray& uid)>;

    // Events overlapping [start, end) of the calendar `calendarTitle`, whose own addresses are `identities`
    // (comparable addresses); the reading stops once `cancellable` is cancelled.
    ICalEventReader(time_t start, time_t end, QString calendarTitle, QStringList identities, ZoneLookup zones,
        GCancellable* cancellable);

    // Reads the events of lists of ECalComponent*: single events and moved occurrences as they are, series
    // expanded, each occurrence that has a component of its own left to that component.
    void read(std::initializer_list<GSList*> componentLists, const DetachedStarts& detachedStarts);

    QList<CalendarEvent>& events() { return m_events; }
    // What the components caused that the log should say.
    const QStringList& notices() const { return m_notices; }
    bool expired() const { return m_cancellable && g_cancellable_is_cancelled(m_cancellable); }

    // One value of a date-time property of a component (DTSTART, RECURRENCE-ID) as a point in time.
    static std::optional<time_t> timeOfProperty(ICalComponent* component, ICalPropertyKind kind,
        const ZoneLookup& zones, GCancellable* cancellable, bool* isDate = nullptr);
    // The local time zone as libical knows it; floating times and all-day dates are read in it.
    static ICalTimezone* localZone();
    // The address part of a calendar user address, for comparing with an identity.
    static QString comparableAddress(QString address);

    // More attendees of one event are taken for a hostile invitation: matching them all would hold the main
    // thread for every scan.
    static constexpr int maximumAttendees = 10000;
    // More occurrences of one series in one read are taken for a broken or hostile rule (FREQ=SECONDLY).
    static constexpr int maximumOccurrences = 1000;

private:
    using OccurrenceCallback = std::function<bool(time_t start, time_t end, bool allDay)>;

    void readComponent(ECalComponent* comp, const DetachedStarts& detachedStarts);
    CalendarEvent eventOf(ICalComponent* component, time_t s, time_t e, bool allDay,
        const std::optional<QList<CalendarParticipant>>& attendees) const;
    std::optional<QList<CalendarParticipant>> attendeesOf(ICalComponent* component);
    time_t endOf(ICalComponent* component, time_t start, bool startIsDate) const;
    icaltimezone* zoneOfValue(icalproperty* property, const icaltimetype& time) const;
    bool expandStepwise(
        ICalComponent* component, time_t seriesStart, time_t seriesEnd, const OccurrenceCallback& occurrence);
    void expandSeries(
        ICalComponent* component, time_t seriesStart, time_t seriesEnd, const OccurrenceCallback& occurrence);
    bool overlaps(time_t s, time_t e) const { return s < m_end && (e > m_start || (e <= s && s >= m_start)); }

    time_t m_start;
    time_t m_end;
    QString m_calendarTitle;
    QStringList m_identities;
    ZoneLookup m_zones;
    GCancellable* m_cancellable;
    bool m_attendeesCut = false;
    QList<CalendarEvent> m_events;
    QStringList m_notices;
};
