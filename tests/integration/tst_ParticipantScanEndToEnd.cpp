#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "monitors/participant/MeetingParticipantMonitor.h"

#include <QTest>

using namespace Qt::StringLiterals;

// A real Chromium shows the fixture meeting over HTTPS under the Google Meet host; the monitor reads it
// through the real accessibility bus.
class tst_ParticipantScanEndToEnd : public QObject {
    Q_OBJECT

    LoopbackPageServer m_server;
    std::unique_ptr<AccessibilityRig::TestProgram> m_chromium;

    // True once the page's participants and banner can be read through the accessibility bus.
    static bool pageIsReadable(AtspiAccessibilityApi& accessibility, qint64 pid)
    {
        accessibility.beginScan();
        const AXElement window = AccessibilityReading::findWindow(accessibility, qint32(pid), u"abc-defg-hij"_s);
        if (window.isNull())
            return false;
        const QStringList texts = AccessibilityReading::collectTexts(accessibility, window, 30, 5000).texts;
        return texts.contains(u"Fathom Notetaker"_s) && texts.contains(u"This call is being recorded"_s);
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        QVERIFY(m_server.startWithFile(QStringLiteral("meet.google.com"), QStringLiteral("/abc-defg-hij"),
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-e2e.html")));
        m_chromium = m_server.startChromium();
        QVERIFY(m_chromium);
        AtspiAccessibilityApi accessibility;
        QVERIFY2(QTest::qWaitFor([&] { return pageIsReadable(accessibility, m_chromium->pid()); }, 60000),
            "the meeting page never became readable");
    }

    void cleanupTestCase() { m_chromium.reset(); }

    void oneScanFindsTheBotAndTheBannerThenTheyGoAfterTheGrace()
    {
        AtspiAccessibilityApi accessibility;
        FakeRunningApplications running;
        running.addApplication({ qint32(m_chromium->pid()), u"com.google.Chrome"_s, u"Chromium"_s, std::nullopt });
        FakeWorkspace workspace;
        FakeClock clock;
        MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
        QVERIFY(monitor.hasAccessibilityPermission());
        QStringList goneBots;
        QStringList goneBanners;
        monitor.onBotDisappeared = [&](const ParticipantBotDetection& bot) { goneBots.append(bot.id); };
        monitor.onRecordingIndicatorDisappeared
            = [&](const RecordingIndicatorDetection& banner) { goneBanners.append(banner.id); };

        monitor.scan();
        QCOMPARE(monitor.activeMeetingPlatform(), std::optional(u"Google Meet"_s));
        QCOMPARE(monitor.platformWindowsAccessible().value(u"Google Meet"_s), true);
        QCOMPARE(monitor.participantBotDetections().size(), 1);
        const ParticipantBotDetection bot = monitor.participantBotDetections().first();
        QCOMPARE(bot.id, u"Google Meet-fathom notetaker"_s);
        QCOMPARE(bot.platformName, u"Google Meet"_s);
        QCOMPARE(bot.matchedParticipantName, u"Fathom Notetaker"_s);
        QCOMPARE(bot.botPatternMatched, u"fathom notetaker"_s);
        QCOMPARE(bot.botDisplayName, u"Fathom"_s);
        QCOMPARE(bot.category, BotCategory::transcription);
        QCOMPARE(bot.confidence, 95);
        QCOMPARE(bot.windowTitle, u"Meet - abc-defg-hij"_s);
        QCOMPARE(bot.detectedAt, clock.now());

        QCOMPARE(monitor.recordingIndicators().size(), 1);
        const RecordingIndicatorDetection banner = monitor.recordingIndicators().first();
        QCOMPARE(banner.id, u"Google Meet-this call is being recorded"_s);
        QCOMPARE(banner.platformName, u"Google Meet"_s);
        QCOMPARE(banner.indicatorText, u"This call is being recorded"_s);
        QCOMPARE(banner.indicatorType, IndicatorType::recording);
        QCOMPARE(banner.windowTitle, u"Meet - abc-defg-hij"_s);
        QCOMPARE(banner.detectedAt, clock.now());

        // The page closes with its browser; the findings stay through the grace of a bot seen once.
        const qint32 pid = qint32(m_chromium->pid());
        m_chromium->stop();
        running.removeApplication(pid);
        for (int t = 5; t <= 10; t += 5) {
            clock.advance(5);
            monitor.scan();
            QCOMPARE(monitor.participantBotDetections().size(), 1);
            QCOMPARE(monitor.recordingIndicators().size(), 1);
        }
        QVERIFY(goneBots.isEmpty());
        clock.advance(5);
        monitor.scan();
        QVERIFY(monitor.participantBotDetections().isEmpty());
        QVERIFY(monitor.recordingIndicators().isEmpty());
        QVERIFY(!monitor.activeMeetingPlatform());
        QCOMPARE(goneBots, QStringList { bot.id });
        QCOMPARE(goneBanners, QStringList { banner.id });
    }
};

QTEST_GUILESS_MAIN(tst_ParticipantScanEndToEnd)
#include "tst_ParticipantScanEndToEnd.moc"
