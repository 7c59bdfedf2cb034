#include "state/NotificationManager.h"
#include "tst_AppStateRig.h"

#include <QSignalSpy>
#include <QTest>

// How the monitors' lists, flags and callbacks reach the state: later, filtered, and with the threat flag.
class tst_AppStateWiring : public QObject {
    Q_OBJECT

    // Makes one source find its bot and publishes the monitor's list.
    static void find(AppStateRig& rig, const QString& source)
    {
        if (source == u"process"_s) {
            rig.runOtter();
            rig.processMonitor().scan();
        } else if (source == u"calendar"_s) {
            rig.inviteOtterToAnEvent();
            rig.calendarMonitor().scan();
        } else if (source == u"participant"_s) {
            rig.openZoomMeeting({ u"Fathom Notetaker"_s });
            rig.participantMonitor().scan();
        } else {
            rig.openZoomMeeting({ u"This meeting is being recorded"_s });
            rig.participantMonitor().scan();
        }
    }
    static int listedCount(const AppState& state, const QString& source)
    {
        if (source == u"process"_s)
            return int(state.detectedBots().size());
        if (source == u"calendar"_s)
            return int(state.calendarDetections().size());
        if (source == u"participant"_s)
            return int(state.participantBotDetections().size());
        return int(state.recordingIndicators().size());
    }
    static void launchStopped(AppStateRig& rig)
    {
        rig.defaults.seed(u"autoStartMonitoring"_s, false);
        rig.launch();
    }

private Q_SLOTS:
    void aMirrorFollowsItsMonitorInALaterTurn()
    {
        AppStateRig rig;
        launchStopped(rig);
        AppState& state = *rig.state;
        QSignalSpy threats(&state, &AppState::hasActiveThreatsChanged);
        rig.runOtter();
        rig.processMonitor().scan();
        QVERIFY(state.detectedBots().isEmpty());
        QVERIFY(!state.lastProcessScanDate());
        QCOMPARE(threats.count(), 0);

        rig.settle();
        QCOMPARE(state.detectedBots(), rig.processMonitor().detectedBots());
        QCOMPARE(state.detectedBots().value(0).signatureId, u"otter"_s);
        QCOMPARE(state.lastProcessScanDate(), rig.processMonitor().lastScanDate());
        QVERIFY(state.hasActiveThreats());
        QCOMPARE(state.totalDetectionCount(), 1);
    }

