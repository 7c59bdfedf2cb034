#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "logging/VeyraLog.h"
#include "monitors/participant/MeetingParticipantMonitor.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

// The participant monitor over a reader that reads on a thread of its own: the same findings as a reader on
// the caller's thread, and the caller's thread keeps serving its events while an application does not answer.
class tst_AccessibilityReaderThread : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityRig::TestProgram> m_window;
    FakeRunningApplications m_running;
    FakeWorkspace m_workspace;
    FakeSystemLog m_log;

    qsizetype loggedLines(const QString& part) const
    {
        QStringList lines = m_log.messages(SystemLog::Type::defaultType, u"participant"_s);
        lines += m_log.messages(SystemLog::Type::info, u"participant"_s);
        return lines.filter(part).size();
    }

    struct Findings {
        QStringList bots;
        QStringList banners;
        std::optional<QString> activePlatform;
        QMap<QString, bool> accessible;
        qint64 elementCount = 0;
    };

    static Findings findingsOf(const MeetingParticipantMonitor& monitor)
    {
        Findings findings;
        for (const ParticipantBotDetection& bot : monitor.participantBotDetections())
            findings.bots.append(bot.id + u'|' + bot.matchedParticipantName + u'|' + bot.windowTitle);
        for (const RecordingIndicatorDetection& banner : monitor.recordingIndicators())
            findings.banners.append(banner.id + u'|' + banner.indicatorText);
        findings.activePlatform = monitor.activeMeetingPlatform();
        findings.accessible = monitor.platformWindowsAccessible();
        findings.elementCount = monitor.elementCount();
        return findings;
    }

    // One scan over a reader on its own thread; the monitor's findings once it has published them.
    static bool scanOnReaderThread(MeetingParticipantMonitor& monitor, int timeoutMs = 20000)
    {
        QSignalSpy done(&monitor, &MeetingParticipantMonitor::lastScanDateChanged);
        monitor.scan();
        return done.wait(timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        VeyraLog::setSystemLog(&m_log);
        m_window = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s,
            { u"--elements"_s, u"600"_s, u"--participant"_s, u"Fathom Notetaker"_s, u"--banner"_s,
                u"Recording in progress"_s });
        QVERIFY(m_window);
        m_running.addApplication({ qint32(m_window->pid()), u"us.zoom.xos"_s, u"zoom.us"_s, std::nullopt });
    }

    void cleanupTestCase()
    {
        VeyraLog::setSystemLog(nullptr);
        m_window.reset();
    }

    void scansOnTheReaderThreadFindWhatScansOnTheCallersThreadFind_data()
    {
        QTest::addColumn<bool>("listedApart");
        QTest::newRow("applications listed on the caller's thread") << false;
        QTest::newRow("applications listed on a thread of their own") << true;
    }
    void scansOnTheReaderThreadFindWhatScansOnTheCallersThreadFind()
    {
        QFETCH(bool, listedApart);
        FakeClock clock;
        AtspiAccessibilityApi here;
        MeetingParticipantMonitor hereMonitor(here, m_running, m_workspace, clock);
        AtspiAccessibilityApi apart;
        apart.readOnOwnThread();
        QVERIFY(apart.readerContext());
        // The applications as the program has them: listed on a thread of their own, apart from the reader's.
        QThread lister;
        QObject listerContext;
        FakeRunningApplications running;
        running.addApplication(m_running.runningApplications().constFirst());
        if (listedApart) {
            listerContext.moveToThread(&lister);
            lister.start();
            running.setReaderContext(&listerContext);
        }
        const auto stopLister = qScopeGuard([&lister] {
            lister.quit();
            lister.wait();
        });
        MeetingParticipantMonitor apartMonitor(apart, running, m_workspace, clock);
        for (int scan = 0; scan < 3; ++scan) {
            hereMonitor.scan();
            QVERIFY(!hereMonitor.isScanning());
            QVERIFY(scanOnReaderThread(apartMonitor));
            QVERIFY(!apartMonitor.isScanning());
            QCOMPARE(running.lastListingThread(), listedApart ? &lister : QThread::currentThread());
            const Findings expected = findingsOf(hereMonitor);
            const Findings found = findingsOf(apartMonitor);
            QCOMPARE(expected.bots, QStringList { u"Zoom-fathom notetaker|Fathom Notetaker|Zoom Meeting"_s });
            QCOMPARE(found.bots, expected.bots);
            QCOMPARE(found.banners, expected.banners);
            QVERIFY(!found.banners.isEmpty());
            QCOMPARE(found.activePlatform, expected.activePlatform);
            QCOMPARE(found.accessible, expected.accessible);
            QCOMPARE(found.elementCount, expected.elementCount);
            clock.advance(5);
        }
    }

    void theCallersThreadServesItsEventsWhileAnApplicationDoesNotAnswer()
    {
        FakeClock clock;
        AtspiAccessibilityApi accessibility;
        accessibility.readOnOwnThread();
        MeetingParticipantMonitor monitor(accessibility, m_running, m_workspace, clock);
        QVERIFY(scanOnReaderThread(monitor));
        QCOMPARE(monitor.participantBotDetections().size(), 1);

        // Frozen, the application lets every call run into its timeout: the scan takes at least that long.
        m_log.clear();
        m_window->suspend();
        const auto resume = qScopeGuard([this] { m_window->resume(); });
        QSignalSpy done(&monitor, &MeetingParticipantMonitor::lastScanDateChanged);
        bool servedDuringTheScan = false;
        clock.advance(5);
        monitor.scan();
        QVERIFY(monitor.isScanning());
        QTimer::singleShot(0, this, [&] { servedDuringTheScan = done.isEmpty() && monitor.isScanning(); });
        QVERIFY(done.wait(30000));
        QVERIFY(servedDuringTheScan);
        // What could not be read holds the finding rather than dropping it.
        QCOMPARE(monitor.platformWindowsAccessible().value(u"Zoom"_s), false);
        QCOMPARE(monitor.participantBotDetections().size(), 1);

        // Frozen for another scan: nothing new to say. Said again once it answered a scan and froze again.
        clock.advance(5);
        QVERIFY(scanOnReaderThread(monitor, 30000));
        QCOMPARE(monitor.platformWindowsAccessible().value(u"Zoom"_s), false);
        QCOMPARE(loggedLines(u"did not answer in time"_s), 1);
        m_window->resume();
        clock.advance(5);
        QVERIFY(scanOnReaderThread(monitor, 30000));
        QCOMPARE(monitor.platformWindowsAccessible().value(u"Zoom"_s), true);
        QCOMPARE(loggedLines(u"did not answer in time"_s), 1);
        m_window->suspend();
        clock.advance(5);
        QVERIFY(scanOnReaderThread(monitor, 30000));
        QCOMPARE(loggedLines(u"did not answer in time"_s), 2);
    }

    void aMonitorGoneDuringAReadLeavesNothingBehind()
    {
        FakeClock clock;
        AtspiAccessibilityApi accessibility;
        accessibility.readOnOwnThread();
        {
            MeetingParticipantMonitor monitor(accessibility, m_running, m_workspace, clock);
            m_window->suspend();
            monitor.scan();
            QVERIFY(monitor.isScanning());
        } // waits for the read, whose findings are dropped with the monitor
        m_window->resume();
        MeetingParticipantMonitor next(accessibility, m_running, m_workspace, clock);
        QVERIFY(scanOnReaderThread(next));
        QCOMPARE(next.participantBotDetections().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_AccessibilityReaderThread)
#include "tst_AccessibilityReaderThread.moc"
