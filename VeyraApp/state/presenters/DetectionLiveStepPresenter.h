#pragma once

#include "platform/Scheduler.h"
#include "state/AppState.h"
#include "state/presenters/OnboardingSummary.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

// The last step's timed first-scan display: the phases through the sources the user enabled, then the summary of
// what the state holds. The timers belong to the step and end with it.
class DetectionLiveStepPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState* appState READ appState WRITE setAppState REQUIRED)
    Q_PROPERTY(ScanPhase scanPhase READ scanPhase NOTIFY scanPhaseChanged)
    Q_PROPERTY(QString phaseText READ phaseText NOTIFY scanPhaseChanged)
    Q_PROPERTY(QString phaseSymbol READ phaseSymbol NOTIFY scanPhaseChanged)
    Q_PROPERTY(bool showResults READ showResults NOTIFY showResultsChanged)
    Q_PROPERTY(OnboardingSummary* summary READ summary NOTIFY appStateChanged)
    Q_PROPERTY(int calendarPhaseMs MEMBER m_calendarPhaseMs)
    Q_PROPERTY(int meetingPhaseMs MEMBER m_meetingPhaseMs)
    Q_PROPERTY(int resultsMs MEMBER m_resultsMs)

public:
    enum class ScanPhase { process, calendar, meeting, done };
    Q_ENUM(ScanPhase)

    explicit DetectionLiveStepPresenter(QObject* parent = nullptr);
    ~DetectionLiveStepPresenter() override;

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);

    ScanPhase scanPhase() const { return m_scanPhase; }
    QString phaseText() const { return rawValue(m_scanPhase); }
    QString phaseSymbol() const { return symbol(m_scanPhase); }
    bool showResults() const { return m_showResults; }
    OnboardingSummary* summary() const { return m_summary.get(); }

    // The phase line; a phase is made from exactly these texts.
    static QString rawValue(ScanPhase phase);
    static std::optional<ScanPhase> scanPhaseFromRawValue(const QString& raw);
    static QString symbol(ScanPhase phase);

    // The step came on screen: the sequence starts from the process phase.
    Q_INVOKABLE void start();
    // The step left the screen: the sequence ends where it is.
    Q_INVOKABLE void stop();
    // The event loop's timers unless a test hands its own time.
    void setScheduler(const Scheduler& scheduler);

Q_SIGNALS:
    void scanPhaseChanged(DetectionLiveStepPresenter::ScanPhase scanPhase);
    // Fires once per showing, when the summary replaces the scan display.
    void showResultsChanged(bool showResults);
    void appStateChanged();

private:
    void setScanPhase(ScanPhase phase);
    bool calendarGranted() const { return m_appState && m_appState->hasCalendarAccess(); }
    bool meetingGranted() const { return m_appState && m_appState->hasAccessibilityPermission(); }

    QPointer<AppState> m_appState;
    std::unique_ptr<OnboardingSummary> m_summary;
    SchedulerTimer m_calendarPhaseTimer;
    SchedulerTimer m_meetingPhaseTimer;
    SchedulerTimer m_resultsTimer;
    ScanPhase m_scanPhase = ScanPhase::process;
    bool m_showResults = false;
    int m_calendarPhaseMs = 800;
    int m_meetingPhaseMs = 1300;
    int m_resultsMs = 1800;
};
