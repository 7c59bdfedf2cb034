#include "integration/support/EdsFixture.h"
#include "integration/support/Rig.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/calendar/EdsCalendarStore.h"
#include "linux/storage/JsonUserDefaults.h"
#include "logging/VeyraLog.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "platform/Clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using Attendee = EdsFixture::Attendee;
using Event = EdsFixture::Event;
Q_DECLARE_METATYPE(EdsFixture::Event)

namespace {
QDateTime minutesFromNow(int minutes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC).addSecs(qint64(minutes) * 60);
}

// One finding as the test compares it.
QString summary(const CalendarBotDetection& detection)
{
    return detection.signatureId + u' ' + QString::number(detection.confidence) + u' ' + detection.matchedEmail;
}
} // namespace

// The monitor over the real calendar store and the real defaults file, on one seeded calendar.
class tst_CalendarMonitorEds : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(m_folder.isValid());
        QVERIFY(CalendarAccess(accessPath()).setAnswer(CalendarAccess::Answer::fullAccess));

        // Other test programs seed calendars in the same session: this one is told apart by its title.
        m_title = u"Monitor "_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString me = u"mailto:me@example.com"_s;
        const QDateTime planning = minutesFromNow(60);
        const QDateTime review = minutesFromNow(120);
        const QDateTime standup = minutesFromNow(-10);
        const QDateTime offsite = minutesFromNow(180);
        const QList<Event> events {
            { u"planning@monitor.example"_s, u"Planning <i>Q3</i>"_s, planning, planning.addSecs(1800), false, {}, me,
                { { me, u"Me"_s, u"ACCEPTED"_s, {} }, { u"mailto:alice@example.com"_s, u"Alice"_s, u"ACCEPTED"_s, {} },
                    { u"mailto:fred@fireflies.ai"_s, u"Fred"_s, u"NEEDS-ACTION"_s, {} } },
                {} },
            { u"review@monitor.example"_s, u"Review"_s, review, review.addSecs(3600), false, {}, me,
                { { u"mailto:jane.notes@example.com"_s, u"Otter.ai Notetaker"_s, u"ACCEPTED"_s, {} },
                    { u"mailto:Notetaker@Corp.Example"_s, u"Notes"_s, u"TENTATIVE"_s, {} },
                    { u"mailto:bob@example.com"_s, u"Bob"_s, u"ACCEPTED"_s, {} },
                    { u"mailto:recorder@corp.example"_s, u"Recorder"_s, u"DECLINED"_s, {} } },
                {} },
            // Under way now, and again tomorrow within the window.
            { u"standup@monitor.example"_s, u"Stand-up"_s, standup, standup.addSecs(1800), false,
                u"FREQ=DAILY;COUNT=3"_s, me,
                { { u"mailto:bob@example.com"_s, u"Bob"_s, u"ACCEPTED"_s, {} },
                    { u"mailto:coordinator@gong.io"_s, u"Gong"_s, u"ACCEPTED"_s, {} } },
                {} },
            { u"offsite@monitor.example"_s, u"Offsite"_s, offsite, {}, true, {}, me,
                { { u"mailto:fred@fireflies.ai"_s, u"Fred"_s, u"ACCEPTED"_s, {} } }, {} },
        };
        m_calendarUid = m_eds.addLocalCalendar(m_title, events, u"me@example.com"_s);
        QVERIFY(!m_calendarUid.isEmpty());
    }

    void findsExactlyTheBotsAndAnnouncesThemOnce()
    {
        QStringList announced;
        QList<CalendarBotDetection> listed;
        {
            Launch launch(*this);
            launch.monitor->onBotDetected = [&](const CalendarBotDetection& detection) {
                if (detection.calendarName == m_title)
                    announced.append(summary(detection));
            };
            QCOMPARE(launch.monitor->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
            // The calendar factory may still be opening the new calendar.
            QTRY_VERIFY_WITH_TIMEOUT(
                (launch.monitor->scan(), mine(launch.monitor->calendarDetections()).size() == 5), 20000);
            listed = mine(launch.monitor->calendarDetections());
        }
        QStringList summaries;
        for (const CalendarBotDetection& detection : listed)
            summaries.append(summary(detection));
        // Sorted by start: the stand-up under way, planning, review (address match before the
        // generic prefix in attendee order), tomorrow's stand-up.
        QCOMPARE(summaries,
            (QStringList { u"gong-cal 100 coordinator@gong.io"_s, u"fireflies-cal 100 fred@fireflies.ai"_s,
                u"otter-cal 75 jane.notes@example.com"_s, u"generic-notetaker 55 notetaker@corp.example"_s,
                u"gong-cal 100 coordinator@gong.io"_s }));
        for (const CalendarBotDetection& detection : listed)
            QCOMPARE(detection.eventTitle, u"Calendar Event"_s);
        QCOMPARE(listed.at(0).eventIdentifier.section(u'/', 0, 0), u"standup@monitor.example"_s);
        QVERIFY(listed.at(0).eventIdentifier != listed.at(4).eventIdentifier);
        QCOMPARE(listed.at(1).eventIdentifier, u"planning@monitor.example"_s);
        QCOMPARE(listed.at(2).matchedName, u"Otter.ai Notetaker"_s);
        QCOMPARE(listed.at(3).botName, u"Unknown Bot (notetaker@...)"_s);
        QCOMPARE(announced.size(), 5);

        // The next launch: same store, same defaults file.
        Launch again(*this);
        QStringList announcedAgain;
        again.monitor->onBotDetected = [&](const CalendarBotDetection& detection) {
            if (detection.calendarName == m_title)
                announcedAgain.append(summary(detection));
        };
        QTRY_VERIFY_WITH_TIMEOUT((again.monitor->scan(), mine(again.monitor->calendarDetections()).size() == 5), 20000);
        QVERIFY(announcedAgain.isEmpty());
    }

    void storedKeysAreHashesInTheDefaultsFile()
    {
        QFile file(defaultsPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        const QJsonObject entries = QJsonDocument::fromJson(contents).object();
        static const QRegularExpression hex(u"^[0-9a-f]{32}$"_s);
        for (const QString& key : { CalendarMonitor::alertedDetectionsKey, CalendarMonitor::dismissedDetectionsKey }) {
            const QJsonObject entry = entries.value(key).toObject();
            QCOMPARE(entry.value(u"type"_s).toString(), u"stringArray"_s);
            for (const QJsonValue value : entry.value(u"value"_s).toArray())
                QVERIFY2(hex.match(value.toString()).hasMatch(), qPrintable(value.toString()));
        }
        const QJsonArray alerted
            = entries.value(CalendarMonitor::alertedDetectionsKey).toObject().value(u"value"_s).toArray();
        QVERIFY(alerted.contains(CalendarDetectionKeys::stableHash(u"fireflies-cal|planning@monitor.example"_s)));
        QVERIFY(alerted.size() >= 5);
        QVERIFY(!contents.contains("fireflies.ai"));
        QVERIFY(!contents.contains("monitor.example"));
    }

    void dismissalSurvivesARelaunch()
    {
        {
            Launch launch(*this);
            QTRY_VERIFY_WITH_TIMEOUT(
                (launch.monitor->scan(), mine(launch.monitor->calendarDetections()).size() == 5), 20000);
            const QList<CalendarBotDetection> listed = mine(launch.monitor->calendarDetections());
            launch.monitor->dismiss(listed.at(3));
            QCOMPARE(mine(launch.monitor->calendarDetections()).size(), 4);
        }
        Launch again(*this);
        QTRY_VERIFY_WITH_TIMEOUT((again.monitor->scan(), !mine(again.monitor->calendarDetections()).isEmpty()), 20000);
        const QList<CalendarBotDetection> listed = mine(again.monitor->calendarDetections());
        QCOMPARE(listed.size(), 4);
        for (const CalendarBotDetection& detection : listed)
            QVERIFY(!detection.signatureId.startsWith(u"generic-"_s));
    }

    // A hostile invitation in a calendar listed before ours takes no time from it.
    void aHostileCalendarDoesNotHideTheBotInAnother_data()
    {
        QTest::addColumn<Event>("hostile");
        const QDateTime longAgo(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("an event since 1900 repeating every second")
            << Event { u"every-second@hostile.example"_s, u"Hostile"_s, longAgo, longAgo.addSecs(1), false,
                   u"FREQ=SECONDLY"_s, {}, { { u"mailto:x@hostile.example"_s, {}, {}, {} } }, {} };
        Event crowded { u"crowded@hostile.example"_s, u"Crowded"_s, minutesFromNow(30), minutesFromNow(90), false, {},
            {}, {}, {} };
        for (int i = 0; i < 400'000; ++i)
            crowded.attendees.append({ u"mailto:guest%1@hostile.example"_s.arg(i), {}, {}, {} });
        QTest::newRow("an event with 400,000 attendees") << crowded;
    }
    void aHostileCalendarDoesNotHideTheBotInAnother()
    {
        QFETCH(Event, hostile);
        const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString hostileTitle = u"0 Shared with me "_s + suffix;
        const QString workTitle = u"Work "_s + suffix;
        const QDateTime start = minutesFromNow(45);
        EdsFixture eds;
        QVERIFY(!eds.addLocalCalendar(hostileTitle, { hostile }).isEmpty());
        QVERIFY(!eds.addLocalCalendar(workTitle,
                        { { u"sync@work.example"_s, u"Sync"_s, start, start.addSecs(1800), false, {}, {},
                            { { u"mailto:fred@fireflies.ai"_s, u"Fred"_s, u"ACCEPTED"_s, {} } }, {} } })
                     .isEmpty());
        JsonUserDefaults defaults(m_folder.filePath(u"hostile-defaults.json"_s));
        EdsCalendarStore store(EdsCalendarStore::Options { accessPath(), {}, 3000 });
        auto listed = [&store](const QString& title) {
            const QList<CalendarInfo> calendars = store.calendars();
            return std::any_of(calendars.begin(), calendars.end(),
                [&title](const CalendarInfo& calendar) { return calendar.title == title; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(hostileTitle) && listed(workTitle), 20000);

        CalendarMonitor monitor(store, defaults, Clock::system());
        QSignalSpy published(&monitor, &CalendarMonitor::calendarDetectionsChanged);
        monitor.scan();
        QVERIFY(!published.isEmpty() || published.wait(20000));
        QStringList found;
        for (const CalendarBotDetection& detection : monitor.calendarDetections())
            if (detection.calendarName == workTitle)
                found.append(detection.signatureId + u' ' + detection.eventIdentifier);
        QCOMPARE(found, QStringList { u"fireflies-cal sync@work.example"_s });
    }

private:
    // One launch of the application: its own store, defaults read from the file, monitor.
    struct Launch {
        explicit Launch(tst_CalendarMonitorEds& test)
            : defaults(test.defaultsPath())
            , store(EdsCalendarStore::Options { test.accessPath(), {}, 5000 })
            , monitor(std::make_unique<CalendarMonitor>(store, defaults, Clock::system()))
        { }
        JsonUserDefaults defaults;
        EdsCalendarStore store;
        std::unique_ptr<CalendarMonitor> monitor;
    };

    QList<CalendarBotDetection> mine(const QList<CalendarBotDetection>& all) const
    {
        QList<CalendarBotDetection> found;
        for (const CalendarBotDetection& detection : all) {
            if (detection.calendarName == m_title)
                found.append(detection);
        }
        return found;
    }
    QString accessPath() const { return m_folder.filePath(u"Veyra/calendar-access.json"_s); }
    QString defaultsPath() const { return m_folder.filePath(u"Veyra/defaults.json"_s); }

    QTemporaryDir m_folder;
    EdsFixture m_eds;
    QString m_title;
    QString m_calendarUid;
};

QTEST_GUILESS_MAIN(tst_CalendarMonitorEds)
#include "tst_CalendarMonitorEds.moc"
