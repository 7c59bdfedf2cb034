#include "state/AppState.h"

#include "monitors/ProcessMonitor.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "state/NotificationManager.h"

// Skeleton: the monitors are created; settings, wiring and start-up come with the application-state work.
AppState::AppState(const AppServices& services, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(new AppSettings(this))
    , m_processMonitor(
          std::make_unique<ProcessMonitor>(services.runningApplications, services.processTable, services.clock))
    , m_calendarMonitor(std::make_unique<CalendarMonitor>(services.calendarStore, services.defaults, services.clock))
    , m_participantMonitor(std::make_unique<MeetingParticipantMonitor>(
          services.accessibility, services.runningApplications, services.workspace, services.clock))
    , m_notificationManager(std::make_unique<NotificationManager>(services.notifications, services.clock))
{ }

AppState::~AppState() = default;

void AppState::setSelectedTemplate(ObjectionTemplate value)
{
    m_selectedTemplate = value;
    Q_EMIT selectedTemplateChanged(value);
}

void AppState::setShowingLogSheet(bool value)
{
    m_showingLogSheet = value;
    Q_EMIT showingLogSheetChanged(value);
}

void AppState::setShowingObjectionToast(bool value)
{
    m_showingObjectionToast = value;
    Q_EMIT showingObjectionToastChanged(value);
}

void AppState::setObjectionLog(QList<ObjectionRecord> value)
{
    m_objectionLog = std::move(value);
    Q_EMIT objectionLogChanged(m_objectionLog);
}

QDateTime AppState::lastProcessScanDateTime() const
{
    return m_lastProcessScanDate ? m_lastProcessScanDate->toDateTime() : QDateTime();
}

int AppState::totalDetectionCount() const
{
    return int(m_detectedBots.size() + m_calendarDetections.size() + m_participantBotDetections.size()
        + m_recordingIndicators.size());
}

void AppState::loadSettings() { }
void AppState::saveSettings() { }
void AppState::applyLaunchAtLogin() { }
void AppState::saveDetectionLog() { }
void AppState::saveObjectionLog() { }
void AppState::removeLegacyKeys() { }
void AppState::startupChecks() { }
void AppState::showStartupAlert() { }
void AppState::startAccessibilityRecheck() { }
void AppState::startMonitoring() { }
void AppState::stopMonitoring() { }
void AppState::rescanNow() { }
void AppState::toggleCalendarMonitor() { }
void AppState::toggleParticipantMonitor() { }
void AppState::completeOnboarding() { }
void AppState::refreshAccessibilityPermission() { }
void AppState::requestAccessibilityPrompt() { }
void AppState::requestCalendarAccess(std::function<void(bool)> completion)
{
    if (completion)
        completion(false);
}
void AppState::refreshCalendarAccounts() { }
void AppState::showCalendarPermissionWindow() { }
void AppState::openInternetAccountsSettings() { }
void AppState::handleProcessBot(const DetectedBot&) { }
void AppState::handleCalendarBot(const CalendarBotDetection&) { }
void AppState::handleParticipantBot(const ParticipantBotDetection&) { }
void AppState::handleRecordingIndicator(const RecordingIndicatorDetection&) { }
void AppState::showAlertPanel(const QString&, const QString&, const QString&) { }