    void allowedBotsAreLeftOutOfTheListsButBannersNever_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("listed");
        QTest::newRow("with nothing allowed the process bot is listed") << u"process"_s << QStringList {} << true;
        QTest::newRow("the process bot allowed by its signature is left out")
            << u"process"_s << QStringList { u"otter"_s } << false;
        QTest::newRow("the process bot is not allowed by its name")
            << u"process"_s << QStringList { u"Otter.ai"_s } << true;
        QTest::newRow("the calendar bot allowed by its signature is left out")
            << u"calendar"_s << QStringList { u"otter-cal"_s } << false;
        QTest::newRow("the process signature does not allow the calendar bot")
            << u"calendar"_s << QStringList { u"otter"_s } << true;
        QTest::newRow("the participant allowed by its display name is left out")
            << u"participant"_s << QStringList { u"Fathom"_s } << false;
        QTest::newRow("another display name does not allow the participant")
            << u"participant"_s << QStringList { u"otter"_s, u"fathom"_s } << true;
        QTest::newRow("the participant is not allowed by its id")
            << u"participant"_s << QStringList { u"Zoom-fathom notetaker"_s } << true;
        QTest::newRow("a banner is listed even with its platform and type allowed")
            << u"banner"_s << QStringList { u"Zoom"_s, u"recording"_s } << true;
    }
    void allowedBotsAreLeftOutOfTheListsButBannersNever()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, allowed);
        QFETCH(bool, listed);
        AppStateRig rig;
        rig.defaults.seed(u"allowedBotIds"_s, allowed);
        launchStopped(rig);
        find(rig, source);
        rig.settle();
        const AppState& state = *rig.state;
        QCOMPARE(listedCount(state, source), listed ? 1 : 0);
        QCOMPARE(state.totalDetectionCount(), listed ? 1 : 0);
        QCOMPARE(state.hasActiveThreats(), listed);
    }

    void theThreatFlagIsPublishedOnEveryDeliveryAndFollowsAllFourLists()
    {
        AppStateRig rig;
        launchStopped(rig);
        AppState& state = *rig.state;
        find(rig, u"process"_s);
        find(rig, u"banner"_s);
        rig.settle();
        QVERIFY(state.hasActiveThreats());
        QCOMPARE(state.totalDetectionCount(), 2);

        QSignalSpy threats(&state, &AppState::hasActiveThreatsChanged);
        // The process bot goes away; the banner keeps the flag on.
        rig.processes.removeProcess(AppStateRig::otterPid);
        rig.clock.advance(10);
        rig.processMonitor().scan();
        rig.settle();
        QVERIFY(state.detectedBots().isEmpty());
        QCOMPARE(threats.count(), 1);
        QCOMPARE(threats.takeFirst().value(0).toBool(), true);

        // An unchanged list is delivered and the flag published again.
        rig.processMonitor().scan();
        rig.settle();
        QCOMPARE(threats.count(), 1);
        QCOMPARE(threats.takeFirst().value(0).toBool(), true);

        // The last finding leaves once its grace is over.
        rig.openZoomMeeting({ u"Nothing to see"_s });
        for (int i = 0; i < 6 && !rig.participantMonitor().recordingIndicators().isEmpty(); ++i) {
            rig.clock.advance(10);
            rig.participantMonitor().scan();
        }
        QVERIFY(rig.participantMonitor().recordingIndicators().isEmpty());
        rig.settle();
        QVERIFY(!state.hasActiveThreats());
        QCOMPARE(state.totalDetectionCount(), 0);
        QCOMPARE(threats.last().value(0).toBool(), false);
    }

    void aProcessBotsDepartureIsAnnouncedOnlyWhereItsArrivalWas_data()
    {
        QTest::addColumn<bool>("showNotifications");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<int>("goneNotices");
        QTest::newRow("with notifications on, one notice per departure") << true << QStringList {} << 1;
        QTest::newRow("with notifications off, none") << false << QStringList {} << 0;
        // Its arrival was never announced, so neither is its departure.
        QTest::newRow("an allowed bot's departure is not announced") << true << QStringList { u"otter"_s } << 0;
    }
    void aProcessBotsDepartureIsAnnouncedOnlyWhereItsArrivalWas()
    {
        QFETCH(bool, showNotifications);
        QFETCH(QStringList, allowed);
        QFETCH(int, goneNotices);
        AppStateRig rig;
        rig.defaults.seed(u"showNotifications"_s, showNotifications);
        rig.defaults.seed(u"allowedBotIds"_s, allowed);
        launchStopped(rig);
        find(rig, u"process"_s);
        rig.settle();
        rig.processes.removeProcess(AppStateRig::otterPid);
        rig.clock.advance(10);
        rig.processMonitor().scan();
        QCOMPARE(rig.postedCount(u"bot-gone-"_s), 0);
        rig.settle();
        QCOMPARE(rig.postedCount(u"bot-gone-"_s), goneNotices);
        rig.clock.advance(3);
        rig.processMonitor().scan();
        rig.settle();
        QCOMPARE(rig.postedCount(u"bot-gone-"_s), goneNotices);
    }

    void calendarAccessIsReadWhenTheDeliveryRuns()
    {
        AppStateRig rig;
        rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::denied);
        launchStopped(rig);
        AppState& state = *rig.state;
        QVERIFY(!state.hasCalendarAccess());

        QSignalSpy access(&state, &AppState::hasCalendarAccessChanged);
        // Two changes: the first delivery carries "denied" but runs after access became full.
        rig.calendarMonitor().setAuthorizationStatus(CalendarAuthorizationStatus::denied);
        rig.calendarMonitor().setAuthorizationStatus(CalendarAuthorizationStatus::fullAccess);
        QCOMPARE(access.count(), 0);
        rig.settle();
        QCOMPARE(access.count(), 2);
        QCOMPARE(access.at(0).value(0).toBool(), true);
        QCOMPARE(access.at(1).value(0).toBool(), true);
    }

    void theFlagMirrorsFollowTheirMonitors()
    {
        AppStateRig rig;
        rig.accessibility.setTrusted(false);
        launchStopped(rig);
        AppState& state = *rig.state;
        QVERIFY(!state.isCalendarMonitoring());
        QVERIFY(!state.isParticipantMonitoring());
        QVERIFY(!state.hasAccessibilityPermission());

        rig.accessibility.setTrusted(true);
        rig.openZoomMeeting({ u"Alice"_s });
        state.startMonitoring();
        rig.settle();
        QVERIFY(state.isCalendarMonitoring());
        QVERIFY(state.isParticipantMonitoring());
        QVERIFY(state.hasAccessibilityPermission());
        QCOMPARE(state.activeMeetingPlatform(), std::optional(u"Zoom"_s));
        QCOMPARE(state.activeMeetingPlatformText(), u"Zoom"_s);

        // A monitor stopping by itself is followed; the state's own flag is not touched.
        rig.participantMonitor().stopMonitoring();
        rig.settle();
        QVERIFY(!state.isParticipantMonitoring());
        QVERIFY(!state.activeMeetingPlatform());
        QVERIFY(state.isMonitoring());
    }

    void aFindingIsHandledAfterTheScanThatReportedIt()
    {
        AppStateRig rig;
        launchStopped(rig);
        AppState& state = *rig.state;
        find(rig, u"process"_s);
        QVERIFY(state.detectionLog().isEmpty());
        QVERIFY(rig.alerts.alerts().isEmpty());
        rig.settle();
        QCOMPARE(state.detectionLog().size(), 1);
        QCOMPARE(rig.alerts.alerts().size(), 1);
    }

    void deliveriesAndTasksPendingWhenTheStateGoesAwayAreDropped()
    {
        AppStateRig rig;
        launchStopped(rig);
        find(rig, u"process"_s);
        find(rig, u"participant"_s);
        rig.state.reset();
        rig.settle();
        QVERIFY(rig.alerts.alerts().isEmpty());
        QVERIFY(!rig.defaults.contains(u"detectionLog"_s));
    }

    void theDisappearanceOfOtherFindingsChangesOnlyTheirList()
    {
        AppStateRig rig;
        launchStopped(rig);
        AppState& state = *rig.state;
        find(rig, u"participant"_s);
        rig.settle();
        QCOMPARE(state.participantBotDetections().size(), 1);
        const QString notice = NotificationManager::participantIdentifier(state.participantBotDetections().first());
        const QList<DetectionEvent> log = state.detectionLog();
        rig.alerts.clear();
        rig.notifications.clear();

        rig.openZoomMeeting({ u"Alice"_s });
        for (int i = 0; i < 6 && !rig.participantMonitor().participantBotDetections().isEmpty(); ++i) {
            rig.clock.advance(10);
            rig.participantMonitor().scan();
        }
        rig.settle();
        QVERIFY(state.participantBotDetections().isEmpty());
        QCOMPARE(state.detectionLog().size(), log.size());
        QVERIFY(rig.alerts.alerts().isEmpty());
        // Its notification, if it still waits for the desktop, is not shown any more; a shown one stays.
        QCOMPARE(rig.notifications.withdrawn(), QStringList { notice });
        QVERIFY(rig.notifications.removed().isEmpty());
        QVERIFY(rig.notifications.added().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AppStateWiring)
#include "tst_AppStateWiring.moc"
