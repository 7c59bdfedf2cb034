#pragma once

#include "platform/Scheduler.h"
#include "state/AppState.h"
#include "state/presenters/OnboardingViewModel.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

// The accessibility step's behaviour: the Enable action, the follow-up that shows the manual setup help and
// watches for the grant, and the desktop's accessibility settings. Its polling ends with the step.
class AccessibilityStepPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState* appState READ appState WRITE setAppState REQUIRED)
    Q_PROPERTY(OnboardingViewModel* viewModel READ viewModel WRITE setViewModel REQUIRED)
    Q_PROPERTY(QObject* window READ window WRITE setWindow)
    Q_PROPERTY(bool granted READ granted NOTIFY grantedChanged)
    Q_PROPERTY(bool showDeniedHelp READ showDeniedHelp NOTIFY showDeniedHelpChanged)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY isPollingChanged)
    Q_PROPERTY(int firstWaitMs MEMBER m_firstWaitMs)
    Q_PROPERTY(int forwardWaitMs MEMBER m_forwardWaitMs)
    Q_PROPERTY(int checkIntervalMs MEMBER m_checkIntervalMs)

public:
    static constexpr int maxChecks = 30;

    explicit AccessibilityStepPresenter(QObject* parent = nullptr);
    ~AccessibilityStepPresenter() override;

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);
    OnboardingViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(OnboardingViewModel* viewModel);
    // The onboarding window, brought forward as the step's follow-up needs.
    QObject* window() const { return m_window; }
    void setWindow(QObject* window) { m_window = window; }

    // The view model's flag, else the state's trust.
    bool granted() const;
    bool showDeniedHelp() const { return m_showDeniedHelp; }
    bool isPolling() const { return m_phase != Phase::idle; }
    int checksDone() const { return m_checks; }

    // The step came on screen: the view model takes the state's current trust.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void enable();
    Q_INVOKABLE void openAccessibilitySettings();
    // The step left the screen: the follow-up ends.
    Q_INVOKABLE void stop();
    // The event loop's timers unless a test hands its own time.
    void setScheduler(Scheduler scheduler) { m_timer.setScheduler(std::move(scheduler)); }

Q_SIGNALS:
    // Fires when the view model's flag or the state's trust was published.
    void grantedChanged();
    void showDeniedHelpChanged(bool showDeniedHelp);
    void isPollingChanged(bool isPolling);
    // Fires each time the follow-up brought the onboarding window forward.
    void windowBroughtForward();

private:
    enum class Phase { idle, firstWait, forwardWait, checking };
    void advance();
    void setPhase(Phase phase, int waitMs);
    void setShowDeniedHelp(bool value);
    void bringForward();

    QPointer<AppState> m_appState;
    QPointer<OnboardingViewModel> m_viewModel;
    QPointer<QObject> m_window;
    SchedulerTimer m_timer;
    Phase m_phase = Phase::idle;
    int m_checks = 0;
    bool m_showDeniedHelp = false;
    int m_firstWaitMs = 1000;
    int m_forwardWaitMs = 500;
    int m_checkIntervalMs = 2000;
};
