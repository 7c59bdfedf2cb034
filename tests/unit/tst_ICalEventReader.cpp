#include "fakes/ParticipationStatuses.h"
#include "fakes/RecurrenceRhythms.h"
#include "linux/calendar/ICalEventReader.h"

#include <QElapsedTimer>
#include <QTest>
#include <map>

using namespace Qt::StringLiterals;

namespace {
QString utc(const QDateTime& time)
{
    return time.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}

time_t secondsOf(const QDateTime& time)
{
    return time_t(time.toSecsSinceEpoch());
}

QDateTime at(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The events of one iCalendar text, as a calendar of the store holds them.
class Calendar {
public:
    explicit Calendar(const QString& body, const QString& zones = {})
    {
        const QString calendarText = u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Veyra//Tests//EN\r\n"_s + zones
            + body + u"END:VCALENDAR\r\n"_s;
        const QByteArray text = calendarText.toUtf8();
        m_calendar = i_cal_component_new_from_string(text.constData());
        if (!m_calendar)
            return;
        for (ICalComponent* zone = i_cal_component_get_first_component(m_calendar, I_CAL_VTIMEZONE_COMPONENT); zone;
             zone = i_cal_component_get_next_component(m_calendar, I_CAL_VTIMEZONE_COMPONENT)) {
            ICalTimezone* own = i_cal_timezone_new();
            // The zone takes over a copy; the calendar keeps its own.
            ICalComponent* copy = i_cal_component_clone(zone);
            i_cal_timezone_set_component(own, copy);
            g_object_unref(copy);
            m_zones.emplace(QByteArray(i_cal_timezone_get_tzid(own)), own);
            g_object_unref(zone);
        }
        for (ICalComponent* event = i_cal_component_get_first_component(m_calendar, I_CAL_VEVENT_COMPONENT); event;
             event = i_cal_component_get_next_component(m_calendar, I_CAL_VEVENT_COMPONENT)) {
            // A series' moved occurrence is listed with the single events, as the service lists it.
            ICalProperty* rid = i_cal_component_get_first_property(event, I_CAL_RECURRENCEID_PROPERTY);
            ICalProperty* rule = i_cal_component_get_first_property(event, I_CAL_RRULE_PROPERTY);
            const bool isSeries = rule && !rid;
            g_clear_object(&rid);
            g_clear_object(&rule);
            ECalComponent* component = e_cal_component_new_from_icalcomponent(i_cal_component_clone(event));
            g_object_unref(event);
            if (isSeries)
                m_series = g_slist_append(m_series, component);
            else
                m_singles = g_slist_append(m_singles, component);
        }
    }
    ~Calendar()
    {
        g_slist_free_full(m_singles, g_object_unref);
        g_slist_free_full(m_series, g_object_unref);
        for (auto& [tzid, zone] : m_zones)
            g_object_unref(zone);
        g_clear_object(&m_calendar);
        g_clear_object(&m_cancellable);
    }
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;

    bool isValid() const { return m_calendar; }
    void cancel() { g_cancellable_cancel(m_cancellable); }

    // The calendar's own occurrences of series are found by their RECURRENCE-ID, as the service finds them.
    ICalEventReader read(const QDateTime& from, const QDateTime& to, const QStringList& identities = {},
        const QString& title = u"Work"_s)
    {
        ICalEventReader reader(secondsOf(from), secondsOf(to), title, identities,
            ICalEventReader::ZoneLookup { zoneOf, this }, m_cancellable);
        reader.read({ m_singles, m_series }, [this](const QByteArray& uid) {
            std::set<time_t> starts;
            for (GSList* item = m_singles; item; item = item->next) {
                ICalComponent* part = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data));
                if (QByteArray(i_cal_component_get_uid(part)) != uid)
                    continue;
                if (auto rid = ICalEventReader::timeOfProperty(
                        part, I_CAL_RECURRENCEID_PROPERTY, ICalEventReader::ZoneLookup { zoneOf, this }, nullptr))
                    starts.insert(*rid);
            }
            return starts;
        });
        return reader;
    }

private:
    // Zones as a calendar file gives them: its own VTIMEZONEs, else libical's built-in ones by name or path.
    static ICalTimezone* zoneOf(const gchar* tzid, gpointer self, GCancellable* /*cancellable*/, GError** /*error*/)
    {
        const auto& zones = static_cast<Calendar*>(self)->m_zones;
        if (const auto own = zones.find(QByteArray(tzid)); own != zones.end())
            return own->second;
        if (ICalTimezone* builtin = i_cal_timezone_get_builtin_timezone(tzid))
            return builtin;
        return i_cal_timezone_get_builtin_timezone_from_tzid(tzid);
    }

