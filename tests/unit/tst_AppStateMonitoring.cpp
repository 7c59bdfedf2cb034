#include "tst_AppStateRig.h"

#include <QSignalSpy>
#include <QTest>

// Start-up, the monitoring controls, the re-check of the accessibility permission and the calendar operations.
class tst_AppStateMonitoring : public QObject {
    Q_OBJECT

    static QStringList startLines(const AppStateRig& rig)
    {
        QStringList lines;
        for (const QString& line : rig.messages(SystemLog::Type::info)) {
            if (line.startsWith(u"startMonitoring:"_s))
                lines.append(line);
        }
        return lines;
    }

private Q_SLOTS:
    void startUpStartsWhatIsOnAndPermitted_data()
    {
        QTest::addColumn<bool>("autoStart");
        QTest::addColumn<CalendarAuthorizationStatus>("calendarStatus");
        QTest::addColumn<bool>("calendarEnabled");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("participantEnabled");
        QTest::addColumn<QString>("line"); // empty: monitoring stays off
        using C = CalendarAuthorizationStatus;
        QTest::newRow("everything granted and switched on")
            << true << C::fullAccess << true << true << true
            << u"startMonitoring: process=on calendar=true participant=true"_s;
        QTest::newRow("calendar granted, accessibility missing")
            << true << C::fullAccess << true << false << true
            << u"startMonitoring: process=on calendar=true participant=false"_s;
        QTest::newRow("calendar access denied") << true << C::denied << true << true << true
                                                << u"startMonitoring: process=on calendar=false participant=true"_s;
        QTest::newRow("calendar access write only counts as none")
            << true << C::writeOnly << true << true << true
            << u"startMonitoring: process=on calendar=false participant=true"_s;
        QTest::newRow("both switches off") << true << C::fullAccess << false << true << false
                                           << u"startMonitoring: process=on calendar=false participant=false"_s;
        QTest::newRow("automatic start off") << false << C::fullAccess << true << true << true << QString();
    }
    void startUpStartsWhatIsOnAndPermitted()
    {
        QFETCH(bool, autoStart);
        QFETCH(CalendarAuthorizationStatus, calendarStatus);
        QFETCH(bool, calendarEnabled);
        QFETCH(bool, trusted);
        QFETCH(bool, participantEnabled);
        QFETCH(QString, line);
        AppStateRig rig;
        rig.defaults.seed(u"autoStartMonitoring"_s, autoStart);
        rig.defaults.seed(u"calendarMonitorEnabled"_s, calendarEnabled);
        rig.defaults.seed(u"participantMonitorEnabled"_s, participantEnabled);
        rig.calendarStore.setAuthorizationStatus(calendarStatus);
        rig.accessibility.setTrusted(trusted);
        const AppState& state = rig.launch();

        const bool on = !line.isEmpty();
        QCOMPARE(startLines(rig), on ? QStringList { line } : QStringList {});
        QCOMPARE(state.isMonitoring(), on);
        QCOMPARE(rig.processMonitor().isMonitoring(), on);
        QCOMPARE(rig.calendarMonitor().isMonitoring(), line.contains(u"calendar=true"_s));
        QCOMPARE(rig.participantMonitor().isMonitoring(), line.contains(u"participant=true"_s));
        QCOMPARE(state.hasCalendarAccess(), calendarStatus == CalendarAuthorizationStatus::fullAccess);
        QCOMPARE(state.hasAccessibilityPermission(), trusted);
        // The re-check runs while the permission is missing, whether monitoring runs or not.
        QCOMPARE(state.accessibilityRecheckTimer() != nullptr, !trusted);
    }

    void startUpReadsTheAccountsOnlyWithCalendarAccess_data()
    {
        QTest::addColumn<CalendarAuthorizationStatus>("status");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("with access the accounts are read")
            << CalendarAuthorizationStatus::fullAccess << QStringList { u"iCloud"_s };
        QTest::newRow("without access they are not") << CalendarAuthorizationStatus::denied << QStringList {};
    }
    void startUpReadsTheAccountsOnlyWithCalendarAccess()
    {
        QFETCH(CalendarAuthorizationStatus, status);
        QFETCH(QStringList, names);
        AppStateRig rig;
        rig.calendarStore.setAuthorizationStatus(status);
        rig.calendarStore.addSource({ u"iCloud"_s, CalendarSourceType::calDAV });
        const AppState& state = rig.launch();
        QCOMPARE(state.calendarAccountNames(), names);
        QCOMPARE(state.needsCalendarAccountSetup(), !names.isEmpty());
    }

