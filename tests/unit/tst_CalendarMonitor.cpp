#include "fakes/FakeCalendarStore.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/FakeUserDefaults.h"
#include "logging/VeyraLog.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "platform/SystemLog.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace CalendarDetectionKeys;

// How one row of a table changes the event it starts from.
using EventChange = std::function<void(CalendarEvent&, TimePoint now)>;
Q_DECLARE_METATYPE(EventChange)

namespace {
CalendarParticipant attendee(const QString& url, std::optional<QString> name = std::nullopt,
    ParticipantStatus status = ParticipantStatus::accepted, bool isCurrentUser = false)
{
    CalendarParticipant participant;
    participant.url = url;
    participant.name = std::move(name);
    participant.participantStatus = status;
    participant.isCurrentUser = isCurrentUser;
    return participant;
}

const CalendarParticipant person = attendee(u"mailto:alice@example.com"_s, u"Alice Example"_s);
const CalendarParticipant firefliesBot = attendee(u"mailto:fred@fireflies.ai"_s, u"Fred"_s);
const CalendarParticipant otterBot = attendee(u"mailto:no-reply@otter.ai"_s);
const CalendarParticipant genericBot = attendee(u"mailto:notetaker@vendor.example"_s);
} // namespace

// The monitor with its fake store, defaults and clock, and what its callbacks received.
class Harness {
public:
    Harness() { reopen(); }

    // A new monitor over the same store and defaults: the next launch, with fresh callback records.
    void reopen()
    {
        monitor.reset();
        detected.clear();
        disappeared.clear();
        monitor = std::make_unique<CalendarMonitor>(store, defaults, clock);
        monitor->onBotDetected = [this](const CalendarBotDetection& detection) {
            detected.append(detection);
            listDuringCallback = monitor->calendarDetections();
        };
        monitor->onBotDisappeared = [this](const CalendarBotDetection& detection) { disappeared.append(detection); };
    }

    // An event `startIn` seconds from now lasting `duration` seconds.
    CalendarEvent addEvent(
        const QString& identifier, double startIn, QList<CalendarParticipant> attendees, double duration = 1800)
    {
        CalendarEvent event;
        event.eventIdentifier = identifier;
        event.title = u"Secret title "_s + identifier;
        event.startDate = clock.now().addingSeconds(startIn);
        event.endDate = event.startDate.addingSeconds(duration);
        event.attendees = std::move(attendees);
        store.addEvent(event);
        return event;
    }

    QStringList detectionIds() const
    {
        QStringList ids;
        for (const CalendarBotDetection& detection : monitor->calendarDetections())
            ids.append(detection.id);
        return ids;
    }

    FakeCalendarStore store;
    FakeUserDefaults defaults;
    FakeClock clock;
    std::unique_ptr<CalendarMonitor> monitor;
    QList<CalendarBotDetection> detected;
    QList<CalendarBotDetection> disappeared;
    QList<CalendarBotDetection> listDuringCallback;
};

