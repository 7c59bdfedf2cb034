#pragma once

#include "logging/LastingCondition.h"
#include "model/DetectionEvent.h"
#include "model/Detections.h"
#include "model/Enumerations.h"
#include "model/ObjectionRecord.h"
#include "state/AppServices.h"
#include "state/AppSettings.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CalendarMonitor;
class MeetingParticipantMonitor;
class NotificationManager;
class ProcessMonitor;

// The one application state: owns the three monitors, mirrors their findings, keeps the settings and the
// detection and objection logs, and starts everything in order. Every view binds to it.
//
// Every published property emits its NOTIFY signal on every assignment, also when the value does not change.
// QML reads the scalar properties; the lists reach QML through the list models of state/presenters.
// The objection flow (recordObjection, speakObjection, handleObjectAction) is defined in AppStateObjection.cpp.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(QList<DetectedBot> detectedBots READ detectedBots NOTIFY detectedBotsChanged)
    Q_PROPERTY(QList<CalendarBotDetection> calendarDetections READ calendarDetections NOTIFY calendarDetectionsChanged)
    Q_PROPERTY(bool isCalendarMonitoring READ isCalendarMonitoring NOTIFY isCalendarMonitoringChanged)
    Q_PROPERTY(bool hasCalendarAccess READ hasCalendarAccess NOTIFY hasCalendarAccessChanged)
    Q_PROPERTY(QList<ParticipantBotDetection> participantBotDetections READ participantBotDetections NOTIFY
            participantBotDetectionsChanged)
    Q_PROPERTY(QList<RecordingIndicatorDetection> recordingIndicators READ recordingIndicators NOTIFY
            recordingIndicatorsChanged)
    Q_PROPERTY(bool isParticipantMonitoring READ isParticipantMonitoring NOTIFY isParticipantMonitoringChanged)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY hasAccessibilityPermissionChanged)
    // Empty while no meeting window is watched.
    Q_PROPERTY(QString activeMeetingPlatform READ activeMeetingPlatformText NOTIFY activeMeetingPlatformChanged)
    Q_PROPERTY(AppSettings* settings READ settings CONSTANT)
    Q_PROPERTY(QList<ObjectionRecord> objectionLog READ objectionLog NOTIFY objectionLogChanged)
    Q_PROPERTY(ObjectionTemplate selectedTemplate READ selectedTemplate WRITE setSelectedTemplate NOTIFY
            selectedTemplateChanged)
    Q_PROPERTY(bool showingObjectionToast READ showingObjectionToast NOTIFY showingObjectionToastChanged)
    // The toast's line: what the latest objection's speech and copy really did.
    Q_PROPERTY(QString objectionToastSubtitle READ objectionToastSubtitle NOTIFY objectionToastSubtitleChanged)
    Q_PROPERTY(QList<DetectionEvent> detectionLog READ detectionLog NOTIFY detectionLogChanged)
    // Invalid before the first process scan.
    Q_PROPERTY(QDateTime lastProcessScanDate READ lastProcessScanDateTime NOTIFY lastProcessScanDateChanged)
    Q_PROPERTY(bool showingLogSheet READ showingLogSheet WRITE setShowingLogSheet NOTIFY showingLogSheetChanged)
    Q_PROPERTY(bool hasActiveThreats READ hasActiveThreats NOTIFY hasActiveThreatsChanged)
    Q_PROPERTY(int totalDetectionCount READ totalDetectionCount NOTIFY hasActiveThreatsChanged)
    Q_PROPERTY(QStringList calendarAccountNames READ calendarAccountNames NOTIFY calendarAccountNamesChanged)
    Q_PROPERTY(bool hasGoogleCalendar READ hasGoogleCalendar NOTIFY hasGoogleCalendarChanged)
    Q_PROPERTY(bool hasExchangeCalendar READ hasExchangeCalendar NOTIFY hasExchangeCalendarChanged)
    Q_PROPERTY(bool needsCalendarAccountSetup READ needsCalendarAccountSetup NOTIFY needsCalendarAccountSetupChanged)
    Q_PROPERTY(CalendarMonitor* calendarMonitor READ calendarMonitor CONSTANT)
    Q_PROPERTY(MeetingParticipantMonitor* participantMonitor READ participantMonitor CONSTANT)