    std::map<QByteArray, ICalTimezone*> m_zones;
    ICalComponent* m_calendar = nullptr;
    GSList* m_singles = nullptr;
    GSList* m_series = nullptr;
    GCancellable* m_cancellable = g_cancellable_new();
};

QString vevent(const QString& uid, const QString& lines)
{
    return u"BEGIN:VEVENT\r\nUID:"_s + uid + u"\r\nDTSTAMP:20260101T000000Z\r\n"_s + lines + u"END:VEVENT\r\n"_s;
}

QString timed(const QDateTime& start, const QDateTime& end)
{
    return u"DTSTART:"_s + utc(start) + u"\r\nDTEND:"_s + utc(end) + u"\r\n"_s;
}

QList<qint64> startsOf(const QList<CalendarEvent>& events)
{
    QList<qint64> starts;
    for (const CalendarEvent& event : events)
        starts.append(qint64(event.startDate.unixSeconds()));
    return starts;
}

const QDateTime monday = at(2026, 12, 14, 9, 0);
} // namespace

class tst_ICalEventReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSeriesIsExpandedWithinTheWindow()
    {
        Calendar calendar(vevent(u"daily-standup"_s,
            timed(monday, monday.addSecs(900)) + u"SUMMARY:Daily\r\nRRULE:FREQ=DAILY;COUNT=10\r\n"_s
                + u"ATTENDEE;CN=Team;PARTSTAT=ACCEPTED:mailto:team@example.com\r\n"_s));
        QVERIFY(calendar.isValid());
        ICalEventReader reader = calendar.read(monday.addDays(2), monday.addDays(5).addSecs(-1));
        const QList<CalendarEvent>& events = reader.events();
        // The occurrences of days 2, 3 and 4 after the first.
        QCOMPARE(events.size(), 3);
        for (int day = 0; day < 3; ++day) {
            const CalendarEvent& occurrence = events.at(day);
            QCOMPARE(occurrence.eventIdentifier, std::optional(u"daily-standup"_s));
            QCOMPARE(occurrence.title, std::optional(u"Daily"_s));
            QCOMPARE(occurrence.calendarTitle, u"Work"_s);
            QCOMPARE(occurrence.startDate.toDateTime(), monday.addDays(2 + day));
            QCOMPARE(occurrence.endDate.toDateTime(), monday.addDays(2 + day).addSecs(900));
            QCOMPARE(occurrence.occurrenceDate->toDateTime(), monday.addDays(2 + day));
            QCOMPARE(occurrence.attendees->first().name, std::optional(u"Team"_s));
            // One attendee list for every occurrence of the series.
            QCOMPARE(occurrence.attendees->constData(), events.first().attendees->constData());
        }
        QVERIFY(reader.notices().isEmpty());
    }

    void aFloodingRuleIsCutShort_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QString>("rule");
        QTest::newRow("1400 occurrences, one a minute, are cut to the first 1000")
            << monday.addSecs(-60) << u"FREQ=MINUTELY;COUNT=1400"_s;
        // Expanding 126 years one second at a time would take hours.
        QTest::newRow("an endless rule, one a second since 1900, is expanded from the window")
            << at(1900, 1, 1, 0, 0) << u"FREQ=SECONDLY"_s;
    }
    void aFloodingRuleIsCutShort()
    {
        QFETCH(QDateTime, first);
        QFETCH(QString, rule);
        Calendar calendar(vevent(u"flood"_s,
            timed(first, first.addSecs(1)) + u"RRULE:"_s + rule + u"\r\nATTENDEE:mailto:f@example.com\r\n"_s));
        QElapsedTimer elapsed;
        elapsed.start();
        ICalEventReader reader = calendar.read(monday, monday.addDays(1));
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(u"the read took %1 ms"_s.arg(elapsed.elapsed())));
        QCOMPARE(reader.events().size(), ICalEventReader::maximumOccurrences);
        // The first occurrences of the window, not the first of the rule.
        QVERIFY(reader.events().first().startDate.toDateTime() >= monday.addSecs(-1));
        QVERIFY(reader.events().first().startDate.toDateTime() < monday.addSecs(60));
        QCOMPARE(reader.notices(),
            QStringList { u"A recurring event of the calendar \u201cWork\u201d has more than 1000 occurrences in the "
                          "window; the rest were skipped"_s });
    }

    // Expanded from the window, a series from long ago keeps the rhythm it has had since its start.
    void aSeriesFromLongAgoKeepsItsRhythm_data() { RecurrenceRhythms::addRows(); }
    void aSeriesFromLongAgoKeepsItsRhythm()
    {
        QFETCH(QDateTime, first);
        QFETCH(QString, rule);
        QFETCH(int, periodSeconds);
        QFETCH(QList<int>, offsetSeconds);
        QFETCH(int, windowDays);
        const int duration = 600;
        Calendar calendar(
            vevent(u"old-series"_s, timed(first, first.addSecs(duration)) + u"RRULE:"_s + rule + u"\r\n"_s));
        const QDateTime from = at(2026, 12, 18, 21, 7, 13);
        const QDateTime to = from.addDays(windowDays);
        const QList<qint64> expected = RecurrenceRhythms::expectedStarts(
            first, periodSeconds, offsetSeconds, duration, from.toSecsSinceEpoch(), to.toSecsSinceEpoch());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(startsOf(calendar.read(from, to).events()), expected);
    }

    void aMovedOrExcludedOccurrenceLeavesItsSlot()
    {
        const QDateTime movedFrom = monday.addDays(1);
        const QDateTime movedTo = movedFrom.addSecs(2 * 3600);
        Calendar calendar(
            vevent(u"series"_s,
                timed(monday, monday.addSecs(1800)) + u"SUMMARY:Series\r\nRRULE:FREQ=DAILY;COUNT=4\r\nEXDATE:"_s
                    + utc(monday.addDays(2)) + u"\r\nATTENDEE:mailto:x@example.com\r\n"_s)
            + vevent(u"series"_s,
                timed(movedTo, movedTo.addSecs(1800)) + u"SUMMARY:Series (moved)\r\nRECURRENCE-ID:"_s + utc(movedFrom)
                    + u"\r\nATTENDEE:mailto:y@example.com\r\n"_s));
        ICalEventReader reader = calendar.read(monday.addSecs(-60), monday.addDays(4).addSecs(-60));
        QStringList seen;
        for (const CalendarEvent& event : reader.events())
            seen << event.title.value_or(u"?"_s) + u"@"_s + event.startDate.toDateTime().toString(Qt::ISODate);
        // The moved occurrence is a single event of its own, read first.
        QCOMPARE(seen,
            (QStringList { u"Series (moved)@"_s + movedTo.toString(Qt::ISODate),
                u"Series@"_s + monday.toString(Qt::ISODate), u"Series@"_s + monday.addDays(3).toString(Qt::ISODate) }));
        QCOMPARE(reader.events().first().occurrenceDate->toDateTime(), movedFrom);
        QCOMPARE(reader.events().first().attendees->first().url, u"mailto:y@example.com"_s);
    }

    void anAllDayEventCoversItsLocalDays()
    {
        Calendar calendar(vevent(u"offsite"_s, u"DTSTART;VALUE=DATE:20261216\r\nDTEND;VALUE=DATE:20261218\r\n"_s)
            + vevent(u"holiday"_s, u"DTSTART;VALUE=DATE:20261224\r\n"_s));
        const QDateTime midnight(QDate(2026, 12, 16), QTime(0, 0));
        ICalEventReader reader = calendar.read(midnight.addSecs(3600), midnight.addDays(9));
        QCOMPARE(reader.events().size(), 2);
        QVERIFY(reader.events().first().isAllDay);
        QCOMPARE(reader.events().first().startDate.toDateTime(), midnight.toUTC());
        QCOMPARE(reader.events().first().endDate.toDateTime(), midnight.addDays(2).toUTC());
        // A date without an end lasts its day.
        QCOMPARE(reader.events().at(1).startDate.toDateTime(), midnight.addDays(8).toUTC());
        QCOMPARE(reader.events().at(1).endDate.toDateTime(), midnight.addDays(9).toUTC());
    }

    void onlyEventsOverlappingTheWindowAreRead()
    {
        const QDateTime now = monday;
        Calendar calendar(vevent(u"past"_s, timed(now.addSecs(-7200), now.addSecs(-3600)))
            + vevent(u"running"_s, timed(now.addSecs(-600), now.addSecs(600)))
            + vevent(u"tomorrow-late"_s, timed(now.addDays(1).addSecs(3600), now.addDays(1).addSecs(7200)))
            + vevent(u"no-end"_s, u"DTSTART:"_s + utc(now.addSecs(1200)) + u"\r\n"_s)
            + vevent(u"by-duration"_s, u"DTSTART:"_s + utc(now.addSecs(-1200)) + u"\r\nDURATION:PT30M\r\n"_s));
        ICalEventReader reader = calendar.read(now, now.addDays(1));
        QStringList ids;
        for (const CalendarEvent& event : reader.events())
            ids << event.eventIdentifier.value_or(QString());
        QCOMPARE(ids, (QStringList { u"running"_s, u"no-end"_s, u"by-duration"_s }));
        QVERIFY(!reader.events().first().attendees); // no attendee list at all
        QVERIFY(!reader.events().first().title);
        QCOMPARE(reader.events().at(1).endDate, reader.events().at(1).startDate);
        QCOMPARE(reader.events().at(2).endDate.toDateTime(), now.addSecs(600));
    }

    void anEventWithoutAUsableStartIsSkippedAndSaid()
    {
        Calendar calendar(
            vevent(u"no-start"_s, u"SUMMARY:Nothing\r\n"_s) + vevent(u"fine"_s, timed(monday, monday.addSecs(60))));
        ICalEventReader reader = calendar.read(monday.addSecs(-60), monday.addDays(1), {}, u"Odd \u201cone\u201d"_s);
        QCOMPARE(reader.events().size(), 1);
        QCOMPARE(reader.notices(),
            QStringList {
                u"Skipped an event without a usable start in the calendar \u201cOdd \u201cone\u201d\u201d"_s });
    }

    void timesAreReadInTheirOwnZones_data()
    {
        QTest::addColumn<QString>("dtstart");
        QTest::addColumn<QString>("rrule");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime berlinTen(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC); // 10:00 CET
        QTest::newRow("a zone by its name")
            << u"DTSTART;TZID=Europe/Berlin:20261221T100000"_s << QString() << berlinTen;
        QTest::newRow("a zone by the libical path name")
            << u"DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20261221T100000"_s << QString()
            << berlinTen;
        QTest::newRow("a weekly series in a zone")
            << u"DTSTART;TZID=Europe/Berlin:20261214T100000"_s << u"RRULE:FREQ=WEEKLY;COUNT=5"_s << berlinTen;
        QTest::newRow("a zone the calendar defines itself") << u"DTSTART;TZID=Office:20261221T100000"_s << QString()
                                                            << QDateTime(QDate(2026, 12, 21), QTime(7, 0), Qt::UTC);
        QTest::newRow("a series in a zone the calendar defines itself")
            << u"DTSTART;TZID=Office:20261214T100000"_s << u"RRULE:FREQ=WEEKLY"_s
            << QDateTime(QDate(2026, 12, 21), QTime(7, 0), Qt::UTC);
        QTest::newRow("a zone nobody knows reads as local time")
            << u"DTSTART;TZID=Mars/Olympus_Mons:20261221T100000"_s << QString()
            << QDateTime(QDate(2026, 12, 21), QTime(10, 0)).toUTC();
        QTest::newRow("a floating time reads as local time")
            << u"DTSTART:20261221T100000"_s << QString() << QDateTime(QDate(2026, 12, 21), QTime(10, 0)).toUTC();
    }
    void timesAreReadInTheirOwnZones()
    {
        QFETCH(QString, dtstart);
        QFETCH(QString, rrule);
        QFETCH(QDateTime, expected);
        const QString office = u"BEGIN:VTIMEZONE\r\nTZID:Office\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
                               "TZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"_s;
        Calendar calendar(
            vevent(
                u"zoned"_s, dtstart + u"\r\nDURATION:PT30M\r\n"_s + (rrule.isEmpty() ? QString() : rrule + u"\r\n"_s)),
            office);
        ICalEventReader reader = calendar.read(expected.addSecs(-3600), expected.addSecs(3600));
        QCOMPARE(reader.events().size(), 1);
        QCOMPARE(reader.events().first().startDate.toDateTime(), expected);
        QCOMPARE(reader.events().first().endDate.toDateTime(), expected.addSecs(1800));
        QCOMPARE(bool(reader.events().first().occurrenceDate), !rrule.isEmpty());
    }

    void participationStatuses_data() { ParticipationStatuses::addRows(); }
    void participationStatuses()
    {
        QFETCH(QString, partstat);
        QFETCH(ParticipantStatus, status);
        const QString parameter = partstat.isEmpty() ? QString() : u";PARTSTAT="_s + partstat;
        Calendar calendar(vevent(u"status"_s,
            timed(monday, monday.addSecs(600)) + u"ATTENDEE"_s + parameter + u":mailto:g@example.com\r\n"_s));
        ICalEventReader reader = calendar.read(monday, monday.addDays(1));
        QCOMPARE(reader.events().size(), 1);
        QCOMPARE(reader.events().first().attendees->first().participantStatus, status);
        QVERIFY(!reader.events().first().attendees->first().name);
    }

    // Attendee values are the calendar's raw text: the callers parse addresses themselves.
    void addressesPassThroughAndOnlyTheOwnOneIsTheUser_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isCurrentUser");
        QTest::newRow("mailto without an address") << u"mailto:"_s << false;
        QTest::newRow("mailto without an at sign") << u"mailto:not-an-address"_s << false;
        QTest::newRow("capital MAILTO with blanks around the address") << u"MAILTO: Owner@Example.COM"_s << true;
        QTest::newRow("a bare address without mailto") << u"owner@example.com"_s << true;
        QTest::newRow("mailto twice") << u"mailto:mailto:owner@example.com"_s << false;
        QTest::newRow("another scheme") << u"urn:uuid:1234"_s << false;
        QTest::newRow("percent signs and quotes are only text") << u"mailto:%s%n\"'@example.com"_s << false;
    }
    void addressesPassThroughAndOnlyTheOwnOneIsTheUser()
    {
        QFETCH(QString, value);
        QFETCH(bool, isCurrentUser);
        Calendar calendar(
            vevent(u"odd"_s, timed(monday, monday.addSecs(600)) + u"ATTENDEE;CN=\"Some, one\":"_s + value + u"\r\n"_s));
        ICalEventReader reader = calendar.read(monday, monday.addDays(1), { u"owner@example.com"_s });
        QCOMPARE(reader.events().size(), 1);
        const CalendarParticipant& attendee = reader.events().first().attendees->first();
        QCOMPARE(attendee.url, value);
        QCOMPARE(attendee.name, std::optional(u"Some, one"_s));
        QCOMPARE(attendee.isCurrentUser, isCurrentUser);
        // Without an identity of its own, nobody is the current user.
        QVERIFY(!calendar.read(monday, monday.addDays(1)).events().first().attendees->first().isCurrentUser);
    }

    void anEventWithMoreThan10000AttendeesIsCutShort()
    {
        QString attendees;
        for (int i = 0; i < 10'001; ++i)
            attendees += u"ATTENDEE:mailto:viewer%1@example.com\r\n"_s.arg(i);
        Calendar calendar(vevent(u"broadcast"_s, timed(monday, monday.addSecs(3600)) + attendees));
        ICalEventReader reader = calendar.read(monday, monday.addDays(1));
        QCOMPARE(reader.events().first().attendees->size(), 10'000);
        QCOMPARE(reader.events().first().attendees->last().url, u"mailto:viewer9999@example.com"_s);
        QCOMPARE(reader.notices(),
            QStringList { u"An event of the calendar \u201cWork\u201d has more than 10000 attendees; the rest were not "
                          "read"_s });
    }

    void aCancelledReadStops()
    {
        Calendar calendar(vevent(u"flood"_s, timed(monday, monday.addSecs(1)) + u"RRULE:FREQ=SECONDLY\r\n"_s)
            + vevent(u"single"_s, timed(monday, monday.addSecs(60))));
        calendar.cancel();
        ICalEventReader reader = calendar.read(monday, monday.addDays(1));
        QVERIFY(reader.expired());
        QVERIFY(reader.events().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ICalEventReader)
#include "tst_ICalEventReader.moc"
