#include "state/presenters/DetectionLiveStepPresenter.h"

using namespace Qt::StringLiterals;

DetectionLiveStepPresenter::DetectionLiveStepPresenter(QObject* parent)
    : QObject(parent)
    // Each delayed phase reads the permissions when it runs, not when the step came on screen.
    , m_calendarPhaseTimer(timerScheduler(this),
          [this] {
              setScanPhase(calendarGranted() ? ScanPhase::calendar
                      : meetingGranted()     ? ScanPhase::meeting
                                             : ScanPhase::done);
          })
    , m_meetingPhaseTimer(
          timerScheduler(this), [this] { setScanPhase(meetingGranted() ? ScanPhase::meeting : ScanPhase::done); })
    , m_resultsTimer(timerScheduler(this), [this] {
        setScanPhase(ScanPhase::done);
        m_showResults = true;
        Q_EMIT showResultsChanged(true);
    })
{ }

void DetectionLiveStepPresenter::setScheduler(const Scheduler& scheduler)
{
    for (SchedulerTimer* timer : { &m_calendarPhaseTimer, &m_meetingPhaseTimer, &m_resultsTimer })
        timer->setScheduler(scheduler);
}

DetectionLiveStepPresenter::~DetectionLiveStepPresenter() = default;

void DetectionLiveStepPresenter::setAppState(AppState* appState)
{
    m_appState = appState;
    m_summary.reset(appState ? new OnboardingSummary(*appState) : nullptr);
    Q_EMIT appStateChanged();
}

QString DetectionLiveStepPresenter::rawValue(ScanPhase phase)
{
    switch (phase) {
    case ScanPhase::process:
        return u"Scanning processes..."_s;
    case ScanPhase::calendar:
        return u"Checking calendar..."_s;
    case ScanPhase::meeting:
        return u"Looking for meeting participants..."_s;
    case ScanPhase::done:
        return u"Scan complete"_s;
    }
    return {};
}

std::optional<DetectionLiveStepPresenter::ScanPhase> DetectionLiveStepPresenter::scanPhaseFromRawValue(
    const QString& raw)
{
    for (const ScanPhase phase : { ScanPhase::process, ScanPhase::calendar, ScanPhase::meeting, ScanPhase::done }) {
        if (rawValue(phase) == raw)
            return phase;
    }
    return std::nullopt;
}

QString DetectionLiveStepPresenter::symbol(ScanPhase phase)
{
    switch (phase) {
    case ScanPhase::process:
        return u"magnifyingglass"_s;
    case ScanPhase::calendar:
        return u"calendar"_s;
    case ScanPhase::meeting:
        return u"person.2"_s;
    case ScanPhase::done:
        return u"checkmark"_s;
    }
    return {};
}

void DetectionLiveStepPresenter::start()
{
    stop();
    if (m_showResults) {
        m_showResults = false;
        Q_EMIT showResultsChanged(false);
    }
    setScanPhase(ScanPhase::process);
    m_calendarPhaseTimer.start(std::chrono::milliseconds(m_calendarPhaseMs));
    m_meetingPhaseTimer.start(std::chrono::milliseconds(m_meetingPhaseMs));
    m_resultsTimer.start(std::chrono::milliseconds(m_resultsMs));
}

void DetectionLiveStepPresenter::stop()
{
    for (SchedulerTimer* timer : { &m_calendarPhaseTimer, &m_meetingPhaseTimer, &m_resultsTimer })
        timer->stop();
}

void DetectionLiveStepPresenter::setScanPhase(ScanPhase phase)
{
    m_scanPhase = phase;
    Q_EMIT scanPhaseChanged(phase);
}