public:
    static constexpr qsizetype detectionLogLimit = 500;
    static constexpr qsizetype objectionLogLimit = 200;

    // Runs the whole start-up: loads settings and logs, wires the monitors, runs the start-up checks.
    explicit AppState(const AppServices& services, QObject* parent = nullptr);
    ~AppState() override;

    bool isMonitoring() const { return m_isMonitoring; }
    const QList<DetectedBot>& detectedBots() const { return m_detectedBots; }
    const QList<CalendarBotDetection>& calendarDetections() const { return m_calendarDetections; }
    bool isCalendarMonitoring() const { return m_isCalendarMonitoring; }
    bool hasCalendarAccess() const { return m_hasCalendarAccess; }
    const QList<ParticipantBotDetection>& participantBotDetections() const { return m_participantBotDetections; }
    const QList<RecordingIndicatorDetection>& recordingIndicators() const { return m_recordingIndicators; }
    bool isParticipantMonitoring() const { return m_isParticipantMonitoring; }
    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    const std::optional<QString>& activeMeetingPlatform() const { return m_activeMeetingPlatform; }
    QString activeMeetingPlatformText() const { return m_activeMeetingPlatform.value_or(QString()); }
    AppSettings* settings() const { return m_settings; }
    const QList<ObjectionRecord>& objectionLog() const { return m_objectionLog; }
    ObjectionTemplate selectedTemplate() const { return m_selectedTemplate; }
    void setSelectedTemplate(ObjectionTemplate value);
    bool showingObjectionToast() const { return m_showingObjectionToast; }
    QString objectionToastSubtitle() const;
    const QList<DetectionEvent>& detectionLog() const { return m_detectionLog; }
    const std::optional<TimePoint>& lastProcessScanDate() const { return m_lastProcessScanDate; }
    QDateTime lastProcessScanDateTime() const;
    bool showingLogSheet() const { return m_showingLogSheet; }
    void setShowingLogSheet(bool value);
    bool hasActiveThreats() const { return m_hasActiveThreats; }
    int totalDetectionCount() const;
    const QStringList& calendarAccountNames() const { return m_calendarAccountNames; }
    bool hasGoogleCalendar() const { return m_hasGoogleCalendar; }
    bool hasExchangeCalendar() const { return m_hasExchangeCalendar; }
    bool needsCalendarAccountSetup() const { return m_needsCalendarAccountSetup; }

    ProcessMonitor* processMonitor() const { return m_processMonitor.get(); }
    CalendarMonitor* calendarMonitor() const { return m_calendarMonitor.get(); }
    MeetingParticipantMonitor* participantMonitor() const { return m_participantMonitor.get(); }
    NotificationManager* notificationManager() const { return m_notificationManager.get(); }
    // The running re-check of a missing accessibility permission, else null.
    const QTimer* accessibilityRecheckTimer() const { return m_accessibilityRecheckTimer.get(); }
    const Clock& clock() const { return m_services.clock; }
    Pasteboard& pasteboard() const { return m_services.pasteboard; }

    // Settings and logs.
    void loadSettings();
    Q_INVOKABLE void saveSettings();
    void applyLaunchAtLogin();
    void saveDetectionLog();
    void saveObjectionLog();
    void removeLegacyKeys();

    // Monitoring control.
    void startupChecks();
    void showStartupAlert();
    void startAccessibilityRecheck();
    Q_INVOKABLE void startMonitoring();
    Q_INVOKABLE void stopMonitoring();
    Q_INVOKABLE void rescanNow();
    Q_INVOKABLE void toggleCalendarMonitor();
    Q_INVOKABLE void toggleParticipantMonitor();
    Q_INVOKABLE void completeOnboarding();

    // Permissions and calendar accounts.
    Q_INVOKABLE void refreshAccessibilityPermission();
    Q_INVOKABLE void requestAccessibilityPrompt();
    // `completion` (optional) runs later with whether access was granted.
    void requestCalendarAccess(std::function<void(bool granted)> completion = {});
    Q_INVOKABLE void requestCalendarAccessFromView() { requestCalendarAccess(); }
    Q_INVOKABLE void refreshCalendarAccounts();
    Q_INVOKABLE void showCalendarPermissionWindow();
    Q_INVOKABLE void openInternetAccountsSettings();

    // Detection handlers: the four inputs of handleFinding.
    void handleProcessBot(const DetectedBot& bot);
    void handleCalendarBot(const CalendarBotDetection& detection);
    void handleParticipantBot(const ParticipantBotDetection& detection);
    void handleRecordingIndicator(const RecordingIndicatorDetection& detection);

    // Objection flow.
    void recordObjection(std::optional<ObjectionTemplate> objectionTemplate = std::nullopt,
        const std::optional<QString>& botName = std::nullopt,
        const std::optional<QString>& meetingContext = std::nullopt,
        std::optional<DetectionSource> source = std::nullopt);
    // For views: an empty bot name or source raw value stands for none.
    Q_INVOKABLE void recordObjectionFromView(const QString& botName, const QString& sourceRawValue);
    // For a detection row, which also passes its meeting context (empty = none).
    Q_INVOKABLE void recordObjectionFromView(
        const QString& botName, const QString& meetingContext, const QString& sourceRawValue);
    // False when nothing could be given to a speech engine.
    bool speakObjection(ObjectionTemplate objectionTemplate);
    void handleObjectAction(const QString& notificationIdentifier);

    void showAlertPanel(const QString& botName, const QString& platform, const QString& category);

    // How long the objection toast shows after each objection; tests shorten it.
    void setObjectionToastDuration(std::chrono::milliseconds duration) { m_objectionToastDuration = duration; }

