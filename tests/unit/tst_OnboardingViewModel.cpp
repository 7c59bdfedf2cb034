#include "state/presenters/OnboardingViewModel.h"

#include <QSignalSpy>
#include <QTest>

using Steps = QList<OnboardingStep>;
using enum OnboardingStep;

namespace {

OnboardingViewModel* makeViewModel(QObject* parent, bool accessibilityGranted, bool calendarGranted)
{
    auto* viewModel = new OnboardingViewModel(parent);
    viewModel->setAccessibilityGranted(accessibilityGranted);
    viewModel->setCalendarGranted(calendarGranted);
    return viewModel;
}

// Walks with `step` until the step stops changing; the steps seen, the first one included.
Steps walkAll(OnboardingViewModel& viewModel, void (OnboardingViewModel::*step)())
{
    Steps seen { viewModel.currentStep() };
    for (int guard = 0; guard < 10; ++guard) {
        (viewModel.*step)();
        if (viewModel.currentStep() == seen.last())
            break;
        seen.append(viewModel.currentStep());
    }
    return seen;
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class tst_OnboardingViewModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOnWelcomeWithNothingGranted()
    {
        OnboardingViewModel viewModel;
        QCOMPARE(viewModel.currentStep(), welcome);
        QVERIFY(!viewModel.calendarGranted() && !viewModel.accessibilityGranted());
        QVERIFY(!viewModel.calendarPermissionRequested() && !viewModel.accessibilityPermissionRequested());
        QVERIFY(viewModel.connectedCalendarAccounts().isEmpty());
        QVERIFY(!viewModel.hasGoogleCalendar() && !viewModel.hasExchangeCalendar() && !viewModel.hasICloudCalendar());
        QVERIFY(!viewModel.calendarAccountsRefreshed());
        QVERIFY(!viewModel.canGoBack());
    }

    void stepsHaveTheirRawValues()
    {
        for (int raw = 0; raw < 5; ++raw)
            QCOMPARE(int(*onboardingStepFromRawValue(raw)), raw);
        QVERIFY(!onboardingStepFromRawValue(-1));
        QVERIFY(!onboardingStepFromRawValue(5));
    }

    void walksEveryStepThatIsStillNeeded_data()
    {
        QTest::addColumn<bool>("accessibilityGranted");
        QTest::addColumn<bool>("calendarGranted");
        QTest::addColumn<Steps>("walk");

        QTest::newRow("nothing granted: all five steps")
            << false << false << Steps { welcome, privacyPledge, accessibility, calendarSetup, detectionLive };
        QTest::newRow("accessibility granted: its step is skipped")
            << true << false << Steps { welcome, privacyPledge, calendarSetup, detectionLive };
        QTest::newRow("calendar granted: the accessibility step leads to the last")
            << false << true << Steps { welcome, privacyPledge, accessibility, detectionLive };
        QTest::newRow("both granted: welcome, pledge, last")
            << true << true << Steps { welcome, privacyPledge, detectionLive };
    }

    // Forward and back walk the same steps; the indicator and the progress bar follow the position.
    void walksEveryStepThatIsStillNeeded()
    {
        QFETCH(bool, accessibilityGranted);
        QFETCH(bool, calendarGranted);
        QFETCH(Steps, walk);

        auto* viewModel = makeViewModel(this, accessibilityGranted, calendarGranted);
        QCOMPARE(viewModel->visibleSteps(), walk);
        QCOMPARE(viewModel->visibleStepCount(), walk.size());

        const qsizetype n = walk.size();
        for (qsizetype i = 0; i < n; ++i) {
            QCOMPARE(viewModel->currentStep(), walk[i]);
            QCOMPARE(viewModel->currentStepIndex(), int(i));
            QCOMPARE(viewModel->progress(), double(i + 1) / double(n));
            QCOMPARE(viewModel->canGoBack(), i > 0);
            if (i + 1 < n)
                viewModel->next();
        }

        QSignalSpy stepChanges(viewModel, &OnboardingViewModel::currentStepChanged);
        viewModel->next();
        QCOMPARE(viewModel->currentStep(), detectionLive);
        QCOMPARE(stepChanges.count(), 0);

        Steps backwards = walkAll(*viewModel, &OnboardingViewModel::back);
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(backwards, walk);
        QCOMPARE(stepChanges.count(), n - 1);

        stepChanges.clear();
        viewModel->back();
        QCOMPARE(viewModel->currentStep(), welcome);
        QCOMPARE(stepChanges.count(), 0);
    }

    void progressRunsInFifthsWithEveryStepVisible()
    {
        OnboardingViewModel viewModel;
        QList<double> seen;
        for (int i = 0; i < 5; ++i, viewModel.next())
            seen.append(viewModel.progress());
        QCOMPARE(seen, (QList<double> { 0.2, 0.4, 0.6, 0.8, 1.0 }));
    }

    void aFlagTurningTrueOnItsOwnStep_data()
    {
        QTest::addColumn<int>("forwardPresses");
        QTest::addColumn<bool>("grantAccessibility");
        QTest::addColumn<OnboardingStep>("expectedStep");
        QTest::addColumn<OnboardingStep>("nextStep");
        QTest::addColumn<OnboardingStep>("backFromNext");

        QTest::newRow("accessibility granted on its step, then forward, then back to the pledge")
            << 2 << true << accessibility << calendarSetup << privacyPledge;
        QTest::newRow("calendar granted on its step, then forward, then back to accessibility")
            << 3 << false << calendarSetup << detectionLive << accessibility;
    }

    // The granted step leaves the visible list while still on screen: index 0, progress 1, back still possible.
    void aFlagTurningTrueOnItsOwnStep()
    {
        QFETCH(int, forwardPresses);
        QFETCH(bool, grantAccessibility);
        QFETCH(OnboardingStep, expectedStep);
        QFETCH(OnboardingStep, nextStep);
        QFETCH(OnboardingStep, backFromNext);

        OnboardingViewModel viewModel;
        for (int i = 0; i < forwardPresses; ++i)
            viewModel.next();
        QCOMPARE(viewModel.currentStep(), expectedStep);

        QSignalSpy navigation(&viewModel, &OnboardingViewModel::navigationChanged);
        if (grantAccessibility)
            viewModel.setAccessibilityGranted(true);
        else
            viewModel.setCalendarGranted(true);
        QCOMPARE(navigation.count(), 1);
        QCOMPARE(viewModel.currentStep(), expectedStep);
        QCOMPARE(viewModel.visibleStepCount(), 4);
        QCOMPARE(viewModel.currentStepIndex(), 0);
        QCOMPARE(viewModel.progress(), 1.0);
        QVERIFY(viewModel.canGoBack());

        viewModel.next();
        QCOMPARE(viewModel.currentStep(), nextStep);
        viewModel.back();
        QCOMPARE(viewModel.currentStep(), backFromNext);
    }

    void everyAssignmentIsPublished()
    {
        OnboardingViewModel viewModel;
        QSignalSpy granted(&viewModel, &OnboardingViewModel::calendarGrantedChanged);
        QSignalSpy accounts(&viewModel, &OnboardingViewModel::connectedCalendarAccountsChanged);
        viewModel.setCalendarGranted(false);
        viewModel.setCalendarGranted(false);
        viewModel.setConnectedCalendarAccounts({});
        QCOMPARE(granted.count(), 2);
        QCOMPARE(accounts.count(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_OnboardingViewModel)
#include "tst_OnboardingViewModel.moc"
