#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "monitors/ProcessMonitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
RunningApplication application(qint32 pid, std::optional<QString> bundleIdentifier, std::optional<QString> name = {},
    std::optional<QString> path = {})
{
    return RunningApplication { pid, std::move(bundleIdentifier), std::move(name), std::move(path) };
}

// A monitor over fakes, with every callback call recorded.
struct Rig {
    FakeRunningApplications applications;
    FakeProcessTable processes;
    FakeClock clock;
    ProcessMonitor monitor { applications, processes, clock };
    QList<DetectedBot> detected;
    QList<DetectedBot> disappeared;

    Rig()
    {
        applications.setOwn(4242, u"com.orvane.VeyraApp"_s);
        monitor.onBotDetected = [this](const DetectedBot& bot) { detected.append(bot); };
        monitor.onBotDisappeared = [this](const DetectedBot& bot) { disappeared.append(bot); };
    }
    // Scans every `step` seconds, `count` times, the first at the current time.
    void scanRepeatedly(int count, double step = 3.0)
    {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                clock.advance(step);
            monitor.scan();
        }
    }
    QStringList signatureIds() const
    {
        QStringList ids;
        for (const auto& bot : monitor.detectedBots())
            ids.append(bot.signatureId);
        return ids;
    }
};
} // namespace