Q_SIGNALS:
    // Each fires on every assignment of its property.
    void isMonitoringChanged(bool isMonitoring);
    void detectedBotsChanged(const QList<DetectedBot>& detectedBots);
    void calendarDetectionsChanged(const QList<CalendarBotDetection>& calendarDetections);
    void isCalendarMonitoringChanged(bool isCalendarMonitoring);
    void hasCalendarAccessChanged(bool hasCalendarAccess);
    void participantBotDetectionsChanged(const QList<ParticipantBotDetection>& participantBotDetections);
    void recordingIndicatorsChanged(const QList<RecordingIndicatorDetection>& recordingIndicators);
    void isParticipantMonitoringChanged(bool isParticipantMonitoring);
    void hasAccessibilityPermissionChanged(bool hasAccessibilityPermission);
    void activeMeetingPlatformChanged(const QString& activeMeetingPlatform);
    void objectionLogChanged(const QList<ObjectionRecord>& objectionLog);
    void selectedTemplateChanged(ObjectionTemplate selectedTemplate);
    void showingObjectionToastChanged(bool showingObjectionToast);
    void objectionToastSubtitleChanged(const QString& objectionToastSubtitle);
    void detectionLogChanged(const QList<DetectionEvent>& detectionLog);
    void lastProcessScanDateChanged(const QDateTime& lastProcessScanDate);
    void showingLogSheetChanged(bool showingLogSheet);
    void hasActiveThreatsChanged(bool hasActiveThreats);
    void calendarAccountNamesChanged(const QStringList& calendarAccountNames);
    void hasGoogleCalendarChanged(bool hasGoogleCalendar);
    void hasExchangeCalendarChanged(bool hasExchangeCalendar);
    void needsCalendarAccountSetupChanged(bool needsCalendarAccountSetup);

private:
    void handleFinding(const std::optional<QString>& allowKey, DetectionEvent event,
        const std::function<void(NotificationManager&)>& notify, const QString& platform, const QString& category);
    void setShowingObjectionToast(bool value);
    void wireSpeech();
    void setObjectionOutcome(bool spoken, bool copied);
    void setObjectionLog(QList<ObjectionRecord> value);

    void setIsMonitoring(bool value);
    void setDetectedBots(QList<DetectedBot> value);
    void setCalendarDetections(QList<CalendarBotDetection> value);
    void setIsCalendarMonitoring(bool value);
    void setHasCalendarAccess(bool value);
    void setParticipantBotDetections(QList<ParticipantBotDetection> value);
    void setRecordingIndicators(QList<RecordingIndicatorDetection> value);
    void setIsParticipantMonitoring(bool value);
    void setHasAccessibilityPermission(bool value);
    void setActiveMeetingPlatform(const std::optional<QString>& value);
    void setDetectionLog(QList<DetectionEvent> value);
    void setLastProcessScanDate(const std::optional<TimePoint>& value);
    void setHasActiveThreats(bool value);
    void setCalendarAccountNames(const QStringList& value);
    void setHasGoogleCalendar(bool value);
    void setHasExchangeCalendar(bool value);
    void setNeedsCalendarAccountSetup(bool value);

    void wireProcessMonitor();
    void wireCalendarMonitor();
    void wireParticipantMonitor();
    void updateThreats();
    bool isAllowed(const QString& key) const;
    void appendToDetectionLog(DetectionEvent event);
    // Before a log that did not decode at load is first replaced: its stored value goes to a key of its own.
    void keepDamagedLogAside(const QString& key, bool& damaged);

    LastingCondition m_loginItemFailure; // said again only with another error
    bool m_damagedDetectionLog = false;
    bool m_damagedObjectionLog = false;

    AppServices m_services;

    bool m_isMonitoring = false;
    QList<DetectedBot> m_detectedBots;
    QList<CalendarBotDetection> m_calendarDetections;
    bool m_isCalendarMonitoring = false;
    bool m_hasCalendarAccess = false;
    QList<ParticipantBotDetection> m_participantBotDetections;
    QList<RecordingIndicatorDetection> m_recordingIndicators;
    bool m_isParticipantMonitoring = false;
    bool m_hasAccessibilityPermission = false;
    std::optional<QString> m_activeMeetingPlatform;
    AppSettings* m_settings = nullptr;
    QList<ObjectionRecord> m_objectionLog;
    ObjectionTemplate m_selectedTemplate = ObjectionTemplate::california;
    bool m_showingObjectionToast = false;
    // The latest objection: its statement was given to a working synthesizer and no failure came back; its copy
    // took.
    bool m_objectionSpoken = true;
    bool m_objectionCopied = true;
    std::chrono::milliseconds m_objectionToastDuration { 2500 };
    QList<DetectionEvent> m_detectionLog;
    std::optional<TimePoint> m_lastProcessScanDate;
    bool m_showingLogSheet = false;
    bool m_hasActiveThreats = false;

    std::unique_ptr<ProcessMonitor> m_processMonitor;
    std::unique_ptr<CalendarMonitor> m_calendarMonitor;
    std::unique_ptr<MeetingParticipantMonitor> m_participantMonitor;
    std::unique_ptr<NotificationManager> m_notificationManager;
    std::unique_ptr<QTimer> m_accessibilityRecheckTimer;

    QStringList m_calendarAccountNames;
    bool m_hasGoogleCalendar = false;
    bool m_hasExchangeCalendar = false;
    bool m_needsCalendarAccountSetup = false;
};
