#include "fakes/AppStateRig.h"
#include "fakes/FakeScheduler.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "state/AppState.h"
#include "state/CalendarWindowOpener.h"
#include "state/presenters/AccessibilityStepPresenter.h"
#include "state/presenters/CalendarSetupStepPresenter.h"
#include "state/presenters/DetectionLiveStepPresenter.h"
#include "state/presenters/OnboardingSummary.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using Phase = DetectionLiveStepPresenter::ScanPhase;
using Phases = QList<Phase>;

namespace {

constexpr int quickMs = 2; // every shortened step interval

// The real application state over the rig's fakes, with the permissions as a test sets them before it starts.
struct StateRig : AppStateRig {
    OnboardingViewModel viewModel;
    // The steps' time, which moves only when a test runs it.
    FakeScheduler time;

    StateRig(bool trusted, CalendarAuthorizationStatus calendarStatus)
    {
        accessibility.setTrusted(trusted);
        calendarStore.setAuthorizationStatus(calendarStatus);
        state = std::make_unique<AppState>(services());
    }

    // Runs what the event loop has queued and moves the steps' time a millisecond at a time until `done` holds;
    // false when it does not within a minute of their time.
    bool runUntil(const std::function<bool()>& done)
    {
        for (int elapsed = 0; elapsed < 60'000; ++elapsed) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            time.advance(std::chrono::milliseconds(1));
        }
        return done();
    }
    // The same for a span of the steps' time.
    void runFor(int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; ++elapsed) {
            QCoreApplication::processEvents();
            time.advance(std::chrono::milliseconds(1));
        }
        QCoreApplication::processEvents();
    }
};

template <typename Controller> void attach(Controller& controller, StateRig& rig)
{
    controller.setAppState(rig.state.get());
    controller.setViewModel(&rig.viewModel);
    controller.setScheduler(rig.time.scheduler());
}

void shorten(AccessibilityStepPresenter& controller)
{
    controller.setProperty("firstWaitMs", quickMs);
    controller.setProperty("forwardWaitMs", quickMs);
    controller.setProperty("checkIntervalMs", quickMs);
}

} // namespace

Q_DECLARE_METATYPE(Phases)

