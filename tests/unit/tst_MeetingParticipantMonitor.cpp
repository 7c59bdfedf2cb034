#include "tst_MeetingParticipantMonitorScenario.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace {
QList<QTimer*> activeTimers(const QObject& owner)
{
    QList<QTimer*> timers;
    for (QTimer* timer : owner.findChildren<QTimer*>()) {
        if (timer->isActive())
            timers.append(timer);
    }
    return timers;
}
} // namespace

class tst_MeetingParticipantMonitor : public QObject {
    Q_OBJECT
    FakeSystemLog m_log;

private Q_SLOTS:
    void init()
    {
        m_log.clear();
        VeyraLog::setSystemLog(&m_log);
    }
    void cleanup() { VeyraLog::setSystemLog(nullptr); }

    // Lifecycle

    void aNewMonitorTakesItsPermissionFromTheTrustCheck()
    {
        FakeAccessibilityApi accessibility;
        accessibility.setTrusted(false);
        FakeRunningApplications running;
        FakeWorkspace workspace;
        FakeClock clock;
        MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
        QVERIFY(!monitor.hasAccessibilityPermission());
        QVERIFY(!monitor.isMonitoring());
        QVERIFY(!monitor.activeMeetingPlatform());
        QVERIFY(!monitor.lastScanDate());
        QVERIFY(monitor.participantBotDetections().isEmpty());
    }

    void startingWithoutTrustLogsAndStaysStopped()
    {
        MeetingScenario s;
        s.accessibility.setTrusted(false);
        s.monitor.startMonitoring();
        QCoreApplication::processEvents();
        QVERIFY(!s.monitor.isMonitoring());
        QVERIFY(activeTimers(s.monitor).isEmpty());
        QCOMPARE(s.accessibility.scanCount(), 0);
        QCOMPARE(m_log.messages(SystemLog::Type::info, u"participant"_s),
            QStringList { u"Cannot start participant monitoring: no Accessibility permission"_s });
    }