class tst_CalendarMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_log.clear();
        VeyraLog::setSystemLog(&m_log);
    }
    void cleanup() { VeyraLog::setSystemLog(nullptr); }

    // --- Matching one attendee ---

    void checkAttendee_data()
    {
        QTest::addColumn<CalendarParticipant>("participant");
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<qint64>("confidence");
        QTest::addColumn<QString>("matchedEmail");
        QTest::addColumn<QString>("matchedName"); // "-" for none

        QTest::newRow("an exact bot address gives its row with base + 10, capped at 100")
            << attendee(u"mailto:FRED@Fireflies.AI"_s) << u"fireflies-cal"_s << qint64(100) << u"fred@fireflies.ai"_s
            << u"-"_s;
        QTest::newRow("an address matching one row wins over a display name matching another")
            << attendee(u"mailto:team@fireflies.ai"_s, u"Gong recorder"_s) << u"fireflies-cal"_s << qint64(100)
            << u"team@fireflies.ai"_s << u"Gong recorder"_s;
        QTest::newRow("another mailbox at a bot domain gives the row's base")
            << attendee(u"mailto:someone@otter.ai"_s) << u"otter-cal"_s << qint64(95) << u"someone@otter.ai"_s
            << u"-"_s;
        QTest::newRow("a generic prefix wins over a bot display name, with confidence 55")
            << attendee(u"mailto:notetaker@vendor.example"_s, u"Fireflies.ai Notetaker"_s) << u"generic-notetaker"_s
            << qint64(55) << u"notetaker@vendor.example"_s << u"Fireflies.ai Notetaker"_s;
        QTest::newRow("no address and a bot display name gives matchedEmail unknown") << attendee(u"urn:uuid:1234"_s,
            u"Fred (Fireflies)"_s) << u"fireflies-cal"_s << qint64(75) << u"unknown"_s << u"Fred (Fireflies)"_s;
        QTest::newRow("an ordinary address with a bot display name is matched by name")
            << attendee(u"mailto:jane@example.com"_s, u"Jane's Otter.ai notes"_s) << u"otter-cal"_s << qint64(75)
            << u"jane@example.com"_s << u"Jane's Otter.ai notes"_s;
        QTest::newRow("a display name with markup is matched and kept as plain text")
            << attendee(u"urn:x"_s, u"<b onclick='x()'>Otter.ai</b>"_s) << u"otter-cal"_s << qint64(75) << u"unknown"_s
            << u"<b onclick='x()'>Otter.ai</b>"_s;
        QTest::newRow("an empty display name is left out of the record")
            << attendee(u"mailto:fred@fireflies.ai"_s, u""_s) << u"fireflies-cal"_s << qint64(100)
            << u"fred@fireflies.ai"_s << u"-"_s;
        QTest::newRow("an uppercase address with surrounding blanks is found")
            << attendee(u"MAILTO:  NOTETAKER@VENDOR.EXAMPLE \t"_s) << u"generic-notetaker"_s << qint64(55)
            << u"notetaker@vendor.example"_s << u"-"_s;
    }
    void checkAttendee()
    {
        QFETCH(CalendarParticipant, participant);
        QFETCH(QString, signatureId);
        QFETCH(qint64, confidence);
        QFETCH(QString, matchedEmail);
        QFETCH(QString, matchedName);
        Harness h;
        CalendarEvent event;
        event.eventIdentifier = u"E1"_s;
        event.title = u"Board meeting"_s;
        event.startDate = h.clock.now().addingSeconds(600);
        event.endDate = event.startDate.addingSeconds(600);
        event.calendarTitle = u"Work"_s;

        const std::optional<CalendarBotDetection> detection = h.monitor->checkAttendee(participant, event);
        QVERIFY(detection);
        QCOMPARE(detection->signatureId, signatureId);
        QCOMPARE(detection->confidence, confidence);
        QCOMPARE(detection->matchedEmail, matchedEmail);
        QCOMPARE(detection->matchedName.value_or(u"-"_s), matchedName);
        QCOMPARE(detection->eventTitle, u"Calendar Event"_s);
        QCOMPARE(detection->eventIdentifier, u"E1"_s);
        QCOMPARE(detection->eventStartDate, event.startDate);
        QCOMPARE(detection->eventEndDate, event.endDate);
        QCOMPARE(detection->calendarName, u"Work"_s);
        QCOMPARE(detection->detectedAt, h.clock.now());
    }

    void genericRecordFields()
    {
        Harness h;
        CalendarEvent event;
        event.eventIdentifier = u"E1"_s;
        const auto detection = h.monitor->checkAttendee(attendee(u"mailto:meeting-notetaker@corp.example"_s), event);
        QVERIFY(detection);
        QCOMPARE(detection->signatureId, u"generic-meeting-notetaker"_s);
        QCOMPARE(detection->botName, u"Unknown Bot (meeting-notetaker@...)"_s);
        QCOMPARE(detection->category, BotCategory::unknown);
        QCOMPARE(detection->id, u"generic-bot-meeting-notetaker-E1"_s);

        const auto catalogued = h.monitor->checkAttendee(firefliesBot, event);
        QVERIFY(catalogued);
        QCOMPARE(catalogued->id, u"fireflies-cal-E1"_s);
        QCOMPARE(catalogued->botName, u"Fireflies.ai"_s);
        QCOMPARE(catalogued->category, BotCategory::transcription);
    }

    void checkAttendeeFindsNothing_data()
    {
        QTest::addColumn<CalendarParticipant>("participant");
        QTest::newRow("an ordinary colleague") << person;
        QTest::newRow("no address and no name") << attendee(u""_s);
        QTest::newRow("a text that is no address and a plain name") << attendee(u"not an address"_s, u"Bob"_s);
        QTest::newRow("a blank display name") << attendee(u"urn:x"_s, u"   "_s);
        QTest::newRow("a ten-kilobyte ordinary address")
            << attendee(u"mailto:"_s + QString(10'240, u'x') + u"@example.com"_s);
    }
    void checkAttendeeFindsNothing()
    {
        QFETCH(CalendarParticipant, participant);
        Harness h;
        QVERIFY(!h.monitor->checkAttendee(participant, CalendarEvent {}));
    }

    // --- Which events and attendees a scan looks at ---

    void scanSkipsEventsAndAttendeesThatNeedNoAlert_data()
    {
        QTest::addColumn<EventChange>("change");
        QTest::addColumn<bool>("found");
        const auto bot = [](ParticipantStatus status) {
            return EventChange(
                [status](CalendarEvent& event, TimePoint) { (*event.attendees)[1].participantStatus = status; });
        };
        QTest::newRow("an all-day event is passed over")
            << EventChange([](CalendarEvent& event, TimePoint) { event.isAllDay = true; }) << false;
        QTest::newRow("an event without an attendee list is passed over")
            << EventChange([](CalendarEvent& event, TimePoint) { event.attendees.reset(); }) << false;
        QTest::newRow("an event with an empty attendee list is passed over")
            << EventChange([](CalendarEvent& event, TimePoint) { event.attendees->clear(); }) << false;
        QTest::newRow("an event that ended before now is passed over") << EventChange(
            [](CalendarEvent& event, TimePoint now) {
                event.startDate = now.addingSeconds(-600);
                event.endDate = now.addingSeconds(-0.001);
            }) << false;
        QTest::newRow("an event that ends exactly now is scanned") << EventChange(
            [](CalendarEvent& event, TimePoint now) {
                event.startDate = now.addingSeconds(-600);
                event.endDate = now;
            }) << true;
        QTest::newRow("a bot that is the current user is passed over")
            << EventChange([](CalendarEvent& event, TimePoint) { (*event.attendees)[1].isCurrentUser = true; })
            << false;
        QTest::newRow("a bot that declined is passed over") << bot(ParticipantStatus::declined) << false;
        QTest::newRow("a pending bot is found") << bot(ParticipantStatus::pending) << true;
        QTest::newRow("a tentative bot is found") << bot(ParticipantStatus::tentative) << true;
        QTest::newRow("a bot whose status is unknown is found") << bot(ParticipantStatus::unknown) << true;
    }
    void scanSkipsEventsAndAttendeesThatNeedNoAlert()
    {
        QFETCH(EventChange, change);
        QFETCH(bool, found);
        Harness h;
        h.store.setIgnoresWindow(true);
        CalendarParticipant bot = firefliesBot;
        CalendarEvent event;
        event.eventIdentifier = u"E"_s;
        event.startDate = h.clock.now().addingSeconds(600);
        event.endDate = event.startDate.addingSeconds(600);
        event.attendees = QList { person, bot };
        change(event, h.clock.now());
        h.store.addEvent(event);
        h.monitor->scan();
        QCOMPARE(h.monitor->calendarDetections().size(), found ? 1 : 0);
    }

    void scanAsksForTheNext24Hours()
    {
        Harness h;
        h.monitor->scan();
        QCOMPARE(h.store.eventQueryCount(), 1);
        QCOMPARE(h.store.lastQueryStart(), h.clock.now());
        QCOMPARE(h.store.lastQueryEnd(), h.clock.now().addingSeconds(24 * 3600));
    }

    void fixtureCalendarGivesTheExpectedFindings()
    {
        Harness h;
        QCOMPARE(h.store.loadIcs(QStringLiteral(VEYRA_TEST_DATA_DIR) + u"/calendars/monitor-mixed.ics"_s,
                     FakeCalendarStore::defaultCalendar().identifier, u"me@example.com"_s),
            4);
        h.monitor->scan();
        const QList<CalendarBotDetection>& list = h.monitor->calendarDetections();
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).id, u"fireflies-cal-monitor-standup@example.com"_s);
        QCOMPARE(list.at(0).confidence, 100);
        QCOMPARE(list.at(0).matchedName, u"Fred (Fireflies)"_s);
        QCOMPARE(list.at(1).signatureId, u"generic-notetaker"_s);
        QCOMPARE(list.at(1).matchedEmail, u"notetaker@vendor.example"_s);
        QCOMPARE(list.at(1).confidence, 55);
        QCOMPARE(list.at(2).signatureId, u"otter-cal"_s);
        QCOMPARE(list.at(2).matchedEmail, u"unknown"_s);
        QCOMPARE(list.at(2).confidence, 75);
        for (const CalendarBotDetection& detection : list) {
            QCOMPARE(detection.eventTitle, u"Calendar Event"_s);
            QCOMPARE(detection.calendarName, u"Work"_s);
        }
        QCOMPARE(h.detected.size(), 3);
    }

    // --- De-duplication, ids and order ---

    void sameBotTwiceInOneEventIsOneFindingTheFirst()
    {
        Harness h;
        const CalendarParticipant byName = attendee(u"urn:x"_s, u"Fireflies notetaker"_s);
        h.addEvent(u"E"_s, 600, { byName, firefliesBot });
        h.addEvent(u"F"_s, 1200, { firefliesBot });
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), (QStringList { u"fireflies-cal-E"_s, u"fireflies-cal-F"_s }));
        QCOMPARE(h.monitor->calendarDetections().first().matchedEmail, u"unknown"_s);
    }

    void twoGenericBotsInOneEventAreDismissedSeparately()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { genericBot, attendee(u"mailto:recorder@vendor.example"_s) });
        h.monitor->scan();
        const QList<CalendarBotDetection> list = h.monitor->calendarDetections();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).signatureId, u"generic-notetaker"_s);
        QCOMPARE(list.at(1).signatureId, u"generic-recorder"_s);
        QVERIFY(list.at(0).id != list.at(1).id);

        h.monitor->dismiss(list.at(0));
        QCOMPARE(h.detectionIds(), QStringList { list.at(1).id });
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { list.at(1).id });
        QCOMPARE(h.detected.size(), 2);
    }

    void listIsSortedStablyByStart()
    {
        Harness h;
        h.addEvent(u"late"_s, 7200, { otterBot });
        h.addEvent(u"early-a"_s, 600, { otterBot, firefliesBot });
        h.addEvent(u"early-b"_s, 600, { genericBot });
        h.monitor->scan();
        QCOMPARE(h.detectionIds(),
            (QStringList { u"otter-cal-early-a"_s, u"fireflies-cal-early-a"_s, u"generic-bot-notetaker-early-b"_s,
                u"otter-cal-late"_s }));
        // Announced in the order the scan met them, before sorting.
        QCOMPARE(h.detected.first().id, u"otter-cal-late"_s);
    }

    // --- Announcing, disappearing, dismissing ---

    void eachFindingIsAnnouncedOnceAcrossRestarts()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { person, firefliesBot });
        h.monitor->scan();
        QCOMPARE(h.detected.size(), 1);
        QCOMPARE(h.detected.first().id, u"fireflies-cal-E"_s);
        QVERIFY(h.listDuringCallback.isEmpty());

        h.monitor->scan();
        QCOMPARE(h.detected.size(), 1);

        h.reopen();
        h.monitor->scan();
        QVERIFY(h.detected.isEmpty());
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-E"_s });
        QCOMPARE(h.defaults.stringArrayForKey(CalendarMonitor::alertedDetectionsKey),
            QStringList { stableHash(u"fireflies-cal|E"_s) });
    }

    void callbacksRunBeforeTheNewListIsPublished()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->scan();
        QSignalSpy published(h.monitor.get(), &CalendarMonitor::calendarDetectionsChanged);
        QList<CalendarBotDetection> listWhenGone;
        h.monitor->onBotDisappeared = [&](const CalendarBotDetection&) {
            listWhenGone = h.monitor->calendarDetections();
            QCOMPARE(published.size(), 0);
        };
        h.store.clearEvents();
        h.addEvent(u"F"_s, 600, { otterBot });
        h.monitor->scan();
        QCOMPARE(h.listDuringCallback.size(), 1);
        QCOMPARE(h.listDuringCallback.first().id, u"fireflies-cal-E"_s);
        QCOMPARE(listWhenGone.size(), 1);
        QCOMPARE(published.size(), 1);
        QCOMPARE(h.detectionIds(), QStringList { u"otter-cal-F"_s });
    }

    void vanishedFindingIsReportedOnceAndReturnsSilently()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->scan();
        const CalendarBotDetection first = h.monitor->calendarDetections().first();

        h.store.clearEvents();
        h.clock.advance(60);
        h.monitor->scan();
        QCOMPARE(h.disappeared.size(), 1);
        QCOMPARE(h.disappeared.first().detectedAt, first.detectedAt);
        QVERIFY(h.monitor->calendarDetections().isEmpty());

        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-E"_s });
        QCOMPARE(h.detected.size(), 1);
        QCOMPARE(h.disappeared.size(), 1);
    }

    void dismissedFindingLeavesAtOnceAndStaysAway()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot, otterBot });
        h.monitor->scan();
        QSignalSpy published(h.monitor.get(), &CalendarMonitor::calendarDetectionsChanged);
        h.defaults.resetCounts();

        h.monitor->dismiss(h.monitor->calendarDetections().first());
        QCOMPARE(published.size(), 1);
        QCOMPARE(h.detectionIds(), QStringList { u"otter-cal-E"_s });
        QVERIFY(h.disappeared.isEmpty());
        QCOMPARE(h.defaults.writeCount(CalendarMonitor::dismissedDetectionsKey), 1);
        QCOMPARE(h.defaults.stringArrayForKey(CalendarMonitor::dismissedDetectionsKey),
            QStringList { stableHash(u"fireflies-cal|E"_s) });

        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"otter-cal-E"_s });
        h.reopen();
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"otter-cal-E"_s });
        QVERIFY(h.detected.isEmpty());
    }

    void dismissedFirstRecordStillShadowsLaterOnesOfItsKey()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->scan();
        h.monitor->dismiss(h.monitor->calendarDetections().first());
        h.store.clearEvents();
        h.addEvent(u"E"_s, 600, { attendee(u"urn:x"_s, u"Fireflies"_s), firefliesBot });
        h.monitor->scan();
        QVERIFY(h.monitor->calendarDetections().isEmpty());
    }

    void everyScanPublishesAndSaves()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        QSignalSpy list(h.monitor.get(), &CalendarMonitor::calendarDetectionsChanged);
        QSignalSpy status(h.monitor.get(), &CalendarMonitor::authorizationStatusChanged);
        h.monitor->scan();
        h.monitor->scan();
        QCOMPARE(list.size(), 2);
        QCOMPARE(status.size(), 2);
        QCOMPARE(h.defaults.writeCount(CalendarMonitor::alertedDetectionsKey), 2);
        QCOMPARE(h.defaults.writeCount(CalendarMonitor::dismissedDetectionsKey), 2);
        QCOMPARE(h.monitor->lastScanTime(), h.clock.now());
    }

    void onlyHashesAreStored()
    {
        Harness h;
        h.addEvent(u"secret-event@example.com"_s, 600, { firefliesBot, genericBot });
        h.monitor->scan();
        h.monitor->dismiss(h.monitor->calendarDetections().last());
        static const QRegularExpression hex(u"^[0-9a-f]{32}$"_s);
        for (const QString& key : h.defaults.keys()) {
            const QStringList values = h.defaults.stringArrayForKey(key).value_or(QStringList { u"not a list"_s });
            for (const QString& value : values)
                QVERIFY2(hex.match(value).hasMatch(), qPrintable(value));
        }
        QCOMPARE(h.defaults.keys().size(), 2);
    }

    // --- Recurring events ---

    void eachOccurrenceOfASeriesIsItsOwnFinding()
    {
        Harness h;
        h.store.setIgnoresWindow(true);
        const auto occurrence = [&](double startIn) {
            CalendarEvent event;
            event.eventIdentifier = u"daily-standup"_s;
            event.startDate = h.clock.now().addingSeconds(startIn);
            event.endDate = event.startDate.addingSeconds(900);
            event.occurrenceDate = event.startDate;
            event.attendees = QList { firefliesBot };
            return event;
        };
        // One under way, the next one a day later: both in the window.
        h.store.addEvent(occurrence(-300));
        h.store.addEvent(occurrence(86400 - 300));
        h.monitor->scan();
        QCOMPARE(h.monitor->calendarDetections().size(), 2);
        QCOMPARE(h.detected.size(), 2);

        // The day after, a new occurrence turns up and is announced; the one that ended is gone.
        h.clock.advance(86400);
        h.store.clearEvents();
        h.store.addEvent(occurrence(-300));
        h.store.addEvent(occurrence(86400 - 300));
        h.monitor->scan();
        QCOMPARE(h.detected.size(), 3);
        QCOMPARE(h.disappeared.size(), 1);
    }

    // --- Monitoring, the timer and store changes ---

    void startWithoutAccessDoesNotStart()
    {
        Harness h;
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::denied);
        h.reopen();
        h.monitor->startMonitoring();
        QVERIFY(!h.monitor->isMonitoring());
        QCOMPARE(h.store.eventQueryCount(), 0);
        QCOMPARE(m_log.entries().size(), 1);
        QCOMPARE(m_log.entries().first().type, SystemLog::Type::info);
        QCOMPARE(m_log.entries().first().category, u"calendar"_s);
        QCOMPARE(m_log.entries().first().message, u"Cannot start monitoring: no calendar access"_s);
    }

    void startUsesThePublishedStatusNotThePlatform()
    {
        Harness h;
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        h.reopen();
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::fullAccess);
        h.monitor->startMonitoring();
        QVERIFY(!h.monitor->isMonitoring());
    }

    void startingTwiceScansOnce()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        QSignalSpy monitoring(h.monitor.get(), &CalendarMonitor::isMonitoringChanged);
        h.monitor->startMonitoring();
        h.monitor->startMonitoring();
        QCOMPARE(h.store.eventQueryCount(), 1);
        QCOMPARE(monitoring.size(), 1);
        QVERIFY(h.monitor->isMonitoring());
        QVERIFY(h.monitor->isObservingStore());
        QVERIFY(h.monitor->scanTimer());
        QVERIFY(h.monitor->scanTimer()->isActive());
        QCOMPARE(h.monitor->scanTimer()->interval(), 300'000);
        QCOMPARE(h.detected.size(), 1);
    }

    void firstScanFindingAccessGoneInstallsNothing()
    {
        Harness h;
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::denied);
        h.monitor->startMonitoring();
        QVERIFY(!h.monitor->isMonitoring());
        QVERIFY(!h.monitor->scanTimer());
        QVERIFY(!h.monitor->isObservingStore());
        QCOMPARE(m_log.entries().last().message, u"Calendar access revoked, stopping monitor"_s);
    }

    void timerFiringScans()
    {
        Harness h;
        h.monitor->startMonitoring();
        QTimer* timer = const_cast<QTimer*>(h.monitor->scanTimer());
        QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
        QCoreApplication::processEvents();
        QCOMPARE(h.store.eventQueryCount(), 2);
    }

    void storeChangesAreSpacedFromTheLastScan_data()
    {
        QTest::addColumn<double>("after");
        QTest::addColumn<int>("scans");
        QTest::newRow("a change 10 s after the last scan is dropped") << 10.0 << 1;
        QTest::newRow("a change 29.9 s after the last scan is dropped") << 29.9 << 1;
        QTest::newRow("a change 30 s after the last scan scans") << 30.0 << 2;
        QTest::newRow("a change 5 min after the last scan scans") << 300.0 << 2;
    }
    void storeChangesAreSpacedFromTheLastScan()
    {
        QFETCH(double, after);
        QFETCH(int, scans);
        Harness h;
        h.monitor->startMonitoring();
        h.clock.advance(after);
        h.store.emitChange();
        QCOMPARE(h.store.eventQueryCount(), 1); // delivered in a later turn of the event loop
        QCoreApplication::processEvents();
        QCOMPARE(h.store.eventQueryCount(), scans);
        // A dropped change is not made up for later.
        h.clock.advance(60);
        QCoreApplication::processEvents();
        QCOMPARE(h.store.eventQueryCount(), scans);
    }

    void spacingDoesNotFollowTheWallClock()
    {
        Harness h;
        h.monitor->startMonitoring();
        h.clock.setWallClock(h.clock.now().addingSeconds(3600));
        h.store.emitChange();
        QCoreApplication::processEvents();
        QCOMPARE(h.store.eventQueryCount(), 1);
    }

    void stopRemovesTimerAndObserverAndKeepsTheList()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->startMonitoring();
        h.monitor->stopMonitoring();
        QVERIFY(!h.monitor->isMonitoring());
        QVERIFY(!h.monitor->scanTimer());
        QVERIFY(!h.monitor->isObservingStore());
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-E"_s });
        h.clock.advance(60);
        h.store.emitChange();
        QCoreApplication::processEvents();
        QCOMPARE(h.store.eventQueryCount(), 1);
        QVERIFY(h.disappeared.isEmpty());
    }

    void monitorGoneBeforeAQueuedChangeArrives()
    {
        Harness h;
        h.monitor->startMonitoring();
        h.clock.advance(60);
        h.store.emitChange();
        h.monitor.reset();
        QCoreApplication::processEvents();
        QCOMPARE(h.store.eventQueryCount(), 1);
    }

    void startPrunesAndSavesBeforeTheFirstScan()
    {
        Harness h;
        QStringList alerted;
        for (int i = 0; i < 1001; ++i)
            alerted.append(stableHash(QString::number(i)));
        h.defaults.seed(CalendarMonitor::alertedDetectionsKey, alerted);
        h.defaults.seed(CalendarMonitor::dismissedDetectionsKey, alerted.mid(0, 1000));
        h.reopen();
        h.store.disappearDuringNextQuery(); // the first scan saves nothing, so every write is the pruning's
        h.monitor->startMonitoring();

        // The newest 500 survive; the 1000 are left whole. Both were written once by the pruning.
        QCOMPARE(h.monitor->alertedDetections().toList(), alerted.mid(501));
        QCOMPARE(h.monitor->dismissedDetections().size(), 1000);
        QCOMPARE(h.defaults.writeCount(CalendarMonitor::alertedDetectionsKey), 1);
        QCOMPARE(h.defaults.stringArrayForKey(CalendarMonitor::alertedDetectionsKey), alerted.mid(501));
    }

    void pruningKeepsARecentDismissal()
    {
        Harness h;
        QStringList dismissed;
        for (int i = 0; i < 1000; ++i)
            dismissed.append(stableHash(QString::number(i)));
        h.defaults.seed(CalendarMonitor::dismissedDetectionsKey, dismissed);
        h.reopen();
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->scan();
        h.monitor->dismiss(h.monitor->calendarDetections().first());
        QCOMPARE(h.monitor->dismissedDetections().size(), 1001);

        h.reopen();
        h.monitor->startMonitoring();
        QCOMPARE(h.monitor->dismissedDetections().size(), 500);
        QVERIFY(h.monitor->calendarDetections().isEmpty());
        QVERIFY(h.detected.isEmpty());
    }

    // --- Access ---

    void accessLostWhileMonitoring()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->startMonitoring();
        const TimePoint lastScan = *h.monitor->lastScanTime();
        m_log.clear();
        h.defaults.resetCounts();

        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::denied);
        h.clock.advance(400);
        h.monitor->scan();
        QCOMPARE(h.monitor->authorizationStatus(), CalendarAuthorizationStatus::denied);
        QVERIFY(!h.monitor->isMonitoring());
        QVERIFY(!h.monitor->scanTimer());
        QVERIFY(!h.monitor->isObservingStore());
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-E"_s });
        QVERIFY(h.disappeared.isEmpty());
        QCOMPARE(h.defaults.totalWrites(), 0);
        QCOMPARE(h.monitor->lastScanTime(), lastScan);
        QCOMPARE(m_log.entries().size(), 1);
        QCOMPARE(m_log.entries().first().type, SystemLog::Type::defaultType);
        QCOMPARE(m_log.entries().first().message, u"Calendar access revoked, stopping monitor"_s);
    }

    void idleScanWithoutAccessOnlyRefreshesTheStatus()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::writeOnly);
        QSignalSpy status(h.monitor.get(), &CalendarMonitor::authorizationStatusChanged);
        QSignalSpy list(h.monitor.get(), &CalendarMonitor::calendarDetectionsChanged);
        h.monitor->scan();
        QCOMPARE(status.size(), 1);
        QCOMPARE(h.monitor->authorizationStatus(), CalendarAuthorizationStatus::writeOnly);
        QCOMPARE(list.size(), 0);
        QCOMPARE(h.store.eventQueryCount(), 0);
        QVERIFY(m_log.entries().isEmpty());
        QCOMPARE(h.defaults.totalWrites(), 0);
    }

    void storeDisappearingMidScanKeepsTheList()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.monitor->startMonitoring();
        h.store.disappearDuringNextQuery();
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-E"_s });
        QVERIFY(h.disappeared.isEmpty());
        QVERIFY(!h.monitor->isMonitoring());
        QCOMPARE(h.monitor->authorizationStatus(), CalendarAuthorizationStatus::restricted);
        QCOMPARE(m_log.entries().last().message, u"Calendar access revoked, stopping monitor"_s);
    }

    void aCalendarThatCannotBeReadKeepsItsFindings()
    {
        Harness h;
        h.store.addCalendar({ u"shared"_s, u"Shared"_s });
        CalendarEvent shared;
        shared.eventIdentifier = u"S"_s;
        shared.startDate = h.clock.now().addingSeconds(900);
        shared.endDate = shared.startDate.addingSeconds(1800);
        shared.attendees = QList<CalendarParticipant> { otterBot };
        h.store.addEvent(shared, u"shared"_s);
        h.addEvent(u"W"_s, 600, { firefliesBot });
        h.monitor->scan();
        const QStringList both { u"fireflies-cal-W"_s, u"otter-cal-S"_s };
        QCOMPARE(h.detectionIds(), both);

        // The other calendar is read as usual: its finding that went away is reported.
        h.store.setCalendarFails(u"shared"_s, true);
        h.store.clearEvents();
        h.store.addEvent(shared, u"shared"_s);
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"otter-cal-S"_s });
        QCOMPARE(h.disappeared.size(), 1);
        QCOMPARE(h.disappeared.first().id, u"fireflies-cal-W"_s);
        QCOMPARE(h.detected.size(), 2);

        // Once it has ended, a kept finding goes.
        h.clock.advance(900 + 1800 + 1);
        h.monitor->scan();
        QVERIFY(h.detectionIds().isEmpty());

        // Read again, the calendar's findings are its own again and not announced a second time.
        h.store.setCalendarFails(u"shared"_s, false);
        h.store.clearEvents();
        shared.startDate = h.clock.now().addingSeconds(600);
        shared.endDate = shared.startDate.addingSeconds(600);
        h.store.addEvent(shared, u"shared"_s);
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"otter-cal-S"_s });
        QCOMPARE(h.detected.size(), 2);
    }

    void aScanAskedForDuringAReadRunsOnceAfterIt()
    {
        Harness h;
        h.addEvent(u"E"_s, 600, { firefliesBot });
        h.store.setAnswersLater(true);
        QSignalSpy published(h.monitor.get(), &CalendarMonitor::calendarDetectionsChanged);
        h.monitor->startMonitoring();
        QCOMPARE(h.store.readsInFlight(), 1);
        for (int i = 0; i < 3; ++i)
            h.monitor->scan();
        QCOMPARE(h.store.readsInFlight(), 1);
        QCOMPARE(published.size(), 0);

        h.store.finishReads();
        QCOMPARE(published.size(), 1);
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-E"_s });
        // The scan asked for meanwhile is queued: it runs in the next turns of the event loop, once.
        const auto settle = [] {
            for (int turn = 0; turn < 3; ++turn)
                QCoreApplication::processEvents();
        };
        settle();
        QCOMPARE(h.store.readsInFlight(), 1);
        QCOMPARE(h.store.eventQueryCount(), 1);
        h.store.finishReads();
        QCOMPARE(published.size(), 2);
        settle();
        QCOMPARE(h.store.readsInFlight(), 0);
    }

    void accessGrantedLater()
    {
        Harness h;
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        h.reopen();
        std::optional<bool> answer;
        h.monitor->requestAccess([&](bool granted) { answer = granted; });
        QCOMPARE(h.store.pendingRequestCount(), 1);
        QVERIFY(!answer);
        QSignalSpy status(h.monitor.get(), &CalendarMonitor::authorizationStatusChanged);
        h.store.answerRequest(true);
        QCOMPARE(answer, true);
        QCOMPARE(status.size(), 1);
        QCOMPARE(h.monitor->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
        h.monitor->startMonitoring();
        QVERIFY(h.monitor->isMonitoring());
    }

    void accessRefused_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<CalendarAuthorizationStatus>("status");
        QTest::addColumn<int>("logLines");
        QTest::newRow("a refusal answers false and reads the status")
            << QString() << CalendarAuthorizationStatus::denied << 0;
        QTest::newRow("an error answers false and is logged")
            << u"The calendar service is not running"_s << CalendarAuthorizationStatus::notDetermined << 1;
        QTest::newRow("an error text that looks like a format is logged as it is")
            << u"%s %n {0} <b>"_s << CalendarAuthorizationStatus::notDetermined << 1;
    }
    void accessRefused()
    {
        QFETCH(QString, error);
        QFETCH(CalendarAuthorizationStatus, status);
        QFETCH(int, logLines);
        Harness h;
        h.store.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        h.reopen();
        std::optional<bool> answer;
        h.monitor->requestAccess([&](bool granted) { answer = granted; });
        h.store.answerRequest(false, error);
        QCOMPARE(answer, false);
        QCOMPARE(h.monitor->authorizationStatus(), status);
        QCOMPARE(m_log.entries().size(), logLines);
        if (logLines) {
            QCOMPARE(m_log.entries().first().type, SystemLog::Type::error);
            QCOMPARE(m_log.entries().first().message, u"Error requesting calendar access: "_s + error);
        }
    }

    void answerAfterTheMonitorIsGone()
    {
        Harness h;
        bool called = false;
        h.monitor->requestAccess([&](bool) { called = true; });
        h.monitor.reset();
        h.store.answerRequest(true);
        QVERIFY(!called);
    }

    // --- Accounts ---

    void calendarSourceInfo_data()
    {
        QTest::addColumn<QList<CalendarSource>>("sources");
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("exchange");
        using T = CalendarSourceType;
        QTest::newRow("no accounts") << QList<CalendarSource> {} << false << false;
        QTest::newRow("a CalDAV account named Google is Google")
            << QList<CalendarSource> { { u"Google (jane)"_s, T::calDAV } } << true << false;
        QTest::newRow("a CalDAV account named after Gmail is Google")
            << QList<CalendarSource> { { u"jane@GMAIL.com"_s, T::calDAV } } << true << false;
        QTest::newRow("a local calendar named Google is not")
            << QList<CalendarSource> { { u"Google"_s, T::local } } << false << false;
        QTest::newRow("an Exchange account whatever its title")
            << QList<CalendarSource> { { u"Work"_s, T::exchange } } << false << true;
        QTest::newRow("a plain CalDAV account is neither") << QList<CalendarSource> { { u"Nextcloud"_s, T::calDAV },
            { u"Birthdays"_s, T::birthdays } } << false << false;
    }
    void calendarSourceInfo()
    {
        QFETCH(QList<CalendarSource>, sources);
        QFETCH(bool, google);
        QFETCH(bool, exchange);
        Harness h;
        QStringList titles;
        for (const CalendarSource& source : sources) {
            h.store.addSource(source);
            titles.append(source.title);
        }
        const CalendarSourceInfo info = h.monitor->calendarSourceInfo();
        QCOMPARE(info.titles, titles);
        QCOMPARE(info.hasGoogleCalendar, google);
        QCOMPARE(info.hasExchangeCalendar, exchange);
    }

    // --- Stored key sets ---

    void loadState_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("duplicates collapse") << QVariant(QStringList { u"a"_s, u"b"_s, u"a"_s }) << 2;
        QTest::newRow("a value of another type leaves the set empty") << QVariant(u"a"_s) << 0;
        QTest::newRow("data leaves the set empty") << QVariant(QByteArray("[\"a\"]")) << 0;
        QTest::newRow("stored strings are not validated") << QVariant(QStringList { u"not a hash"_s }) << 1;
    }
    void loadState()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, loaded);
        Harness h;
        h.defaults.seed(CalendarMonitor::alertedDetectionsKey, stored);
        h.defaults.seed(CalendarMonitor::dismissedDetectionsKey, stored);
        h.reopen();
        QCOMPARE(h.monitor->alertedDetections().size(), loaded);
        QCOMPARE(h.monitor->dismissedDetections().size(), loaded);
        h.monitor->saveState();
        QCOMPARE(h.defaults.stringArrayForKey(CalendarMonitor::alertedDetectionsKey)->size(), loaded);
    }

    // --- Bad input ---

    void thousandsOfAttendees()
    {
        Harness h;
        QList<CalendarParticipant> attendees;
        for (int i = 0; i < 5000; ++i)
            attendees.append(attendee(u"mailto:person%1@example.com"_s.arg(i), u"Person %1"_s.arg(i)));
        attendees.insert(2500, otterBot);
        attendees.append(firefliesBot);
        h.addEvent(u"all-hands"_s, 600, attendees);
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), (QStringList { u"otter-cal-all-hands"_s, u"fireflies-cal-all-hands"_s }));
    }

    void eventsWithoutIdentifierOrTitle()
    {
        Harness h;
        CalendarEvent event;
        event.startDate
            = TimePoint::fromDateTime(QDateTime::fromString(u"2025-01-01T09:30:00.250Z"_s, Qt::ISODateWithMs));
        event.endDate = event.startDate.addingSeconds(600);
        event.attendees = QList { firefliesBot };
        h.store.addEvent(event);
        h.monitor->scan();
        QCOMPARE(h.detectionIds(), QStringList { u"fireflies-cal-untitled-2025-01-01T09:30:00Z"_s });
    }

private:
    FakeSystemLog m_log;
};

QTEST_GUILESS_MAIN(tst_CalendarMonitor)
#include "tst_CalendarMonitor.moc"