class tst_OnboardingSteps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- Accessibility step ---

    void enableNeverGrantedShowsTheHelpAndEndsAfterThirtyChecks()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        shorten(step);
        QSignalSpy forward(&step, &AccessibilityStepPresenter::windowBroughtForward);

        step.appeared();
        QVERIFY(!step.granted());
        step.enable();
        QCOMPARE(rig.accessibility.promptCount(), 1);
        QVERIFY(rig.viewModel.accessibilityPermissionRequested());
        QVERIFY(step.isPolling());

        QVERIFY(rig.runUntil([&] { return !step.isPolling(); }));
        QCOMPARE(step.checksDone(), AccessibilityStepPresenter::maxChecks);
        QVERIFY(step.showDeniedHelp());
        QCOMPARE(forward.count(), 1);
        QVERIFY(!rig.viewModel.accessibilityGranted());
    }

    void aGrantDuringTheChecksIsTakenOverAndEndsThem()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        shorten(step);
        QSignalSpy forward(&step, &AccessibilityStepPresenter::windowBroughtForward);
        // The user switches accessibility on once the window came forward the first time.
        connect(&step, &AccessibilityStepPresenter::windowBroughtForward, &step,
            [&rig] { rig.accessibility.setTrusted(true); });

        step.enable();
        QVERIFY(rig.runUntil([&] { return !step.isPolling(); }));
        QCOMPARE(step.checksDone(), 1);
        QVERIFY(rig.viewModel.accessibilityGranted());
        QVERIFY(rig.state->hasAccessibilityPermission());
        QVERIFY(step.granted());
        QVERIFY(!step.showDeniedHelp());
        QCOMPARE(forward.count(), 2);
    }

    void enableWhileAlreadyTrustedShowsNoHelp()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        shorten(step);
        rig.accessibility.setTrusted(true);
        QSignalSpy granted(&step, &AccessibilityStepPresenter::grantedChanged);

        step.enable();
        QVERIFY(step.granted());
        QVERIFY(granted.count() >= 1);
        QVERIFY(!rig.viewModel.accessibilityGranted());
        QVERIFY(rig.runUntil([&] { return !step.isPolling(); }));
        QVERIFY(!step.showDeniedHelp());
        QCOMPARE(step.checksDone(), 1);
        QVERIFY(rig.viewModel.accessibilityGranted());
    }

    // The desktop switches accessibility on a moment after Enable asked for it: the help never shows, and the
    // grant is there before the first of the checks.
    void aSwitchThatTakesAMomentShowsNoHelp()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        shorten(step);
        QSignalSpy help(&step, &AccessibilityStepPresenter::showDeniedHelpChanged);

        step.enable();
        QVERIFY(!step.granted());
        rig.accessibility.setTrusted(true);
        QVERIFY(rig.runUntil([&] { return !step.isPolling(); }));
        QVERIFY(step.granted());
        QVERIFY(rig.viewModel.accessibilityGranted());
        for (const QList<QVariant>& shown : help)
            QVERIFY(!shown.constFirst().toBool());
    }

    void leavingTheStepEndsTheFollowUp()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        shorten(step);
        QSignalSpy forward(&step, &AccessibilityStepPresenter::windowBroughtForward);
        connect(&step, &AccessibilityStepPresenter::windowBroughtForward, &step, &AccessibilityStepPresenter::stop);

        step.enable();
        QVERIFY(rig.runUntil([&] { return forward.count() == 1; }));
        QVERIFY(!step.isPolling());
        rig.accessibility.setTrusted(true);
        rig.runFor(10 * quickMs);
        QCOMPARE(step.checksDone(), 0);
        QCOMPARE(forward.count(), 1);
        QVERIFY(!rig.viewModel.accessibilityGranted());
    }

    void enableAgainStartsTheFollowUpAfresh()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        step.setProperty("firstWaitMs", 60'000);
        step.enable();
        step.enable();
        QCOMPARE(rig.accessibility.promptCount(), 2);
        QVERIFY(step.isPolling());
        QVERIFY(!step.showDeniedHelp());
    }

    void appearingCopiesTheTrustAndTheSettingsOpenTheDesktopsPanel()
    {
        StateRig rig(true, CalendarAuthorizationStatus::fullAccess);
        AccessibilityStepPresenter step;
        attach(step, rig);
        step.appeared();
        QVERIFY(rig.viewModel.accessibilityGranted());
        QVERIFY(step.granted());
        step.openAccessibilitySettings();
        QCOMPARE(rig.workspace.openedPanes(), QList { Workspace::SettingsPane::accessibility });
    }

    // --- Calendar step ---

    void accountIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("color");
        QTest::newRow("gmail in capitals is Google") << u"Work GMAIL"_s << u"g.circle.fill"_s << u"alertRed"_s;
        QTest::newRow("office anywhere is Exchange") << u"myoffice365"_s << u"envelope.fill"_s << u"infoBlue"_s;
        QTest::newRow("iCloud in any case") << u"ICLOUD family"_s << u"icloud.fill"_s << u"textSecondary"_s;
        QTest::newRow("gmail and outlook: the first rule wins")
            << u"gmail via Outlook"_s << u"g.circle.fill"_s << u"alertRed"_s;
        QTest::newRow("anything else is a plain calendar") << u"Personal"_s << u"calendar"_s << u"warningOrange"_s;
    }

    void accountIcons()
    {
        QFETCH(QString, name);
        QFETCH(QString, symbol);
        QFETCH(QString, color);
        QCOMPARE(CalendarSetupStepPresenter::accountIconSymbol(name), symbol);
        QCOMPARE(CalendarSetupStepPresenter::accountIconColor(name), color);
    }

    void coverage_data()
    {
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("exchange");
        QTest::addColumn<QString>("text");
        QTest::newRow("both connected: maximum coverage")
            << true << true << u"Maximum coverage: all calendar types connected"_s;
        QTest::newRow("only Google: Exchange is missing")
            << true << false << u"Add Outlook/Exchange for full coverage"_s;
        QTest::newRow("only Exchange: Google is missing") << false << true << u"Add Google for full coverage"_s;
        QTest::newRow("neither: both are named")
            << false << false << u"Add Google and Outlook/Exchange for full coverage"_s;
    }

    void coverage()
    {
        QFETCH(bool, google);
        QFETCH(bool, exchange);
        QFETCH(QString, text);
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        CalendarSetupStepPresenter step;
        attach(step, rig);
        rig.viewModel.setHasGoogleCalendar(google);
        rig.viewModel.setHasExchangeCalendar(exchange);
        QCOMPARE(step.coverageText(), text);
        QCOMPARE(step.fullCoverage(), google && exchange);
    }

    void appearingWithAccessReadsTheAccounts()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        rig.calendarStore.addSource({ u"Google (work@example.com)"_s, CalendarSourceType::calDAV });
        rig.calendarStore.addSource({ u"iCloud"_s, CalendarSourceType::calDAV });
        CalendarSetupStepPresenter step;
        attach(step, rig);
        step.appeared();
        QVERIFY(rig.viewModel.calendarGranted());
        QVERIFY(step.granted());
        QCOMPARE(
            rig.viewModel.connectedCalendarAccounts(), (QStringList { u"Google (work@example.com)"_s, u"iCloud"_s }));
        QVERIFY(rig.viewModel.hasGoogleCalendar());
        QVERIFY(!rig.viewModel.hasExchangeCalendar());
        QVERIFY(rig.viewModel.hasICloudCalendar());
        QVERIFY(rig.viewModel.calendarAccountsRefreshed());
    }

    void appearingWithoutAccessReadsNothing()
    {
        StateRig rig(false, CalendarAuthorizationStatus::notDetermined);
        rig.viewModel.setCalendarGranted(true);
        CalendarSetupStepPresenter step;
        attach(step, rig);
        step.appeared();
        QVERIFY(!rig.viewModel.calendarGranted());
        QVERIFY(!step.granted());
        QVERIFY(!rig.viewModel.calendarAccountsRefreshed());
    }

    void theAccessAnswer_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted: accounts read and the window comes forward") << true;
        QTest::newRow("refused: the access question is offered again") << false;
    }

    void theAccessAnswer()
    {
        QFETCH(bool, granted);
        StateRig rig(false, CalendarAuthorizationStatus::notDetermined);
        rig.calendarStore.addSource({ u"Exchange"_s, CalendarSourceType::exchange });
        CalendarSetupStepPresenter step;
        attach(step, rig);
        QSignalSpy forward(&step, &CalendarSetupStepPresenter::windowBroughtForward);

        step.allowCalendarAccess();
        QCOMPARE(rig.calendarStore.pendingRequestCount(), 1);
        rig.calendarStore.answerRequest(granted);
        QVERIFY(rig.runUntil([&] { return rig.viewModel.calendarPermissionRequested(); }));
        QCOMPARE(rig.viewModel.calendarGranted(), granted);
        QCOMPARE(rig.viewModel.calendarAccountsRefreshed(), granted);
        QCOMPARE(rig.viewModel.hasExchangeCalendar(), granted);
        QCOMPARE(forward.count(), granted ? 1 : 0);
        QCOMPARE(rig.calendarWindow.showCount(), granted ? 0 : 1);
    }

    // Refused from the step, then granted through the Calendar Access window: the step lists the accounts as its
    // own grant would, with no refresh asked for.
    void aGrantAfterARefusalFromElsewhereListsTheAccounts()
    {
        StateRig rig(false, CalendarAuthorizationStatus::notDetermined);
        rig.calendarStore.addSource({ u"Exchange"_s, CalendarSourceType::exchange });
        CalendarSetupStepPresenter step;
        attach(step, rig);
        step.allowCalendarAccess();
        rig.calendarStore.answerRequest(false);
        QVERIFY(rig.runUntil([&] { return rig.calendarWindow.showCount() == 1; }));
        QVERIFY(!rig.viewModel.calendarAccountsRefreshed());

        rig.state->requestCalendarAccess({});
        rig.calendarStore.answerRequest(true);
        QVERIFY(rig.runUntil([&] { return rig.viewModel.calendarGranted(); }));
        QVERIFY(step.granted());
        QCOMPARE(rig.viewModel.connectedCalendarAccounts(), QStringList { u"Exchange"_s });
        QVERIFY(rig.viewModel.hasExchangeCalendar());
        QVERIFY(rig.viewModel.calendarAccountsRefreshed());
    }

    void accountPollingEndsAfterFortyAndRaisesOnlyForANewAccount()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        CalendarSetupStepPresenter step;
        attach(step, rig);
        step.setProperty("pollIntervalMs", quickMs);
        QSignalSpy forward(&step, &CalendarSetupStepPresenter::windowBroughtForward);
        // An account appears at the 5th poll and is removed at the 10th.
        connect(&rig.viewModel, &OnboardingViewModel::calendarAccountsRefreshedChanged, &step, [&] {
            if (step.pollCount() == 4)
                rig.calendarStore.addSource({ u"Work"_s, CalendarSourceType::calDAV });
            if (step.pollCount() == 9)
                rig.calendarStore.clearSources();
        });

        step.openInternetAccounts();
        QCOMPARE(rig.workspace.openedPanes(), QList { Workspace::SettingsPane::internetAccounts });
        QVERIFY(step.isPolling());
        QVERIFY(rig.runUntil([&] { return !step.isPolling(); }));
        QCOMPARE(step.pollCount(), CalendarSetupStepPresenter::maxPolls);
        QCOMPARE(forward.count(), 1);
        QCOMPARE(forward.first().first().toBool(), false);
    }

    void pollingRestartsFromZeroAndEndsWithTheStep()
    {
        StateRig rig(false, CalendarAuthorizationStatus::fullAccess);
        CalendarSetupStepPresenter step;
        attach(step, rig);
        step.setProperty("pollIntervalMs", quickMs);
        connect(&rig.viewModel, &OnboardingViewModel::calendarAccountsRefreshedChanged, &step, [&] {
            if (step.pollCount() == 3)
                step.stop();
        });
        step.startAccountPolling();
        QVERIFY(rig.runUntil([&] { return !step.isPolling(); }));
        QCOMPARE(step.pollCount(), 3);
        rig.runFor(10 * quickMs);
        QCOMPARE(step.pollCount(), 3);

        step.setProperty("pollIntervalMs", 60'000);
        step.startAccountPolling();
        QCOMPARE(step.pollCount(), 0);
        QVERIFY(step.isPolling());
    }

    // --- Live detection step ---

    void phasesFollowThePermissions_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<Phases>("phases");
        QTest::newRow("both granted: processes, calendar, meetings, done")
            << true << true << Phases { Phase::process, Phase::calendar, Phase::meeting, Phase::done };
        QTest::newRow("calendar only: processes, calendar, done, done")
            << false << true << Phases { Phase::process, Phase::calendar, Phase::done, Phase::done };
        QTest::newRow("accessibility only: meetings from the first change")
            << true << false << Phases { Phase::process, Phase::meeting, Phase::meeting, Phase::done };
        QTest::newRow("neither: done from the first change")
            << false << false << Phases { Phase::process, Phase::done, Phase::done, Phase::done };
    }

    void phasesFollowThePermissions()
    {
        QFETCH(bool, trusted);
        QFETCH(bool, calendar);
        QFETCH(Phases, phases);
        StateRig rig(trusted, calendar ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied);
        DetectionLiveStepPresenter step;
        step.setAppState(rig.state.get());
        step.setScheduler(rig.time.scheduler());
        step.setProperty("calendarPhaseMs", 8);
        step.setProperty("meetingPhaseMs", 13);
        step.setProperty("resultsMs", 18);
        Phases seen;
        connect(&step, &DetectionLiveStepPresenter::scanPhaseChanged, &step, [&](Phase phase) { seen.append(phase); });
        QSignalSpy results(&step, &DetectionLiveStepPresenter::showResultsChanged);

        step.start();
        QVERIFY(!step.showResults());
        QCOMPARE(step.phaseText(), u"Scanning processes..."_s);
        QVERIFY(rig.runUntil([&] { return step.showResults(); }));
        QCOMPARE(seen, phases);
        QCOMPARE(results.count(), 1);
        QCOMPARE(step.phaseText(), u"Scan complete"_s);
    }

    void leavingTheLastStepStopsItsSequence()
    {
        StateRig rig(true, CalendarAuthorizationStatus::fullAccess);
        DetectionLiveStepPresenter step;
        step.setAppState(rig.state.get());
        step.setScheduler(rig.time.scheduler());
        step.setProperty("resultsMs", quickMs);
        step.start();
        step.stop();
        rig.runFor(10 * quickMs);
        QVERIFY(!step.showResults());
        QCOMPARE(step.scanPhase(), Phase::process);
    }

    void phaseTexts()
    {
        for (const Phase phase : { Phase::process, Phase::calendar, Phase::meeting, Phase::done })
            QCOMPARE(
                DetectionLiveStepPresenter::scanPhaseFromRawValue(DetectionLiveStepPresenter::rawValue(phase)), phase);
        QVERIFY(!DetectionLiveStepPresenter::scanPhaseFromRawValue(u"scan complete"_s));
        QCOMPARE(DetectionLiveStepPresenter::symbol(Phase::meeting), u"person.2"_s);
    }

    // --- First scan summary ---

    void summaryTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("headline");
        QTest::newRow("none is all clear") << 0 << u"All Clear"_s;
        QTest::newRow("one bot, singular") << 1 << u"1 Bot Found"_s;
        QTest::newRow("two bots, plural") << 2 << u"2 Bots Found"_s;
    }

    void summaryTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, headline);
        QCOMPARE(OnboardingSummary::headlineFor(count), headline);
    }

    void scannedSources_data()
    {
        QTest::addColumn<bool>("calendar");
        QTest::addColumn<bool>("meetings");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("both") << true << true
                              << u"Scanned processes, calendar, meetings -- your computer is clear of known AI bots."_s;
        QTest::newRow("meetings without calendar")
            << false << true << u"Scanned processes, meetings -- your computer is clear of known AI bots."_s;
        QTest::newRow("processes alone") << false << false
                                         << u"Scanned processes -- your computer is clear of known AI bots."_s;
    }

    void scannedSources()
    {
        QFETCH(bool, calendar);
        QFETCH(bool, meetings);
        QFETCH(QString, sentence);
        QCOMPARE(OnboardingSummary::scannedSourcesSentenceFor(calendar, meetings), sentence);
    }

    void rowTextsAndBadgeLabels()
    {
        ParticipantBotDetection participant;
        participant.botDisplayName = u"Otter.ai"_s;
        participant.platformName = u"Zoom"_s;
        QCOMPARE(OnboardingSummary::participantRow(participant), u"Otter.ai (Zoom)"_s);
        RecordingIndicatorDetection banner;
        banner.indicatorType = IndicatorType::copilot;
        banner.platformName = u"Teams"_s;
        QCOMPARE(OnboardingSummary::indicatorRow(banner), u"copilot (Teams)"_s);
        QCOMPARE(OnboardingSummary::sourceBadgeLabel(u"Calendar"_s, false), u"Calendar detection not configured"_s);
        QCOMPARE(OnboardingSummary::sourceBadgeLabel(u"Process"_s, true), u"Process detection active"_s);
    }

    // The summary follows the state: a bot that appears turns all clear into a card of its own.
    void summaryFollowsTheFindings()
    {
        StateRig rig(false, CalendarAuthorizationStatus::denied);
        OnboardingSummary summary(*rig.state);
        QVERIFY(summary.allClear());
        QCOMPARE(summary.rowCount(), 0);
        QVERIFY(!summary.calendarActive() && !summary.meetingActive());

        rig.processes.addProcess(812, u"/opt/otter/otter"_s);
        rig.state->processMonitor()->scan();
        QVERIFY(rig.runUntil([&] { return !summary.allClear(); }));
        QCOMPARE(summary.rowCount(), 1);
        const QModelIndex card = summary.index(0);
        QCOMPARE(card.data(OnboardingSummary::titleRole).toString(), u"On This Computer"_s);
        QCOMPARE(card.data(OnboardingSummary::rowsRole).toStringList(),
            QStringList { rig.state->detectedBots().first().name });
        QCOMPARE(summary.headline(), u"1 Bot Found"_s);
    }
};

QTEST_MAIN(tst_OnboardingSteps)
#include "tst_OnboardingSteps.moc"