class tst_ProcessMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void graceAfterTheLastSighting_data()
    {
        QTest::addColumn<int>("sightings");
        QTest::addColumn<double>("absentFor");
        QTest::addColumn<bool>("stillListed");
        QTest::newRow("a bot seen once is held 8.6 s after its last sighting") << 1 << 8.6 << true;
        QTest::newRow("a bot seen once is dropped 9 s after its last sighting") << 1 << 9.0 << false;
        // The timer's scan at 9 s may run a little early: it still ends the grace.
        QTest::newRow("a bot seen once is dropped by a scan 10 ms before 9 s") << 1 << 8.99 << false;
        QTest::newRow("a bot seen once is dropped by a scan 250 ms before 9 s") << 1 << 8.75 << false;
        QTest::newRow("a bot seen twice is dropped 9 s after its last sighting") << 2 << 9.0 << false;
        QTest::newRow("a bot seen three times is held 14.6 s after its last sighting") << 3 << 14.6 << true;
        QTest::newRow("a bot seen three times is dropped 15 s after its last sighting") << 3 << 15.0 << false;
        QTest::newRow("a bot seen three times is dropped by a scan 10 ms before 15 s") << 3 << 14.99 << false;
        QTest::newRow("a bot seen five times is dropped 15 s after its last sighting") << 5 << 15.0 << false;
    }
    void graceAfterTheLastSighting()
    {
        QFETCH(int, sightings);
        QFETCH(double, absentFor);
        QFETCH(bool, stillListed);
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.scanRepeatedly(sightings);
        const DetectedBot published = rig.monitor.detectedBots().value(0);
        rig.processes.removeProcess(812);
        // Scans inside the grace change nothing; the last one decides.
        rig.clock.advance(3.0);
        rig.monitor.scan();
        rig.clock.advance(absentFor - 3.0);
        rig.monitor.scan();

        QCOMPARE(rig.detected.size(), 1);
        if (stillListed) {
            QCOMPARE(rig.monitor.detectedBots().size(), 1);
            const DetectedBot& held = rig.monitor.detectedBots().first();
            QCOMPARE(held.processIdentifier, 812);
            QCOMPARE(held.detectedAt, published.detectedAt);
            QVERIFY(rig.disappeared.isEmpty());
        } else {
            QVERIFY(rig.monitor.detectedBots().isEmpty());
            QCOMPARE(rig.disappeared.size(), 1);
            QCOMPARE(rig.disappeared.first().id, u"otter-812"_s);
            QVERIFY(!rig.monitor.lastSeenTimes().contains(u"otter"_s));
            QVERIFY(!rig.monitor.seenCounts().contains(u"otter"_s));
            rig.clock.advance(3.0);
            rig.monitor.scan();
            QCOMPARE(rig.disappeared.size(), 1);
        }
    }

    void aBurstOfScansConfirmsABotWithinSeconds()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.scanRepeatedly(3, 0.2);
        rig.processes.removeProcess(812);
        rig.clock.advance(14.0);
        rig.monitor.scan();
        QCOMPARE(rig.signatureIds(), QStringList { u"otter"_s });
    }

    void aBotBackWithinItsGraceGoesOnCounting()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.scanRepeatedly(2);
        rig.processes.removeProcess(812);
        rig.clock.advance(3.0);
        rig.monitor.scan();
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.clock.advance(3.0);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.seenCounts().value(u"otter"_s), 3);
        rig.processes.removeProcess(812);
        rig.clock.advance(12.0);
        rig.monitor.scan();
        QCOMPARE(rig.signatureIds(), QStringList { u"otter"_s });
        QCOMPARE(rig.detected.size(), 1);
    }

    void aDroppedBotStartsCountingAfresh()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.scanRepeatedly(3);
        rig.processes.removeProcess(812);
        rig.clock.advance(15.0);
        rig.monitor.scan();
        QVERIFY(rig.monitor.detectedBots().isEmpty());
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.clock.advance(3.0);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.seenCounts().value(u"otter"_s), 1);
        QCOMPARE(rig.detected.size(), 2);
        rig.processes.removeProcess(812);
        rig.clock.advance(9.0);
        rig.monitor.scan();
        QVERIFY(rig.monitor.detectedBots().isEmpty());
        QCOMPARE(rig.disappeared.size(), 2);
    }

    void graceIgnoresTheWallClockBeingSet()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.monitor.scan();
        rig.processes.removeProcess(812);
        rig.clock.advance(3.0);
        rig.clock.setWallClock(rig.clock.now().addingSeconds(3600.0));
        rig.monitor.scan();
        QCOMPARE(rig.signatureIds(), QStringList { u"otter"_s });
    }

    void aRescanDropsAndReportsEveryBotItDoesNotFind()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.processes.addProcess(900, u"/opt/granola/granola"_s);
        rig.scanRepeatedly(3);
        rig.processes.removeProcess(812);
        rig.monitor.forgetSightings();
        rig.clock.advance(1.0);
        rig.monitor.scan();
        QCOMPARE(rig.signatureIds(), QStringList { u"granola"_s });
        QCOMPARE(rig.disappeared.size(), 1);
        QCOMPARE(rig.disappeared.first().signatureId, u"otter"_s);
        QCOMPARE(rig.monitor.seenCounts().value(u"granola"_s), 1);
        QCOMPARE(rig.detected.size(), 2);
    }

    void callbacksRunBeforeTheNewListIsPublished()
    {
        Rig rig;
        QSignalSpy published(&rig.monitor, &ProcessMonitor::detectedBotsChanged);
        QList<qsizetype> listSizesSeenByCallbacks;
        QList<qsizetype> publicationsSeenByCallbacks;
        rig.monitor.onBotDetected = [&](const DetectedBot&) {
            listSizesSeenByCallbacks.append(rig.monitor.detectedBots().size());
            publicationsSeenByCallbacks.append(published.size());
        };
        rig.monitor.onBotDisappeared = rig.monitor.onBotDetected;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.monitor.scan();
        rig.processes.removeProcess(812);
        rig.clock.advance(9.0);
        rig.monitor.scan();
        QCOMPARE(listSizesSeenByCallbacks, (QList<qsizetype> { 0, 1 }));
        QCOMPARE(publicationsSeenByCallbacks, (QList<qsizetype> { 0, 1 }));
        QCOMPARE(published.size(), 2);
    }

    void newBotsAreAnnouncedInListOrderAndDeparturesAfterThem()
    {
        Rig rig;
        QStringList calls;
        rig.monitor.onBotDetected = [&](const DetectedBot& bot) { calls.append(u"+"_s + bot.id); };
        rig.monitor.onBotDisappeared = [&](const DetectedBot& bot) { calls.append(u"-"_s + bot.id); };
        rig.processes.addProcess(10, u"/opt/rev/rev"_s); // 80
        rig.processes.addProcess(11, u"/opt/otter/otter"_s); // 95
        rig.monitor.scan();
        rig.processes.removeProcess(10);
        rig.processes.removeProcess(11);
        rig.processes.addProcess(12, u"/opt/granola/granola"_s);
        rig.clock.advance(9.0);
        rig.monitor.scan();
        QCOMPARE(calls, (QStringList { u"+otter-11"_s, u"+rev-10"_s, u"+granola-12"_s, u"-otter-11"_s, u"-rev-10"_s }));
    }

    void everyScanAssignsTheListAndTheScanTime()
    {
        Rig rig;
        QSignalSpy list(&rig.monitor, &ProcessMonitor::detectedBotsChanged);
        QSignalSpy date(&rig.monitor, &ProcessMonitor::lastScanDateChanged);
        QVERIFY(!rig.monitor.lastScanDate());
        rig.monitor.scan();
        rig.clock.advance(3.0);
        rig.monitor.scan();
        QCOMPARE(list.size(), 2);
        QCOMPARE(date.size(), 2);
        QVERIFY(rig.monitor.detectedBots().isEmpty());
        QCOMPARE(rig.monitor.lastScanDate(), std::optional(rig.clock.now()));
    }

    void aScanStartedInsideAScanDoesNothing()
    {
        Rig rig;
        QSignalSpy list(&rig.monitor, &ProcessMonitor::detectedBotsChanged);
        int callbacks = 0;
        rig.monitor.onBotDetected = [&](const DetectedBot&) {
            ++callbacks;
            QVERIFY(rig.monitor.isScanning());
            rig.monitor.scan();
        };
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.monitor.scan();
        QCOMPARE(callbacks, 1);
        QCOMPARE(list.size(), 1);
        QVERIFY(!rig.monitor.isScanning());
    }

    void aRestartUnderANewProcessIdIsAnnouncedAgain()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.monitor.scan();
        rig.processes.removeProcess(812);
        rig.processes.addProcess(977, u"/opt/otter/otter"_s);
        rig.clock.advance(3.0);
        rig.monitor.scan();
        QCOMPARE(rig.detected.size(), 2);
        QCOMPARE(rig.detected.last().id, u"otter-977"_s);
        QVERIFY(rig.disappeared.isEmpty());
        QVERIFY(rig.monitor.knownDetections().contains(u"otter-812"_s));
        QCOMPARE(rig.monitor.detectedBots().first().processIdentifier, 977);
    }

    void startStopStartAnnouncesARunningBotOnce()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.monitor.startMonitoring();
        rig.monitor.stopMonitoring();
        rig.clock.advance(1.0);
        rig.monitor.startMonitoring();
        QCOMPARE(rig.detected.size(), 1);
        rig.monitor.stopMonitoring();
    }

    void stopLeavesTheFindingsAsTheyAre()
    {
        Rig rig;
        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.monitor.startMonitoring();
        QVERIFY(rig.monitor.pollTimer());
        const auto bots = rig.monitor.detectedBots();
        const auto date = rig.monitor.lastScanDate();
        const auto known = rig.monitor.knownDetections();
        const auto counts = rig.monitor.seenCounts();
        QSignalSpy list(&rig.monitor, &ProcessMonitor::detectedBotsChanged);
        QSignalSpy monitoring(&rig.monitor, &ProcessMonitor::isMonitoringChanged);
        rig.monitor.stopMonitoring();
        QVERIFY(!rig.monitor.isMonitoring());
        QCOMPARE(monitoring.size(), 1);
        QVERIFY(!rig.monitor.pollTimer());
        QCOMPARE(rig.monitor.detectedBots(), bots);
        QCOMPARE(rig.monitor.lastScanDate(), date);
        QCOMPARE(rig.monitor.knownDetections(), known);
        QCOMPARE(rig.monitor.seenCounts(), counts);
        // Notices no longer lead to scans.
        rig.applications.emitLaunch(application(5, {}));
        QCoreApplication::processEvents();
        QCOMPARE(list.size(), 0);
    }

    void startScansAtOnceThenOnTimerAndNotices()
    {
        Rig rig;
        QSignalSpy date(&rig.monitor, &ProcessMonitor::lastScanDateChanged);
        QSignalSpy monitoring(&rig.monitor, &ProcessMonitor::isMonitoringChanged);
        rig.monitor.startMonitoring();
        QVERIFY(rig.monitor.isMonitoring());
        QCOMPARE(date.size(), 1);
        QCOMPARE(rig.monitor.pollTimer()->interval(), 3000);
        QVERIFY(rig.monitor.pollTimer()->isActive());
        rig.monitor.startMonitoring();
        QCOMPARE(monitoring.size(), 1);
        QCOMPARE(date.size(), 1);
        // Each notice gets a complete scan of its own, in a later turn of the event loop.
        rig.applications.emitLaunch(application(5, {}));
        rig.applications.emitTermination(application(5, {}));
        rig.applications.emitLaunch(application(6, {}));
        QCOMPARE(date.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(date.size(), 4);
        rig.monitor.stopMonitoring();
    }

    void aPendingScanDiesWithTheMonitor()
    {
        FakeRunningApplications applications;
        FakeProcessTable processes;
        FakeClock clock;
        {
            ProcessMonitor monitor(applications, processes, clock);
            monitor.startMonitoring();
            QCOMPARE(applications.listings(), 1);
            applications.emitLaunch(application(5, {}));
        }
        // The scan the launch queued is dropped with its monitor, and the monitor's notices are gone with it.
        QCoreApplication::processEvents();
        QCOMPARE(applications.listings(), 1);
        applications.emitLaunch(application(6, {}));
        QCoreApplication::processEvents();
        QCOMPARE(applications.listings(), 1);
    }

    void oneRecordPerApplication_data()
    {
        QTest::addColumn<RunningApplication>("app");
        QTest::addColumn<QString>("processPath"); // the same pid in the process list
        QTest::addColumn<QString>("signatureId");
        QTest::addColumn<DetectionMethod>("method");
        QTest::addColumn<qint64>("confidence");
        QTest::addColumn<QString>("matchedValue");
        QTest::newRow("a matching bundle identifier wins over a name and a path that match too")
            << application(30, u"com.aisense.otter"_s, u"Granola"_s, u"/Applications/Fathom.app/fathom"_s)
            << u"/opt/fathom/fathom"_s << u"otter"_s << DetectionMethod::bundleIdentifier << qint64(100)
            << u"com.aisense.otter"_s;
        QTest::newRow("a name match keeps the name as reported and stops the process pass for that pid")
            << application(30, {}, u"Otter Desktop"_s, u"/opt/x/x"_s) << u"/opt/granola/granola"_s << u"otter"_s
            << DetectionMethod::processName << qint64(90) << u"Otter Desktop"_s;
        QTest::newRow("a path match comes last")
            << application(30, u"org.example.Unrelated"_s, u"Helper"_s, u"/opt/Fathom.app/bin/run"_s) << QString()
            << u"fathom"_s << DetectionMethod::processPath << qint64(95) << u"/opt/Fathom.app/bin/run"_s;
        QTest::newRow("an unmatched application is matched by its executable's file name in the process pass")
            << application(30, u"org.example.Unrelated"_s, u"Helper"_s, u"/opt/x/x"_s) << u"/opt/granola/granola"_s
            << u"granola"_s << DetectionMethod::processName << qint64(95) << u"granola"_s;
    }
    void oneRecordPerApplication()
    {
        QFETCH(RunningApplication, app);
        QFETCH(QString, processPath);
        QFETCH(QString, signatureId);
        QFETCH(DetectionMethod, method);
        QFETCH(qint64, confidence);
        QFETCH(QString, matchedValue);
        Rig rig;
        rig.applications.addApplication(app);
        if (!processPath.isEmpty())
            rig.processes.addProcess(app.processIdentifier, processPath);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.detectedBots().size(), 1);
        const DetectedBot& bot = rig.monitor.detectedBots().first();
        QCOMPARE(bot.id, signatureId + u"-30"_s);
        QCOMPARE(bot.signatureId, signatureId);
        QCOMPARE(bot.method, method);
        QCOMPARE(bot.confidence, confidence);
        QCOMPARE(bot.matchedValue, matchedValue);
        QCOMPARE(bot.processIdentifier, 30);
        QCOMPARE(bot.detectedAt, rig.clock.now());
    }

    void twoProcessesOfOneSignatureGiveOneDetection_data()
    {
        QTest::addColumn<QString>("firstPath");
        QTest::addColumn<QString>("secondPath");
        QTest::addColumn<qint32>("expectedPid");
        QTest::addColumn<qint64>("expectedConfidence");
        QTest::newRow("the higher confidence wins even when found later")
            << u"/opt/x/otter-helper"_s << u"/opt/x/otter"_s << 21 << qint64(95);
        QTest::newRow("on equal confidence the first found stays")
            << u"/opt/a/otter"_s << u"/opt/b/otter"_s << 20 << qint64(95);
    }
    void twoProcessesOfOneSignatureGiveOneDetection()
    {
        QFETCH(QString, firstPath);
        QFETCH(QString, secondPath);
        QFETCH(qint32, expectedPid);
        QFETCH(qint64, expectedConfidence);
        Rig rig;
        rig.processes.addProcess(20, firstPath);
        rig.processes.addProcess(21, secondPath);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.detectedBots().size(), 1);
        QCOMPARE(rig.monitor.detectedBots().first().processIdentifier, expectedPid);
        QCOMPARE(rig.monitor.detectedBots().first().confidence, expectedConfidence);
        QCOMPARE(rig.detected.size(), 1);
    }

    void anApplicationWinsOverAProcessOfEqualConfidence()
    {
        Rig rig;
        rig.applications.addApplication(application(50, {}, u"Otter"_s));
        rig.processes.addProcess(20, u"/opt/otter/otter"_s);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.detectedBots().size(), 1);
        QCOMPARE(rig.monitor.detectedBots().first().processIdentifier, 50);
    }

    void theListIsSortedByConfidence()
    {
        Rig rig;
        rig.processes.addProcess(10, u"/opt/rev/rev"_s); // 80
        rig.processes.addProcess(11, u"/opt/a/fireflies"_s); // 90
        rig.processes.addProcess(12, u"/opt/grain/grain"_s); // 85
        rig.applications.addApplication(application(13, u"com.granola.app"_s)); // 100
        rig.processes.addProcess(14, u"/opt/otter/otter"_s); // 95
        rig.monitor.scan();
        QList<qint64> confidences;
        for (const auto& bot : rig.monitor.detectedBots())
            confidences.append(bot.confidence);
        QCOMPARE(confidences, (QList<qint64> { 100, 95, 90, 85, 80 }));
    }

    void theProgramItselfIsSkipped_data()
    {
        QTest::addColumn<std::optional<QString>>("ownBundleIdentifier");
        QTest::addColumn<RunningApplication>("app");
        QTest::addColumn<bool>("reported");
        QTest::newRow("its own process id, whatever it is called")
            << std::optional(u"com.orvane.VeyraApp"_s) << application(4242, {}, u"Otter"_s) << false;
        QTest::newRow("its own identifier in other letter case under another process id")
            << std::optional(u"com.orvane.VeyraApp"_s) << application(77, u"COM.ORVANE.VEYRAAPP"_s, u"Otter"_s)
            << false;
        QTest::newRow("not an application without an identifier while the program has one")
            << std::optional(u"com.orvane.VeyraApp"_s) << application(77, {}, u"Otter"_s) << true;
        QTest::newRow("not an application without an identifier while the program has none either")
            << std::optional<QString>() << application(77, {}, u"Otter"_s) << true;
    }
    void theProgramItselfIsSkipped()
    {
        QFETCH(std::optional<QString>, ownBundleIdentifier);
        QFETCH(RunningApplication, app);
        QFETCH(bool, reported);
        Rig rig;
        rig.applications.setOwn(4242, ownBundleIdentifier);
        rig.applications.addApplication(app);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.detectedBots().size(), reported ? 1 : 0);
    }

    void processesThatGiveNoRecord_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<std::optional<QString>>("path");
        QTest::newRow("the excluded path") << 30 << std::optional(u"/usr/bin/rev"_s);
        QTest::newRow("the excluded path in capitals") << 30 << std::optional(u"/USR/BIN/REV"_s);
        QTest::newRow("a path that cannot be read") << 30 << std::optional<QString>();
        QTest::newRow("an empty path") << 30 << std::optional(QString());
        QTest::newRow("process id zero") << 0 << std::optional(u"/opt/otter/otter"_s);
        QTest::newRow("a negative process id") << -5 << std::optional(u"/opt/otter/otter"_s);
        QTest::newRow("a name only bounded on one side by a letter") << 30 << std::optional(u"/opt/x/otterly"_s);
        QTest::newRow("a newline inside the name") << 30 << std::optional(u"/opt/x/ot\nter"_s);
        QTest::newRow("a name of 4,096 letters") << 30 << std::optional(QString(u"/opt/"_s + QString(4096, u'o')));
    }
    void processesThatGiveNoRecord()
    {
        QFETCH(qint32, pid);
        QFETCH(std::optional<QString>, path);
        Rig rig;
        rig.processes.addProcess(pid, path);
        rig.monitor.scan();
        QVERIFY(rig.monitor.detectedBots().isEmpty());
        QVERIFY(rig.detected.isEmpty());
    }

    // A listing may still hold a process that ended since the one before: a bot that ended is no finding, however
    // it would match, and a running one of the same listing still is.
    void aListedProcessThatHasEndedGivesNoRecord_data()
    {
        QTest::addColumn<std::optional<QString>>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("matched by its path") << std::optional(u"/opt/otter/otter"_s) << QString();
        QTest::newRow("matched by its file name") << std::optional(u"/opt/x/otter"_s) << QString();
        QTest::newRow("matched by the kernel's name, its path unreadable") << std::optional<QString>() << u"otter"_s;
    }
    void aListedProcessThatHasEndedGivesNoRecord()
    {
        QFETCH(std::optional<QString>, path);
        QFETCH(QString, name);
        Rig rig;
        rig.processes.addProcess(30, path);
        if (!name.isEmpty())
            rig.processes.setProcessName(30, name);
        rig.processes.setEnded(30);
        rig.monitor.scan();
        QVERIFY(rig.monitor.detectedBots().isEmpty());
        QVERIFY(rig.detected.isEmpty());
        rig.processes.addProcess(31, path);
        if (!name.isEmpty())
            rig.processes.setProcessName(31, name);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.detectedBots().size(), 1);
        QCOMPARE(rig.monitor.detectedBots().constFirst().processIdentifier, 31);
    }

    void oddButMatchingNamesAreReportedAsTheyAre_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("matchedValue");
        QTest::newRow("a newline after the name") << u"/opt/x/otter\n"_s << u"otter\n"_s;
        QTest::newRow("invalid UTF-8 replaced next to the name") << u"/opt/x/otter\uFFFD"_s << u"otter\uFFFD"_s;
        QTest::newRow("a name of 4,096 characters holding the bounded name")
            << QString(u"/opt/x/otter "_s + QString(4083, u'x')) << QString(u"otter "_s + QString(4083, u'x'));
    }
    void oddButMatchingNamesAreReportedAsTheyAre()
    {
        QFETCH(QString, path);
        QFETCH(QString, matchedValue);
        Rig rig;
        rig.processes.addProcess(30, path);
        rig.monitor.scan();
        QCOMPARE(rig.monitor.detectedBots().size(), 1);
        QCOMPARE(rig.monitor.detectedBots().first().matchedValue, matchedValue);
        QCOMPARE(rig.monitor.detectedBots().first().confidence, 90);
    }

    void aProcessIdReusedByAnotherBotBetweenScans()
    {
        Rig rig;
        rig.processes.addProcess(30, u"/opt/otter/otter"_s);
        rig.monitor.scan();
        rig.processes.addProcess(30, u"/opt/granola/granola"_s);
        rig.clock.advance(3.0);
        rig.monitor.scan();
        QStringList ids = rig.signatureIds();
        ids.sort();
        QCOMPARE(ids, (QStringList { u"granola"_s, u"otter"_s }));
        QCOMPARE(rig.detected.size(), 2);
        rig.clock.advance(9.0);
        rig.monitor.scan();
        QCOMPARE(rig.signatureIds(), QStringList { u"granola"_s });
        QCOMPARE(rig.disappeared.size(), 1);
        QCOMPARE(rig.disappeared.first().id, u"otter-30"_s);
    }

    // The process pass of a monitor that has scanned before finds what a new monitor's finds, scan after scan, while
    // processes share programs, replace them and come and go.
    void everyPassFindsWhatAFirstPassFinds()
    {
        Rig rig;
        const auto pass = [&](ProcessMonitor& monitor) {
            QList<DetectedBot> found;
            monitor.scanBSDProcesses(found);
            QStringList records;
            for (const DetectedBot& bot : std::as_const(found))
                records.append(bot.id + u' ' + bot.matchedValue);
            return records;
        };
        // The long-lived monitor's pass, after checking it against a new monitor's over the same table.
        const auto round = [&] {
            ProcessMonitor first(rig.applications, rig.processes, rig.clock);
            const QStringList expected = pass(first);
            const QStringList found = pass(rig.monitor);
            return found == expected ? found : QStringList { u"differs: "_s + found.join(u", "_s) };
        };
        const QString sleep = u"/usr/bin/sleep"_s;
        for (qint32 pid = 30; pid < 40; ++pid)
            rig.processes.addProcess(pid, sleep);
        rig.processes.addProcess(40, u"/usr/bin/rev"_s);
        rig.processes.addProcess(41, std::nullopt);
        rig.processes.setProcessName(41, u"bash"_s);
        QCOMPARE(round(), QStringList());
        QCOMPARE(round(), QStringList());

        // One of them replaces its program; a process whose path cannot be read starts, another changes its name.
        rig.processes.addProcess(31, u"/opt/otter/otter"_s);
        rig.processes.addProcess(42, std::nullopt);
        rig.processes.setProcessName(42, u"otter"_s);
        rig.processes.setProcessName(41, u"fireflies"_s);
        QCOMPARE(round(), (QStringList { u"otter-31 otter"_s, u"fireflies-41 fireflies"_s, u"otter-42 otter"_s }));

        // The same file name in a bot's folder, and a bot's path that a later process runs too.
        rig.processes.addProcess(43, u"/opt/otter.app/sleep"_s);
        rig.processes.addProcess(44, u"/opt/otter/otter"_s);
        rig.processes.removeProcess(31);
        QCOMPARE(round(),
            (QStringList { u"fireflies-41 fireflies"_s, u"otter-42 otter"_s, u"otter-43 /opt/otter.app/sleep"_s,
                u"otter-44 otter"_s }));
        rig.processes.addProcess(31, sleep);
        rig.processes.removeProcess(42);
        rig.processes.setProcessName(41, u"bash"_s);
        QCOMPARE(round(), (QStringList { u"otter-43 /opt/otter.app/sleep"_s, u"otter-44 otter"_s }));
    }

    void anUnreadableProcessListStillPublishesTheApplications()
    {
        Rig rig;
        rig.applications.addApplication(application(30, u"com.granola.app"_s));
        rig.processes.addProcess(31, u"/opt/otter/otter"_s);
        rig.processes.setReadable(false);
        rig.monitor.scan();
        QCOMPARE(rig.signatureIds(), QStringList { u"granola"_s });
        QVERIFY(rig.monitor.lastScanDate());
    }

    void applicationsWithoutAnythingToMatchGiveNothing()
    {
        Rig rig;
        rig.applications.addApplication(application(30, {}));
        rig.applications.addApplication(application(31, QString(), QString(), QString()));
        rig.monitor.scan();
        QVERIFY(rig.monitor.detectedBots().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_ProcessMonitor)
#include "tst_ProcessMonitor.moc"