    void startingScansRightAfterReturningThenEveryFiveSeconds()
    {
        MeetingScenario s;
        s.monitor.startMonitoring();
        QVERIFY(s.monitor.isMonitoring());
        QCOMPARE(s.accessibility.scanCount(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(s.accessibility.scanCount(), 1);
        QCOMPARE(m_log.messages(SystemLog::Type::info, u"participant"_s),
            QStringList { u"Started participant list monitoring (poll interval: 5.0s)"_s });

        const auto timers = activeTimers(s.monitor);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.first()->interval(), 5000);
        QVERIFY(!timers.first()->isSingleShot());
        QMetaObject::invokeMethod(timers.first(), "timeout");
        QCoreApplication::processEvents();
        QCOMPARE(s.accessibility.scanCount(), 2);
    }

    void startingTwiceKeepsOneTimerWithoutAskingForTrustAgain()
    {
        MeetingScenario s;
        QSignalSpy permission(&s.monitor, &MeetingParticipantMonitor::hasAccessibilityPermissionChanged);
        s.monitor.startMonitoring();
        s.accessibility.setTrusted(false);
        s.monitor.startMonitoring();
        QCoreApplication::processEvents();
        QCOMPARE(activeTimers(s.monitor).size(), 1);
        QCOMPARE(permission.count(), 1);
        QVERIFY(s.monitor.hasAccessibilityPermission());
        QCOMPARE(s.accessibility.scanCount(), 1);
    }

    void stoppingKeepsTheListsAndCallsNoDisappearance()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        int disappeared = 0;
        s.monitor.onBotDisappeared = [&](const ParticipantBotDetection&) { ++disappeared; };
        s.monitor.startMonitoring();
        QCoreApplication::processEvents();
        QCOMPARE(s.monitor.activeMeetingPlatform(), std::optional(u"Zoom"_s));

        QSignalSpy platform(&s.monitor, &MeetingParticipantMonitor::activeMeetingPlatformChanged);
        s.monitor.stopMonitoring();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s.monitor.isMonitoring());
        QVERIFY(s.monitor.findChildren<QTimer*>().isEmpty());
        QCOMPARE(platform.count(), 1);
        QVERIFY(!s.monitor.activeMeetingPlatform());
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });
        QCOMPARE(disappeared, 0);
        QVERIFY(
            m_log.messages(SystemLog::Type::info, u"participant"_s).contains(u"Stopped participant list monitoring"_s));

        // A later scan carries on where the debounce stopped: nothing new to announce.
        int detected = 0;
        s.monitor.onBotDetected = [&](const ParticipantBotDetection&) { ++detected; };
        s.scanAfter(5);
        QCOMPARE(detected, 0);
    }

    void stoppingFromInsideAScanOfTheTimerIsSafe()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        s.monitor.onBotDetected = [&](const ParticipantBotDetection&) { s.monitor.stopMonitoring(); };
        s.monitor.startMonitoring();
        QMetaObject::invokeMethod(activeTimers(s.monitor).first(), "timeout");
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!s.monitor.isMonitoring());
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });
    }

    void aScanPendingWhenTheMonitorGoesAwayIsDropped()
    {
        FakeAccessibilityApi accessibility;
        FakeRunningApplications running;
        FakeWorkspace workspace;
        FakeClock clock;
        auto* monitor = new MeetingParticipantMonitor(accessibility, running, workspace, clock);
        monitor->startMonitoring();
        delete monitor;
        QCoreApplication::processEvents();
        QCOMPARE(accessibility.scanCount(), 0);
    }

    void aScanWithoutTrustTouchesNothing()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        s.monitor.scan();
        const auto lastScan = s.monitor.lastScanDate();
        QVERIFY(lastScan);

        // Revoked trust is noticed only by the next start; an unstarted monitor keeps scanning.
        s.accessibility.setTrusted(false);
        s.monitor.startMonitoring();
        s.scanAfter(5);
        QCOMPARE(s.monitor.lastScanDate(), lastScan);
        QCOMPARE(s.accessibility.scanCount(), 1);
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });
    }

    void theLastScanDateIsTheWallClockAtTheEndOfTheScan()
    {
        MeetingScenario s;
        s.scanAfter(5);
        QCOMPARE(s.monitor.lastScanDate(), std::optional(s.clock.now()));
    }

    void openingTheAccessibilitySettingsAsksTheWorkspace()
    {
        FakeWorkspace workspace;
        workspace.setResult(false);
        MeetingParticipantMonitor::openAccessibilitySettings(workspace);
        QCOMPARE(workspace.openedPanes(), QList { Workspace::SettingsPane::accessibility });
        QVERIFY(workspace.opened().isEmpty());
        MeetingScenario s;
        s.monitor.openAccessibilitySettings();
        QCOMPARE(s.workspace.openedPanes().size(), 1);
    }

    // What one scan finds

    void aParticipantBecomesARecordWithTheMatchAndTheWindow()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Dana Scully"_s, u"  Jane's Fathom Notetaker\n"_s });
        s.monitor.scan();
        QCOMPARE(s.monitor.participantBotDetections().size(), 1);
        const ParticipantBotDetection bot = s.monitor.participantBotDetections().first();
        QCOMPARE(bot.id, u"Zoom-jane's fathom notetaker"_s);
        QCOMPARE(bot.platformName, u"Zoom"_s);
        QCOMPARE(bot.matchedParticipantName, u"Jane's Fathom Notetaker"_s);
        QCOMPARE(bot.botPatternMatched, u"fathom notetaker"_s);
        QCOMPARE(bot.botDisplayName, u"Fathom"_s);
        QCOMPARE(bot.category, BotCategory::transcription);
        QCOMPARE(bot.confidence, 90);
        QCOMPARE(bot.windowTitle, u"Zoom Meeting"_s);
        QCOMPARE(bot.detectedAt, s.clock.now());
    }

    // What a text matches is kept from scan to scan: a text renamed between scans is matched anew, and one text
    // shown on two platforms in one scan has each platform's verdict.
    void aRenamedTextIsMatchedAnewAndEachPlatformHasItsOwnVerdict()
    {
        MeetingScenario s;
        auto zoom
            = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Dana Scully"_s, u"Gemini is taking notes"_s });
        s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, u"https://meet.google.com/abc-defg-hij"_s,
            { u"Gemini is taking notes"_s });
        s.monitor.scan();
        QCOMPARE(s.indicatorIds(), QStringList { u"Google Meet-gemini is taking notes"_s });
        QVERIFY(s.botIds().contains(u"Zoom-gemini is taking notes"_s));
        QVERIFY(s.botIds().contains(u"Google Meet-gemini is taking notes"_s));
        QVERIFY(!s.botIds().contains(u"Zoom-otter.ai"_s));

        zoom->children.first()->attributes.insert(u"AXValue"_s, u"Otter.ai"_s);
        s.scanAfter(5);
        QVERIFY(s.botIds().contains(u"Zoom-otter.ai"_s));
        QCOMPARE(s.indicatorIds(), QStringList { u"Google Meet-gemini is taking notes"_s });
    }

    void weakMatchesThatLookLikeInterfaceLabelsAreDropped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("confidence"); // 0: no detection
        QTest::newRow("a strong match with an interface prefix stays") << u"Add Fathom Notetaker"_s << qint64(90);
        QTest::newRow("a weak match with an interface prefix goes") << u"Invite Fathom Bot"_s << qint64(0);
        QTest::newRow("a weak match that is no interface text stays") << u"Copilot is active"_s << qint64(70);
        QTest::newRow("a weak match naming a profile goes") << u"Krisp Bot's profile"_s << qint64(0);
        QTest::newRow("an exact platform assistant stays") << u"AI Companion"_s << qint64(95);
    }
    void weakMatchesThatLookLikeInterfaceLabelsAreDropped()
    {
        QFETCH(QString, text);
        QFETCH(qint64, confidence);
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { text });
        s.monitor.scan();
        if (confidence == 0) {
            QVERIFY(s.monitor.participantBotDetections().isEmpty());
        } else {
            QCOMPARE(s.monitor.participantBotDetections().size(), 1);
            QCOMPARE(s.monitor.participantBotDetections().first().confidence, confidence);
        }
    }

    void bannerTexts_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("id"); // empty: no banner
        QTest::addColumn<IndicatorType>("type");
        QTest::newRow("cloud recording in Zoom")
            << u"Zoom"_s << u"Cloud Recording"_s << u"Zoom-cloud recording"_s << IndicatorType::cloudRecording;
        QTest::newRow("recording to the cloud wins over the shorter row 8")
            << u"Zoom"_s << u"Recording to the cloud"_s << u"Zoom-recording to the cloud"_s
            << IndicatorType::cloudRecording;
        QTest::newRow("recording to the computer falls to its own row")
            << u"Zoom"_s << u"Recording to this computer…"_s << u"Zoom-recording to this computer"_s
            << IndicatorType::recording;
        QTest::newRow("AI Companion in a Zoom window")
            << u"Zoom"_s << u"AI Companion"_s << u"Zoom-ai companion"_s << IndicatorType::aiCompanion;
        QTest::newRow("AI Companion in a Teams window is no banner")
            << u"Teams"_s << u"AI Companion"_s << QString() << IndicatorType::recording;
        QTest::newRow("a control label containing a phrase is no banner")
            << u"Zoom"_s << u"Turn on cloud recording"_s << QString() << IndicatorType::recording;
        QTest::newRow("recording in progress")
            << u"Zoom"_s << u"Recording in progress"_s << u"Zoom-recording in progress"_s << IndicatorType::recording;
        QTest::newRow("copilot in a Teams window")
            << u"Teams"_s << u"Copilot is active"_s << u"Teams-copilot"_s << IndicatorType::copilot;
        QTest::newRow("copilot in a Zoom window is no banner")
            << u"Zoom"_s << u"Copilot is active"_s << QString() << IndicatorType::recording;
        QTest::newRow("Gemini in Google Meet") << u"Google Meet"_s << u"Gemini is taking notes"_s
                                               << u"Google Meet-gemini is taking notes"_s << IndicatorType::gemini;
        QTest::newRow("a call being recorded in Google Meet")
            << u"Google Meet"_s << u"This call is being recorded"_s << u"Google Meet-this call is being recorded"_s
            << IndicatorType::recording;
        QTest::newRow("transcription started in a Zoom window falls to no row")
            << u"Zoom"_s << u"Transcription has started"_s << QString() << IndicatorType::recording;
        QTest::newRow("a phrase in another case and script around it")
            << u"Teams"_s << u"録画中: THIS MEETING IS BEING TRANSCRIBED"_s
            << u"Teams-this meeting is being transcribed"_s << IndicatorType::transcription;
    }
    void bannerTexts()
    {
        QFETCH(QString, platform);
        QFETCH(QString, text);
        QFETCH(QString, id);
        QFETCH(IndicatorType, type);
        MeetingScenario s;
        if (platform == u"Zoom"_s)
            s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { text });
        else if (platform == u"Teams"_s)
            s.nativeWindow(teamsPid, teamsBundle, u"Weekly sync | Meeting"_s, { u"Mute"_s, u"Leave"_s, text });
        else
            s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, meetURL, { text });
        s.monitor.scan();
        if (id.isEmpty()) {
            QVERIFY(s.monitor.recordingIndicators().isEmpty());
            return;
        }
        QCOMPARE(s.indicatorIds(), QStringList { id });
        const RecordingIndicatorDetection banner = s.monitor.recordingIndicators().first();
        QCOMPARE(banner.indicatorType, type);
        QCOMPARE(banner.platformName, platform);
        QCOMPARE(banner.indicatorText, text);
        QCOMPARE(banner.detectedAt, s.clock.now());
    }

    void bannersOfOneKindAreShownOnce()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s,
            { u"Cloud Recording"_s, u"Recording to the cloud"_s, u"Cloud Recording"_s, u"Recording in progress"_s });
        QStringList announced;
        s.monitor.onRecordingIndicatorDetected
            = [&](const RecordingIndicatorDetection& banner) { announced.append(banner.id); };
        s.monitor.scan();
        QCOMPARE(s.indicatorIds(), (QStringList { u"Zoom-cloud recording"_s, u"Zoom-recording in progress"_s }));
        QCOMPARE(announced, s.indicatorIds());
        QCOMPARE(s.monitor.recordingIndicators().first().windowTitle, u"Zoom Meeting"_s);
    }

    void oneBotNamedTwiceIsShownOnceAndTheStrongestFirst()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s,
            { u"Krisp Bot (guest)"_s, u"Fathom Bot"_s, u"Fathom Notetaker"_s, u"Otter Notetaker"_s });
        s.monitor.scan();
        QCOMPARE(
            s.botIds(), (QStringList { u"Zoom-fathom bot"_s, u"Zoom-otter notetaker"_s, u"Zoom-krisp bot (guest)"_s }));
    }

    // Native Teams windows

    void nativeTeamsWindows_data()
    {
        QTest::addColumn<QStringList>("controls");
        QTest::addColumn<bool>("inCall");
        QTest::newRow("mute and leave are a call") << QStringList { u"Mute"_s, u"Leave"_s } << true;
        QTest::newRow("participants and a camera switch are a call")
            << QStringList { u"Participants (4)"_s, u"Turn off camera"_s } << true;
        QTest::newRow("mute alone is no call") << QStringList { u"Mute"_s } << false;
        QTest::newRow("mute exposed as title and as description is still one control")
            << QStringList { u"Mute"_s, u"Mute"_s } << false;
        QTest::newRow("chat and calendar never count") << QStringList { u"Chat"_s, u"Calendar"_s } << false;
    }
    void nativeTeamsWindows()
    {
        QFETCH(QStringList, controls);
        QFETCH(bool, inCall);
        MeetingScenario s;
        s.nativeWindow(
            teamsPid, teamsBundle, u"Design review | Call"_s, controls + QStringList { u"Fathom Notetaker"_s });
        s.monitor.scan();
        QCOMPARE(s.monitor.activeMeetingPlatform(), std::optional(u"Teams"_s));
        QCOMPARE(s.monitor.participantBotDetections().size(), inCall ? 1 : 0);
        QCOMPARE(s.monitor.knownActiveMeetingPIDs().contains(u"Teams"_s), inCall);
        QCOMPARE(m_log.messages(SystemLog::Type::debug, u"participant"_s)
                     .contains(u"Teams window without active meeting signals — skipped"_s),
            !inCall);
    }

    void aTeamsWindowInABrowserNeedsNoCallControls()
    {
        MeetingScenario s;
        s.browserPage(
            chromePid, u"Meeting | Microsoft Teams"_s, u"https://teams.microsoft.com/v2/"_s, { u"Fathom Notetaker"_s });
        s.monitor.scan();
        QCOMPARE(s.botIds(), QStringList { u"Teams-fathom notetaker"_s });
    }

    // Which platform is active, which windows were readable, which processes hold meetings

    void theActivePlatformIsTheLastAcceptedWindowsInTableOrder()
    {
        MeetingScenario s;
        s.nativeWindow(slackPid, slackBundle, u"Huddle with Dana"_s, { u"Dana"_s });
        s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, meetURL, { u"Otter.ai"_s });
        s.monitor.scan();
        QCOMPARE(s.monitor.activeMeetingPlatform(), std::optional(u"Slack"_s));
        QCOMPARE(s.botIds(), QStringList { u"Google Meet-otter.ai"_s });
        const QMap<QString, bool> accessible { { u"Zoom"_s, false }, { u"Teams"_s, false }, { u"Google Meet"_s, true },
            { u"Webex"_s, false }, { u"Slack"_s, true } };
        QCOMPARE(s.monitor.platformWindowsAccessible(), accessible);
    }

    void noAcceptedWindowMeansNoActivePlatform()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Workplace"_s, { u"Fathom Notetaker"_s });
        s.browserPage(chromePid, u"pizza near me - Google Search"_s, u"https://www.google.com/search?q=pizza"_s,
            { u"Otter.ai"_s });
        QSignalSpy platform(&s.monitor, &MeetingParticipantMonitor::activeMeetingPlatformChanged);
        s.monitor.scan();
        QCOMPARE(platform.count(), 1);
        QVERIFY(!s.monitor.activeMeetingPlatform());
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
        QVERIFY(!s.monitor.platformWindowsAccessible().value(u"Zoom"_s, true));
        QCOMPARE(s.monitor.platformWindowsAccessible().size(), 5);
    }

    void meetingProcessesAreRememberedWhileTheyRun()
    {
        MeetingScenario s;
        auto zoomWindow = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Dana"_s });
        s.monitor.scan();
        QCOMPARE(s.monitor.knownActiveMeetingPIDs(), (QMap<QString, QSet<qint32>> { { u"Zoom"_s, { zoomPid } } }));

        zoomWindow->attributes.insert(u"AXTitle"_s, u"Zoom Workplace"_s);
        s.scanAfter(5);
        QCOMPARE(s.monitor.knownActiveMeetingPIDs(), (QMap<QString, QSet<qint32>> { { u"Zoom"_s, { zoomPid } } }));

        s.runningApplications.removeApplication(zoomPid);
        s.scanAfter(5);
        QVERIFY(s.monitor.knownActiveMeetingPIDs().isEmpty());
    }

    // The debounce seen through whole scans

    void aBotSeenOnceIsGoneAtTheThirdMissedScan()
    {
        MeetingScenario s;
        auto window
            = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Dana Scully"_s, u"Fathom Notetaker"_s });
        QStringList gone;
        s.monitor.onBotDisappeared = [&](const ParticipantBotDetection& bot) { gone.append(bot.id); };
        s.monitor.scan();
        window->children.removeLast();
        for (int t = 5; t <= 10; t += 5) {
            s.scanAfter(5);
            QVERIFY2(s.botIds() == QStringList { u"Zoom-fathom notetaker"_s }, qPrintable(QString::number(t)));
        }
        QVERIFY(gone.isEmpty());
        s.scanAfter(5);
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
        QCOMPARE(gone, QStringList { u"Zoom-fathom notetaker"_s });
        s.scanAfter(5);
        QCOMPARE(gone.size(), 1);
    }

    void aWindowThatRunsOutOfReadingTimeHoldsItsBotsInsteadOfDroppingThem()
    {
        MeetingScenario s;
        auto window = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Dana Scully"_s });
        addTexts(window, QStringList(200, u"Row"_s));
        addTexts(window, { u"Fathom Notetaker"_s });
        QStringList gone;
        s.monitor.onBotDisappeared = [&](const ParticipantBotDetection& bot) { gone.append(bot.id); };
        s.monitor.scan();
        s.scanAfter(5);
        s.scanAfter(5);
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });

        // The application now answers in 10 ms a read: the walk ends long before the bot's row.
        s.accessibility.setOnRead([&s] { s.clock.advance(0.010); });
        m_log.clear();
        for (int t = 5; t <= 30; t += 5) {
            s.scanAfter(5);
            QVERIFY2(s.botIds() == QStringList { u"Zoom-fathom notetaker"_s }, qPrintable(QString::number(t)));
        }
        QVERIFY(gone.isEmpty());
        QCOMPARE(s.monitor.platformWindowsAccessible().value(u"Zoom"_s), false);
        const auto unreadableLines = [this] {
            const QStringList lines = m_log.messages(SystemLog::Type::defaultType, u"participant"_s);
            return std::count_if(lines.cbegin(), lines.cend(),
                [](const QString& line) { return line.contains(u"counts as unreadable"_s); });
        };
        // Six unreadable scans in a row say so once.
        QCOMPARE(unreadableLines(), 1);
        QVERIFY(m_log.messages(SystemLog::Type::defaultType, u"participant"_s)
                    .value(0)
                    .contains(u"counts as unreadable"_s));

        // Read in time again, the window without the bot lets it go as usual.
        s.accessibility.setOnRead({});
        window->children.removeLast();
        m_log.clear();
        for (int miss = 0; miss < 3; ++miss)
            s.scanAfter(5);
        QCOMPARE(gone, QStringList { u"Zoom-fathom notetaker"_s });
        QCOMPARE(m_log.messages(SystemLog::Type::info, u"participant"_s)
                     .filter(u"The Zoom window is read in time again"_s)
                     .size(),
            1);

        // Slow again: said again, once.
        s.accessibility.setOnRead([&s] { s.clock.advance(0.010); });
        m_log.clear();
        for (int t = 5; t <= 15; t += 5)
            s.scanAfter(5);
        QCOMPARE(unreadableLines(), 1);
    }

    // A bot seen in three scans, after which its meeting window cannot be read while the program runs.
    void aConfirmedBotIsHeldWhileTheMeetingIsInTheBackground_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the browser shows another tab") << u"another tab"_s;
        QTest::newRow("the browser's window list cannot be read") << u"unreadable"_s;
        QTest::newRow("the browser's accessibility tree is gone") << u"no tree"_s;
    }
    void aConfirmedBotIsHeldWhileTheMeetingIsInTheBackground()
    {
        QFETCH(QString, change);
        MeetingScenario s;
        auto page = s.browserPage(chromePid, u"Meet - abc-defg-hij"_s, meetURL, { u"Dana"_s, u"Otter.ai"_s });
        QStringList gone;
        s.monitor.onBotDisappeared = [&](const ParticipantBotDetection& bot) { gone.append(bot.id); };
        s.monitor.scan();
        s.scanAfter(5);
        s.scanAfter(5);
        QCOMPARE(s.botIds(), QStringList { u"Google Meet-otter.ai"_s });

        if (change == u"another tab"_s) {
            page->attributes.insert(u"AXURL"_s, QUrl(u"https://docs.google.com/document/d/1"_s));
            page->children.clear();
            addTexts(page, { u"Notes"_s });
        } else if (change == u"unreadable"_s) {
            s.accessibility.setApplication(chromePid, [] {
                auto application = FakeAXNode::make(u"AXApplication"_s);
                application->errors.insert(u"AXWindows"_s, AXError::cannotComplete);
                return application;
            }());
        } else {
            s.accessibility.removeApplication(chromePid);
        }
        for (int since = 5; since < 300; since += 5) {
            s.scanAfter(5);
            QVERIFY2(s.botIds() == QStringList { u"Google Meet-otter.ai"_s },
                qPrintable(u"gone %1 s after the last sighting"_s.arg(since)));
        }
        QVERIFY(gone.isEmpty());
        s.scanAfter(5);
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
        QCOMPARE(gone, QStringList { u"Google Meet-otter.ai"_s });
    }

    void aConfirmedBotOfAMeetingThatEndedStaysAMinute()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        for (int i = 0; i < 3; ++i)
            s.scanAfter(5);
        s.runningApplications.removeApplication(zoomPid);
        s.scanAfter(55);
        QCOMPARE(s.monitor.participantBotDetections().size(), 1);
        s.scanAfter(5);
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
    }

    void settingTheWallClockNeitherKeepsNorDropsDetections_data()
    {
        QTest::addColumn<double>("step"); // seconds the wall clock is set by, between the scans
        QTest::newRow("set back two hours") << -7200.0;
        QTest::newRow("set forward two hours") << 7200.0;
        QTest::newRow("set forward a day") << 86400.0;
    }
    void settingTheWallClockNeitherKeepsNorDropsDetections()
    {
        QFETCH(double, step);
        MeetingScenario s;
        auto window = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        s.monitor.scan();
        const TimePoint sighting = s.clock.now();
        window->children.clear();
        s.clock.setWallClock(s.clock.now().addingSeconds(step));
        s.scanAfter(5);
        s.scanAfter(5);
        QCOMPARE(s.monitor.participantBotDetections().size(), 1);
        QCOMPARE(s.monitor.participantBotDetections().first().detectedAt, sighting);
        s.scanAfter(5);
        QVERIFY(s.monitor.participantBotDetections().isEmpty());
    }

    void aZoomBannerGoesAtOnceWhenTheScanEndsInATeamsWindow()
    {
        MeetingScenario s;
        auto zoom = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Cloud Recording"_s });
        s.nativeWindow(teamsPid, teamsBundle, u"Standup | Meeting"_s, { u"Mute"_s, u"Leave"_s });
        s.monitor.scan();
        QCOMPARE(s.indicatorIds(), QStringList { u"Zoom-cloud recording"_s });
        zoom->children.clear();
        s.scanAfter(5);
        QVERIFY(s.monitor.recordingIndicators().isEmpty());
    }

    // Callbacks

    void callbacksComeInOrderBeforeTheListsArePublished()
    {
        MeetingScenario s;
        auto window = s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s,
            { u"Fathom Notetaker"_s, u"Cloud Recording"_s, u"Otter.ai"_s, u"Recording in progress"_s });
        QStringList events;
        s.monitor.onBotDetected = [&](const ParticipantBotDetection& bot) {
            events.append(
                u"bot+ "_s + bot.id + u" published "_s + QString::number(s.monitor.participantBotDetections().size()));
        };
        s.monitor.onBotDisappeared = [&](const ParticipantBotDetection& bot) {
            events.append(
                u"bot- "_s + bot.id + u" published "_s + QString::number(s.monitor.participantBotDetections().size()));
        };
        s.monitor.onRecordingIndicatorDetected
            = [&](const RecordingIndicatorDetection& banner) { events.append(u"banner+ "_s + banner.id); };
        s.monitor.onRecordingIndicatorDisappeared
            = [&](const RecordingIndicatorDetection& banner) { events.append(u"banner- "_s + banner.id); };
        connect(&s.monitor, &MeetingParticipantMonitor::participantBotDetectionsChanged, this,
            [&](const QList<ParticipantBotDetection>& bots) {
                events.append(u"bots "_s + QString::number(bots.size()));
            });
        connect(&s.monitor, &MeetingParticipantMonitor::recordingIndicatorsChanged, this,
            [&](const QList<RecordingIndicatorDetection>& banners) {
                events.append(u"banners "_s + QString::number(banners.size()));
            });

        s.monitor.scan();
        QCOMPARE(events,
            (QStringList { u"bot+ Zoom-fathom notetaker published 0"_s, u"bot+ Zoom-otter.ai published 0"_s,
                u"banner+ Zoom-cloud recording"_s, u"banner+ Zoom-recording in progress"_s, u"bots 2"_s,
                u"banners 2"_s }));

        events.clear();
        s.scanAfter(5);
        QCOMPARE(events, (QStringList { u"bots 2"_s, u"banners 2"_s }));

        events.clear();
        window->children.clear();
        for (int i = 0; i < 3; ++i)
            s.scanAfter(5);
        QCOMPARE(events,
            (QStringList { u"bots 2"_s, u"banners 2"_s, u"bots 2"_s, u"banners 2"_s,
                u"bot- Zoom-fathom notetaker published 2"_s, u"bot- Zoom-otter.ai published 2"_s,
                u"banner- Zoom-cloud recording"_s, u"banner- Zoom-recording in progress"_s, u"bots 0"_s,
                u"banners 0"_s }));
    }

    void everyScanPublishesEvenWithoutChange()
    {
        MeetingScenario s;
        QSignalSpy bots(&s.monitor, &MeetingParticipantMonitor::participantBotDetectionsChanged);
        QSignalSpy banners(&s.monitor, &MeetingParticipantMonitor::recordingIndicatorsChanged);
        QSignalSpy platform(&s.monitor, &MeetingParticipantMonitor::activeMeetingPlatformChanged);
        QSignalSpy lastScan(&s.monitor, &MeetingParticipantMonitor::lastScanDateChanged);
        s.monitor.scan();
        s.scanAfter(5);
        QCOMPARE(bots.count(), 2);
        QCOMPARE(banners.count(), 2);
        QCOMPARE(platform.count(), 2);
        QCOMPARE(lastScan.count(), 2);
    }

    void aScanAskedForFromACallbackReturnsAtOnce()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        int nested = 0;
        s.monitor.onBotDetected = [&](const ParticipantBotDetection&) {
            QVERIFY(s.monitor.isScanning());
            s.monitor.scan();
            ++nested;
        };
        s.monitor.scan();
        QCOMPARE(nested, 1);
        QCOMPARE(s.accessibility.scanCount(), 1);
        QVERIFY(!s.monitor.isScanning());
    }

    void aCallbackThatThrowsLeavesTheMonitorAbleToScan()
    {
        MeetingScenario s;
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, { u"Fathom Notetaker"_s });
        s.monitor.onBotDetected = [](const ParticipantBotDetection&) { throw std::runtime_error("handler failed"); };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, s.monitor.scan());
        QVERIFY(!s.monitor.isScanning());
        s.monitor.onBotDetected = nullptr;
        s.scanAfter(5);
        QCOMPARE(s.accessibility.scanCount(), 2);
        QCOMPARE(s.botIds(), QStringList { u"Zoom-fathom notetaker"_s });
    }

    // Log lines

    // Every window title is a text of its own; these browser windows have none.
    void treeNotices_data()
    {
        QTest::addColumn<bool>("browser");
        QTest::addColumn<int>("texts");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("an empty browser window")
            << true << 0
            << QStringList { u"AX tree empty for Google Meet window — permission or browser AX setting may be off"_s };
        QTest::newRow("a browser window with 12 texts")
            << true << 12 << QStringList { u"AX tree partial for Google Meet: only 12 elements (expected 100+)"_s };
        QTest::newRow("a browser window with 20 texts") << true << 20 << QStringList {};
        QTest::newRow("a native window with 12 texts") << false << 12 << QStringList {};
    }
    void treeNotices()
    {
        QFETCH(bool, browser);
        QFETCH(int, texts);
        QFETCH(QStringList, notices);
        QStringList names;
        for (int i = 0; i < texts; ++i)
            names.append(u"Participant %1"_s.arg(i));
        MeetingScenario s;
        if (browser) {
            s.browserPage(chromePid, QString(), meetURL, names);
        } else {
            names.removeLast();
            s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, names);
        }
        s.monitor.scan();
        QCOMPARE(m_log.messages(SystemLog::Type::defaultType, u"participant"_s), notices);
        QCOMPARE(s.monitor.activeMeetingPlatform(), std::optional(browser ? u"Google Meet"_s : u"Zoom"_s));
    }

    // Said once while the window stays that large, not at every scan.
    void anExhaustedBudgetIsNoticed()
    {
        MeetingScenario s;
        QStringList names;
        for (int i = 0; i < 2500; ++i)
            names.append(u"Participant %1"_s.arg(i));
        s.nativeWindow(zoomPid, zoomBundle, u"Zoom Meeting"_s, names);
        for (int scan = 0; scan < 3; ++scan)
            s.monitor.scan();
        QCOMPARE(s.monitor.elementCount(), 2000);
        QCOMPARE(m_log.messages(SystemLog::Type::defaultType, u"participant"_s),
            QStringList { u"Element budget exhausted (2000) scanning Zoom"_s });
    }
};

QTEST_GUILESS_MAIN(tst_MeetingParticipantMonitor)
#include "tst_MeetingParticipantMonitor.moc"
