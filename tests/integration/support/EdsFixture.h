#pragma once

#include "platform/CalendarStore.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

typedef struct _ESource ESource;
typedef struct _ESourceRegistry ESourceRegistry;

// Seeds calendars of Evolution Data Server on the test rig and changes them while a test runs.
//
// Every calendar and account made here gets an identifier unique to this process and is removed again by
// the destructor, so test programs that share one rig session never see each other's data by identifier.
// Other test programs' calendars may be listed by a store at the same time: pick yours by uid.
// Calendars are local (file backend) calendars: their events are written to `calendar.ics` under
// $XDG_DATA_HOME/evolution/calendar/<uid>/ before the source is registered, so seeding many events is quick.
//
//     EdsFixture eds;
//     const QString uid = eds.addLocalCalendar(u"Team"_s, { event }, u"me@example.com"_s);
//     CalendarAccess(path).setAnswer(CalendarAccess::Answer::fullAccess);   // the store may read
//     EdsCalendarStore store({ path, {}, 3000 });
//     ... store.calendars(), EdsFixture::readEvents(store, ...)
//     eds.addEvent(uid, another);   // a change the store reports through storeChanged
class EdsFixture {
public:
    struct Attendee {
        QString address; // the ATTENDEE value as written, e.g. "mailto:fred@example.com"
        QString name; // CN; empty = none
        QString partstat; // PARTSTAT, e.g. "ACCEPTED"; empty = none
        QString cutype; // CUTYPE, e.g. "ROOM"; empty = none
    };
    struct Event {
        QString uid; // empty = a fresh one
        QString summary; // empty = no SUMMARY
        QDateTime start; // written in UTC; for all-day events only the (UTC) dates count; invalid = no DTSTART
        QDateTime end; // invalid = no DTEND
        bool allDay = false;
        QString rrule; // e.g. "FREQ=DAILY;COUNT=5"; empty = not recurring
        QString organizer; // ORGANIZER value; empty = none
        QList<Attendee> attendees;
        QStringList extraLines; // raw content lines added to the VEVENT as they are
    };

    EdsFixture();
    ~EdsFixture();
    EdsFixture(const EdsFixture&) = delete;
    EdsFixture& operator=(const EdsFixture&) = delete;

    // True inside scripts/rig; tests skip otherwise, since they would touch the user's own calendars.
    static bool onRig();

    // A local calendar holding `events`; `ownerAddress` is the calendar's own identity (its attendee with that
    // address is the current user). Returns the calendar's source uid, empty on failure (with a warning).
    QString addLocalCalendar(const QString& title, const QList<Event>& events, const QString& ownerAddress = {});
    // An online account (a collection source) with calendars switched on. Only backends with a registry
    // module on this machine are listed by EDS: "google", "webdav", "yahoo", "outlook". Returns its uid.
    QString addAccount(const QString& title, const QString& backend);
    // A stand-alone calendar of a remote backend with nothing behind it, e.g. "ews", "microsoft365", "caldav":
    // EDS lists it (and the store lists it as an account of its own), but opening it fails or finds it empty.
    QString addRemoteCalendar(const QString& title, const QString& backend);
    // Adds an event to a calendar made here through EDS, as an editing user would. False on failure.
    bool addEvent(const QString& calendarUid, const Event& event);
    // Removes a source made here now (the destructor removes the rest).
    bool removeSource(QString uid);

    // The iCalendar text of one VEVENT, and of a whole calendar file.
    static QString veventOf(const Event& event);
    static QString icsOf(const QList<Event>& events);
    // Reads events through `store` and waits for the answer (an empty one after `timeoutMs`).
    static CalendarEventsRead readEvents(CalendarStore& store, TimePoint start, TimePoint end,
        const QList<CalendarInfo>& calendars, int timeoutMs = 60000);
    // The evolution-calendar-factory processes (and their backend subprocesses) of this session's HOME.
    static QList<qint64> calendarFactoryPids();

private:
    ESourceRegistry* registry();
    bool commit(ESource* source);
    ESourceRegistry* m_registry = nullptr;
    QStringList m_uids;
};
