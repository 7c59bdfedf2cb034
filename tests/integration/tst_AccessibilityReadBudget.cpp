#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "logging/VeyraLog.h"
#include "monitors/participant/MeetingParticipantMonitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

// A window that answers every call, but slowly, beside a well-behaved one: the reader stops waiting for the
// slow one after its share of the scan, which then counts it unreadable and says so once, and the other
// window's findings are those it has alone.
class tst_AccessibilityReadBudget : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityRig::TestProgram> m_quick;
    std::unique_ptr<AccessibilityRig::TestProgram> m_slow;
    FakeWorkspace m_workspace;
    FakeSystemLog m_log;

    qsizetype loggedLines(const QString& part) const
    {
        return m_log.messages(SystemLog::Type::defaultType, u"participant"_s).filter(part).size();
    }

    static bool scanOnReaderThread(MeetingParticipantMonitor& monitor)
    {
        QSignalSpy done(&monitor, &MeetingParticipantMonitor::lastScanDateChanged);
        monitor.scan();
        return done.wait(60000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        VeyraLog::setSystemLog(&m_log);
        m_quick = AccessibilityRig::startFixtureApp(
            u"app_meeting_window"_s, { u"--elements"_s, u"300"_s, u"--participant"_s, u"Fathom Notetaker"_s });
        QVERIFY(m_quick);
        // About 1,200 calls of 25 ms each: half a minute, where a scan waits for it at most 1.5 s.
        m_slow = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s,
            { u"--elements"_s, u"300"_s, u"--participant"_s, u"Otter.ai"_s, u"--answer-delay-ms"_s, u"25"_s }, 60000);
        QVERIFY(m_slow);
    }

    void cleanupTestCase()
    {
        VeyraLog::setSystemLog(nullptr);
        m_slow.reset();
        m_quick.reset();
    }

    void aSlowWindowIsCutAtItsShareAndTheOtherIsReadAsAlone()
    {
        FakeClock clock;
        // The quick window alone, as the reference.
        FakeRunningApplications quickOnly;
        quickOnly.addApplication({ qint32(m_quick->pid()), u"us.zoom.xos"_s, u"zoom.us"_s, std::nullopt });
        AtspiAccessibilityApi alone;
        alone.readOnOwnThread();
        MeetingParticipantMonitor aloneMonitor(alone, quickOnly, m_workspace, clock);
        QVERIFY(scanOnReaderThread(aloneMonitor));
        QCOMPARE(aloneMonitor.participantBotDetections().size(), 1);

        FakeRunningApplications both;
        both.addApplication({ qint32(m_slow->pid()), u"us.zoom.xos"_s, u"zoom.us"_s, std::nullopt });
        both.addApplication({ qint32(m_quick->pid()), u"us.zoom.xos"_s, u"zoom.us"_s, std::nullopt });
        AtspiAccessibilityApi accessibility;
        accessibility.readOnOwnThread();
        MeetingParticipantMonitor monitor(accessibility, both, m_workspace, clock);
        m_log.clear();
        for (int scan = 0; scan < 2; ++scan) {
            clock.advance(5);
            QVERIFY(scanOnReaderThread(monitor));
            // The slow window is unreadable, not empty: the quick one's bot is found as when it is alone.
            QCOMPARE(monitor.platformWindowsAccessible().value(u"Zoom"_s), false);
            QStringList bots;
            for (const ParticipantBotDetection& bot : monitor.participantBotDetections())
                bots.append(bot.id + u'|' + bot.windowTitle);
            QCOMPARE(bots, QStringList { u"Zoom-fathom notetaker|Zoom Meeting"_s });
        }
        // Said once while it lasts; it answers, so it is never taken for frozen.
        QCOMPARE(loggedLines(u"took longer than 1500 ms in this scan"_s), 1);
        QCOMPARE(loggedLines(u"did not answer in time"_s), 0);
    }
};

QTEST_GUILESS_MAIN(tst_AccessibilityReadBudget)
#include "tst_AccessibilityReadBudget.moc"
