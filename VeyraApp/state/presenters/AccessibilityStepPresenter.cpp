#include "state/presenters/AccessibilityStepPresenter.h"

#include "monitors/participant/MeetingParticipantMonitor.h"
#include "state/presenters/OnboardingWindowFront.h"

AccessibilityStepPresenter::AccessibilityStepPresenter(QObject* parent)
    : QObject(parent)
    , m_timer(timerScheduler(this), [this] { advance(); })
{ }

AccessibilityStepPresenter::~AccessibilityStepPresenter() = default;

void AccessibilityStepPresenter::setAppState(AppState* appState)
{
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    if (appState)
        connect(
            appState, &AppState::hasAccessibilityPermissionChanged, this, &AccessibilityStepPresenter::grantedChanged);
    Q_EMIT grantedChanged();
}

void AccessibilityStepPresenter::setViewModel(OnboardingViewModel* viewModel)
{
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = viewModel;
    if (viewModel)
        connect(viewModel, &OnboardingViewModel::accessibilityGrantedChanged, this,
            &AccessibilityStepPresenter::grantedChanged);
    Q_EMIT grantedChanged();
}

bool AccessibilityStepPresenter::granted() const
{
    return (m_viewModel && m_viewModel->accessibilityGranted())
        || (m_appState && m_appState->hasAccessibilityPermission());
}

void AccessibilityStepPresenter::appeared()
{
    if (m_appState && m_viewModel)
        m_viewModel->setAccessibilityGranted(m_appState->hasAccessibilityPermission());
}

void AccessibilityStepPresenter::enable()
{
    if (!m_appState)
        return;
    m_appState->requestAccessibilityPrompt();
    if (m_viewModel)
        m_viewModel->setAccessibilityPermissionRequested(true);
    m_checks = 0;
    setPhase(Phase::firstWait, m_firstWaitMs);
}

void AccessibilityStepPresenter::openAccessibilitySettings()
{
    if (m_appState)
        m_appState->participantMonitor()->openAccessibilitySettings();
}

void AccessibilityStepPresenter::stop()
{
    setPhase(Phase::idle, 0);
}

void AccessibilityStepPresenter::setPhase(Phase phase, int waitMs)
{
    const bool wasPolling = isPolling();
    m_phase = phase;
    if (phase == Phase::idle)
        m_timer.stop();
    else
        m_timer.start(std::chrono::milliseconds(waitMs));
    if (wasPolling != isPolling())
        Q_EMIT isPollingChanged(isPolling());
}

void AccessibilityStepPresenter::advance()
{
    if (!m_appState) {
        stop();
        return;
    }
    switch (m_phase) {
    case Phase::idle:
        return;
    case Phase::firstWait:
        // The desktop switches accessibility on a moment after it was asked: its answer now decides, not the
        // trust read when it was asked.
        if (!m_appState->hasAccessibilityPermission())
            m_appState->refreshAccessibilityPermission();
        if (!m_appState->hasAccessibilityPermission())
            setShowDeniedHelp(true);
        setPhase(Phase::forwardWait, m_forwardWaitMs);
        return;
    case Phase::forwardWait:
        setPhase(Phase::checking, m_checkIntervalMs);
        bringForward();
        return;
    case Phase::checking:
        ++m_checks;
        m_appState->refreshAccessibilityPermission();
        if (m_appState->hasAccessibilityPermission()) {
            if (m_viewModel)
                m_viewModel->setAccessibilityGranted(true);
            setShowDeniedHelp(false);
            stop();
            bringForward();
        } else if (m_checks >= maxChecks) {
            stop();
        } else {
            setPhase(Phase::checking, m_checkIntervalMs);
        }
        return;
    }
}

void AccessibilityStepPresenter::setShowDeniedHelp(bool value)
{
    m_showDeniedHelp = value;
    Q_EMIT showDeniedHelpChanged(value);
}

void AccessibilityStepPresenter::bringForward()
{
    bringOnboardingWindowForward(m_window, true);
    Q_EMIT windowBroughtForward();
}