    void startingTwiceStartsEachMonitorOnceAndLogsOnce()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        QSignalSpy process(&rig.processMonitor(), &ProcessMonitor::isMonitoringChanged);
        QSignalSpy calendar(&rig.calendarMonitor(), &CalendarMonitor::isMonitoringChanged);
        QSignalSpy participant(&rig.participantMonitor(), &MeetingParticipantMonitor::isMonitoringChanged);
        state.startMonitoring();
        QCOMPARE(startLines(rig).size(), 1);
        QCOMPARE(process.count() + calendar.count() + participant.count(), 0);
    }

    void stoppingStopsEveryMonitorAndKeepsTheLists()
    {
        AppStateRig rig;
        rig.runOtter();
        AppState& state = rig.launch();
        QCOMPARE(state.detectedBots().size(), 1);
        const int lines = int(rig.log.entries().size());
        state.stopMonitoring();
        rig.settle();
        QVERIFY(!state.isMonitoring());
        QVERIFY(!rig.processMonitor().isMonitoring());
        QVERIFY(!rig.processMonitor().pollTimer());
        QVERIFY(!rig.calendarMonitor().isMonitoring());
        QVERIFY(!rig.participantMonitor().isMonitoring());
        QCOMPARE(state.detectedBots().size(), 1);
        QVERIFY(state.hasActiveThreats());
        for (const FakeSystemLog::Entry& entry : rig.log.entries().mid(lines))
            QVERIFY2(entry.category != u"appState"_s, qPrintable(entry.message));
    }

    void theTogglesFlipSaveAndStartOrStop_data()
    {
        QTest::addColumn<bool>("calendar"); // false: the participant switch
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("runsAfter");
        QTest::newRow("calendar switched off while monitoring stops it") << true << true << true << false;
        QTest::newRow("calendar switched on while monitoring starts it") << true << true << false << true;
        QTest::newRow("calendar switched on while stopped starts nothing") << true << false << false << false;
        QTest::newRow("participant switched off while monitoring stops it") << false << true << true << false;
        QTest::newRow("participant switched on while monitoring starts it") << false << true << false << true;
        QTest::newRow("participant switched on while stopped starts nothing") << false << false << false << false;
    }
    void theTogglesFlipSaveAndStartOrStop()
    {
        QFETCH(bool, calendar);
        QFETCH(bool, monitoring);
        QFETCH(bool, enabledBefore);
        QFETCH(bool, runsAfter);
        const QString key = calendar ? u"calendarMonitorEnabled"_s : u"participantMonitorEnabled"_s;
        AppStateRig rig;
        rig.defaults.seed(u"autoStartMonitoring"_s, monitoring);
        rig.defaults.seed(key, enabledBefore);
        rig.openZoomMeeting({ u"Fathom Notetaker"_s });
        AppState& state = rig.launch();
        const int listedBefore = int(state.participantBotDetections().size());
        rig.defaults.resetCounts();

        if (calendar)
            state.toggleCalendarMonitor();
        else
            state.toggleParticipantMonitor();
        rig.settle();

        AppSettings& settings = *state.settings();
        QCOMPARE(calendar ? settings.calendarMonitorEnabled() : settings.participantMonitorEnabled(), !enabledBefore);
        QCOMPARE(rig.defaults.object(key), QVariant(!enabledBefore));
        QCOMPARE(rig.defaults.synchronizeCount(), 1);
        QCOMPARE(calendar ? rig.calendarMonitor().isMonitoring() : rig.participantMonitor().isMonitoring(), runsAfter);
        QCOMPARE(calendar ? state.isCalendarMonitoring() : state.isParticipantMonitoring(), runsAfter);
        QCOMPARE(state.isMonitoring(), monitoring);
        // A stopped participant monitor keeps its last detections listed.
        if (!calendar && enabledBefore)
            QCOMPARE(state.participantBotDetections().size(), listedBefore);
    }

    void theRecheckStartsParticipantMonitoringOnceTrustArrives_data()
    {
        QTest::addColumn<bool>("autoStart");
        QTest::newRow("while monitoring, the grant starts participant monitoring") << true;
        QTest::newRow("while stopped, the grant starts nothing") << false;
    }
    void theRecheckStartsParticipantMonitoringOnceTrustArrives()
    {
        QFETCH(bool, autoStart);
        AppStateRig rig;
        rig.accessibilityRecheckInterval = 1ms;
        rig.accessibility.setTrusted(false);
        rig.defaults.seed(u"autoStartMonitoring"_s, autoStart);
        AppState& state = rig.launch();
        QVERIFY(state.accessibilityRecheckTimer());
        QCOMPARE(state.accessibilityRecheckTimer()->interval(), 1);
        QVERIFY(!rig.participantMonitor().isMonitoring());
        const QString granted = u"Accessibility permission observed granted; stopping recheck timer"_s;
        QVERIFY(!rig.messages(SystemLog::Type::info).contains(granted));

        rig.accessibility.setTrusted(true);
        QTRY_VERIFY(!state.accessibilityRecheckTimer());
        QVERIFY(state.hasAccessibilityPermission());
        QVERIFY(rig.participantMonitor().hasAccessibilityPermission());
        QCOMPARE(rig.participantMonitor().isMonitoring(), autoStart);
        QCOMPARE(rig.messages(SystemLog::Type::info).count(granted), 1);

        // Never restarted: a withdrawn permission is not watched.
        rig.accessibility.setTrusted(false);
        rig.settle();
        QVERIFY(!state.accessibilityRecheckTimer());
    }

    void theRecheckTimerIsAbsentWhenTrustIsThereAtLaunch()
    {
        AppStateRig rig;
        const AppState& state = rig.launch();
        QVERIFY(!state.accessibilityRecheckTimer());
    }

    void theStartUpAlertShowsTheFirstDetectionOfTheFirstListThatHasOne_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QStringList>("alert"); // empty: none
        QTest::newRow("a process bot and a calendar bot: the process bot, on Linux") << QStringList { u"process"_s,
            u"calendar"_s } << QStringList { u"Otter.ai"_s, u"Linux"_s, u"Transcription"_s };
        QTest::newRow("with a participant bot too: the participant bot") << QStringList { u"process"_s, u"calendar"_s,
            u"participant"_s } << QStringList { u"Fathom"_s, u"Zoom"_s, u"Transcription"_s };
        QTest::newRow("a calendar bot alone")
            << QStringList { u"calendar"_s } << QStringList { u"Otter.ai"_s, u"Calendar"_s, u"Transcription"_s };
        QTest::newRow("a banner alone") << QStringList { u"banner"_s }
                                        << QStringList { u"recording"_s, u"Zoom"_s, u"Recording"_s };
        QTest::newRow("nothing listed: no alert") << QStringList {} << QStringList {};
    }
    void theStartUpAlertShowsTheFirstDetectionOfTheFirstListThatHasOne()
    {
        QFETCH(QStringList, sources);
        QFETCH(QStringList, alert);
        AppStateRig rig;
        // Switched off, so that only the start-up alert shows a panel.
        rig.defaults.seed(u"showNotifications"_s, false);
        // Short, but far longer than the first scans and their deliveries take.
        rig.startupAlertDelay = 200ms;
        if (sources.contains(u"process"_s))
            rig.runOtter();
        if (sources.contains(u"calendar"_s))
            rig.inviteOtterToAnEvent();
        if (sources.contains(u"participant"_s))
            rig.openZoomMeeting({ u"Fathom Notetaker"_s });
        if (sources.contains(u"banner"_s))
            rig.openZoomMeeting({ u"This meeting is being recorded"_s });
        rig.state = std::make_unique<AppState>(rig.services());
        // The panel comes after the first scans' lists arrived.
        QVERIFY(rig.alerts.alerts().isEmpty());
        QTRY_COMPARE(rig.state->totalDetectionCount(), int(sources.size()));
        if (alert.isEmpty()) {
            // A timer due after the alert's has fired: the alert's time has come and gone.
            bool later = false;
            QTimer::singleShot(300ms, [&later] { later = true; });
            QTRY_VERIFY(later);
            QVERIFY(rig.alerts.alerts().isEmpty());
            return;
        }
        QTRY_COMPARE(rig.alerts.alerts().size(), 1);
        const FakeAlertPanelOpener::Alert& shown = rig.alerts.alerts().first();
        QCOMPARE((QStringList { shown.botName, shown.platform, shown.category }), alert);
    }

    void anAllowedBotCausesNoStartUpAlert()
    {
        AppStateRig rig;
        rig.defaults.seed(u"allowedBotIds"_s, QStringList { u"otter"_s });
        rig.runOtter();
        rig.launch();
        rig.state->showStartupAlert();
        QVERIFY(rig.alerts.alerts().isEmpty());
    }

    void rescanScansAllThreeSourcesOnceEvenWhileStopped()
    {
        AppStateRig rig;
        rig.defaults.seed(u"autoStartMonitoring"_s, false);
        AppState& state = rig.launch();
        rig.runOtter();
        rig.inviteOtterToAnEvent();
        rig.openZoomMeeting({ u"Fathom Notetaker"_s });
        state.rescanNow();
        rig.settle();
        QCOMPARE(state.detectedBots().size(), 1);
        QCOMPARE(state.calendarDetections().size(), 1);
        QCOMPARE(state.participantBotDetections().size(), 1);
        QVERIFY(!state.isMonitoring());
        QVERIFY(!rig.processMonitor().isMonitoring());
    }

    void rescanForgetsTheSightingsSoAVanishedProcessBotGoesAtOnce()
    {
        AppStateRig rig;
        rig.defaults.seed(u"autoStartMonitoring"_s, false);
        AppState& state = rig.launch();
        rig.runOtter();
        for (int i = 0; i < 3; ++i) {
            rig.processMonitor().scan();
            rig.clock.advance(3);
        }
        rig.settle();
        QCOMPARE(state.detectedBots().size(), 1);
        rig.processes.removeProcess(AppStateRig::otterPid);
        // Within its grace an ordinary scan keeps it...
        rig.processMonitor().scan();
        rig.settle();
        QCOMPARE(state.detectedBots().size(), 1);
        // ...a rescan does not.
        state.rescanNow();
        rig.settle();
        QVERIFY(state.detectedBots().isEmpty());
        QVERIFY(rig.processMonitor().lastSeenTimes().isEmpty());
        QVERIFY(rig.processMonitor().seenCounts().isEmpty());
    }

    void completingOnboardingStoresItAndStartsMonitoring()
    {
        AppStateRig rig;
        rig.defaults.seed(u"autoStartMonitoring"_s, false);
        AppState& state = rig.launch();
        QVERIFY(!state.settings()->hasCompletedOnboarding());
        state.completeOnboarding();
        QVERIFY(state.settings()->hasCompletedOnboarding());
        QCOMPARE(rig.defaults.object(u"hasCompletedOnboarding"_s), QVariant(true));
        QCOMPARE(rig.defaults.synchronizeCount(), 1);
        QVERIFY(state.isMonitoring());
        QCOMPARE(startLines(rig).size(), 1);
    }

    void calendarAccessRequest_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("calendarRuns");
        QTest::newRow("granted while monitoring starts calendar monitoring") << true << true << true;
        QTest::newRow("granted while stopped starts nothing") << false << true << false;
        QTest::newRow("refused while monitoring starts nothing") << true << false << false;
    }
    void calendarAccessRequest()
    {
        QFETCH(bool, monitoring);
        QFETCH(bool, granted);
        QFETCH(bool, calendarRuns);
        AppStateRig rig;
        rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        rig.calendarStore.addSource({ u"Google"_s, CalendarSourceType::calDAV });
        rig.defaults.seed(u"autoStartMonitoring"_s, monitoring);
        AppState& state = rig.launch();
        QVERIFY(state.calendarAccountNames().isEmpty());

        std::optional<bool> answer;
        state.requestCalendarAccess([&answer](bool value) { answer = value; });
        QVERIFY(!answer);
        rig.calendarStore.answerRequest(granted);
        rig.settle();
        QCOMPARE(answer, std::optional(granted));
        QCOMPARE(state.hasCalendarAccess(), granted);
        QCOMPARE(state.calendarAccountNames(), granted ? QStringList { u"Google"_s } : QStringList {});
        QCOMPARE(state.hasGoogleCalendar(), granted);
        QCOMPARE(rig.calendarMonitor().isMonitoring(), calendarRuns);
    }

    void aCalendarRequestThatFailsOrOutlivesTheStateIsHarmless()
    {
        AppStateRig rig;
        rig.calendarStore.setAuthorizationStatus(CalendarAuthorizationStatus::notDetermined);
        AppState& state = rig.launch();
        std::optional<bool> answer;
        state.requestCalendarAccess([&answer](bool value) { answer = value; });
        rig.calendarStore.answerRequest(true, u"the calendar service went away"_s);
        rig.settle();
        QCOMPARE(answer, std::optional(false));
        QVERIFY(!state.hasCalendarAccess());

        answer.reset();
        state.requestCalendarAccess([&answer](bool value) { answer = value; });
        rig.state.reset();
        rig.calendarStore.answerRequest(true);
        rig.settle();
        QVERIFY(!answer);
    }

    void aCalendarStoreThatVanishesDuringARescanTakesAccessAway()
    {
        AppStateRig rig;
        rig.inviteOtterToAnEvent();
        AppState& state = rig.launch();
        QVERIFY(state.hasCalendarAccess());
        QCOMPARE(state.calendarDetections().size(), 1);
        rig.calendarStore.disappearDuringNextQuery();
        state.rescanNow();
        rig.settle();
        QVERIFY(!state.hasCalendarAccess());
        QVERIFY(!state.isCalendarMonitoring());
        QVERIFY(state.isMonitoring());
        // The last list stays until a scan with access replaces it.
        QCOMPARE(state.calendarDetections().size(), 1);
        QCOMPARE(state.detectionLog().size(), 1);
    }

    void theAccountFlagsDecideWhetherAWorkCalendarIsMissing_data()
    {
        QTest::addColumn<QList<CalendarSource>>("sources");
        QTest::addColumn<bool>("access");
        QTest::addColumn<bool>("needsSetup");
        const CalendarSource iCloud { u"iCloud"_s, CalendarSourceType::calDAV };
        const CalendarSource google { u"you@gmail.com"_s, CalendarSourceType::calDAV };
        const CalendarSource exchange { u"Work"_s, CalendarSourceType::exchange };
        QTest::newRow("only a personal account, with access") << QList { iCloud } << true << true;
        QTest::newRow("a Google account as well") << QList { iCloud, google } << true << false;
        QTest::newRow("an Exchange account as well") << QList { iCloud, exchange } << true << false;
        QTest::newRow("without access it is never asked for") << QList { iCloud } << false << false;
        QTest::newRow("no account at all, with access") << QList<CalendarSource> {} << true << true;
    }
    void theAccountFlagsDecideWhetherAWorkCalendarIsMissing()
    {
        QFETCH(QList<CalendarSource>, sources);
        QFETCH(bool, access);
        QFETCH(bool, needsSetup);
        AppStateRig rig;
        rig.calendarStore.setAuthorizationStatus(
            access ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied);
        AppState& state = rig.launch();
        for (const CalendarSource& source : sources)
            rig.calendarStore.addSource(source);
        state.refreshCalendarAccounts();
        QCOMPARE(state.calendarAccountNames().size(), sources.size());
        QCOMPARE(state.needsCalendarAccountSetup(), needsSetup);
    }

    void theAccessibilityOperationsStartParticipantMonitoringOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("participantEnabled");
        QTest::addColumn<bool>("runs");
        QTest::newRow("a refresh after the grant starts it") << false << true << true;
        QTest::newRow("the prompt after the grant starts it") << true << true << true;
        QTest::newRow("a refresh with the switch off does not") << false << false << false;
        QTest::newRow("the prompt with the switch off does not") << true << false << false;
    }
    void theAccessibilityOperationsStartParticipantMonitoringOnlyWhenAllowed()
    {
        QFETCH(bool, prompt);
        QFETCH(bool, participantEnabled);
        QFETCH(bool, runs);
        AppStateRig rig;
        rig.accessibility.setTrusted(false);
        rig.defaults.seed(u"participantMonitorEnabled"_s, participantEnabled);
        AppState& state = rig.launch();
        if (prompt) {
            // The prompt is shown; the user's answer is not awaited.
            state.requestAccessibilityPrompt();
            QCOMPARE(rig.accessibility.promptCount(), 1);
            QVERIFY(!state.hasAccessibilityPermission());
        }
        rig.accessibility.setTrusted(true);
        if (prompt)
            state.requestAccessibilityPrompt();
        else
            state.refreshAccessibilityPermission();
        QCOMPARE(rig.accessibility.promptCount(), prompt ? 1 : 0);
        QVERIFY(state.hasAccessibilityPermission());
        QCOMPARE(rig.participantMonitor().isMonitoring(), runs);
    }

    void aRefreshDoesNotStartARunningParticipantMonitorAgain()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        QVERIFY(rig.participantMonitor().isMonitoring());
        QSignalSpy running(&rig.participantMonitor(), &MeetingParticipantMonitor::isMonitoringChanged);
        state.refreshAccessibilityPermission();
        state.requestAccessibilityPrompt();
        QCOMPARE(running.count(), 0);
    }

    void theWindowAndSettingsOperationsGoThroughTheirSeams()
    {
        AppStateRig rig;
        AppState& state = rig.launch();
        state.showCalendarPermissionWindow();
        QCOMPARE(rig.calendarWindow.showCount(), 1);
        state.openInternetAccountsSettings();
        QCOMPARE(rig.workspace.openedPanes(), QList { Workspace::SettingsPane::internetAccounts });
        rig.workspace.setResult(false);
        state.openInternetAccountsSettings();
        QCOMPARE(rig.workspace.openedPanes().size(), 2);
        QVERIFY(rig.workspace.opened().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_AppStateMonitoring)
#include "tst_AppStateMonitoring.moc"
