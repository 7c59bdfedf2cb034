#pragma once

#include "logging/LastingCondition.h"
#include "model/Detections.h"
#include "monitors/participant/AccessibilityTextCollection.h"
#include "monitors/participant/MeetingPlatform.h"
#include "monitors/participant/ParticipantDebounce.h"
#include "monitors/participant/ParticipantNameMatching.h"
#include "monitors/participant/ParticipantTextVerdicts.h"
#include "monitors/participant/RecordingBannerTable.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AccessibilityApi;
class Clock;
class RunningApplications;
struct RunningApplication;
class Workspace;

// Finds note-taker bots among a running meeting's participants, and recording or AI-notes banners, by
// reading meeting windows through the accessibility interface every few seconds.
class MeetingParticipantMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<ParticipantBotDetection> participantBotDetections READ participantBotDetections NOTIFY
            participantBotDetectionsChanged)
    Q_PROPERTY(QList<RecordingIndicatorDetection> recordingIndicators READ recordingIndicators NOTIFY
            recordingIndicatorsChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(bool hasAccessibilityPermission READ hasAccessibilityPermission NOTIFY hasAccessibilityPermissionChanged)
    Q_PROPERTY(
        std::optional<QString> activeMeetingPlatform READ activeMeetingPlatform NOTIFY activeMeetingPlatformChanged)
    Q_PROPERTY(std::optional<TimePoint> lastScanDate READ lastScanDate NOTIFY lastScanDateChanged)

public:
    static constexpr std::chrono::milliseconds pollInterval { 5000 };
    static constexpr qint64 maxTreeDepthNative = MeetingPlatforms::maxTreeDepthNative;
    static constexpr qint64 maxTreeDepthBrowser = MeetingPlatforms::maxTreeDepthBrowser;
    static constexpr qint64 maxElementsNative = MeetingPlatforms::maxElementsNative;
    static constexpr qint64 maxElementsBrowser = MeetingPlatforms::maxElementsBrowser;
    static constexpr qint64 partialTreeTextCount = 20;
    static constexpr qint64 interfaceTextConfidenceLimit = ParticipantTextVerdicts::interfaceTextConfidenceLimit;

    MeetingParticipantMonitor(AccessibilityApi& accessibility, RunningApplications& runningApplications,
        Workspace& workspace, Clock& clock, QObject* parent = nullptr);
    ~MeetingParticipantMonitor() override;

    const QList<ParticipantBotDetection>& participantBotDetections() const { return m_participantBotDetections; }
    const QList<RecordingIndicatorDetection>& recordingIndicators() const { return m_recordingIndicators; }
    bool isMonitoring() const { return m_isMonitoring; }
    bool hasAccessibilityPermission() const { return m_hasAccessibilityPermission; }
    const std::optional<QString>& activeMeetingPlatform() const { return m_activeMeetingPlatform; }
    const std::optional<TimePoint>& lastScanDate() const { return m_lastScanDate; }

    // Called synchronously during a scan, before the new lists are published.
    std::function<void(const ParticipantBotDetection&)> onBotDetected;
    std::function<void(const ParticipantBotDetection&)> onBotDisappeared;
    std::function<void(const RecordingIndicatorDetection&)> onRecordingIndicatorDetected;
    std::function<void(const RecordingIndicatorDetection&)> onRecordingIndicatorDisappeared;

    // Takes the trust as read by the application state; a scan runs only while it is true.
    void setHasAccessibilityPermission(bool value);

    Q_INVOKABLE void startMonitoring();
    Q_INVOKABLE void stopMonitoring();
    Q_INVOKABLE void scan();

    // Opens the desktop's accessibility settings.
    static void openAccessibilitySettings(Workspace& workspace);
    Q_INVOKABLE void openAccessibilitySettings() { openAccessibilitySettings(m_workspace); }

    // Platform name to the processes in which a meeting window was seen and which still run.
    const QMap<QString, QSet<qint32>>& knownActiveMeetingPIDs() const { return m_knownActiveMeetingPIDs; }
    // Platform name to whether a window of that platform was accepted in the last scan.
    const QMap<QString, bool>& platformWindowsAccessible() const { return m_platformWindowsAccessible; }
    bool isScanning() const { return m_isScanning; }
    qint64 elementCount() const { return m_elementCount; }
    // The scan timer while monitoring, else null.
    const QTimer* pollTimer() const { return m_pollTimer.get(); }

Q_SIGNALS:
    // Each of these fires on every assignment of its property, also when the value did not change.
    void participantBotDetectionsChanged(const QList<ParticipantBotDetection>& participantBotDetections);
    void recordingIndicatorsChanged(const QList<RecordingIndicatorDetection>& recordingIndicators);
    void isMonitoringChanged(bool isMonitoring);
    void hasAccessibilityPermissionChanged(bool hasAccessibilityPermission);
    void activeMeetingPlatformChanged(const std::optional<QString>& activeMeetingPlatform);
    void lastScanDateChanged(const std::optional<TimePoint>& lastScanDate);

private:
    // What the reading of one scan found, before the debounce.
    struct ScanFindings {
        QList<ParticipantBotDetection> bots;
        QList<RecordingIndicatorDetection> banners;
        QMap<QString, QSet<qint32>> meetingPIDs;
        std::optional<QString> activePlatform;
        QSet<QString> unreadablePlatforms;
        QSet<QString> scannedPlatforms;
        bool windowRead = false; // the budget fields below are of the last window read
        qint64 elementCount = 0;
        qint64 currentMaxDepth = 0;
        qint64 currentMaxElements = 0;
    };

    void setParticipantBotDetections(const QList<ParticipantBotDetection>& value);
    void setRecordingIndicators(const QList<RecordingIndicatorDetection>& value);
    void setIsMonitoring(bool value);
    void setActiveMeetingPlatform(const std::optional<QString>& value);
    void setLastScanDate(const std::optional<TimePoint>& value);

    void scheduleScan();
    // The rest of a scan once the applications are listed, on the monitor's thread.
    void readWindowsOf(const QList<RunningApplication>& running);
    // Reads the meeting windows and matches their texts; on the accessibility reader's thread when it has one.
    ScanFindings readWindows(const QList<RunningApplication>& running);
    // The debounce and what it publishes, on the monitor's thread.
    void finishScan(const QList<RunningApplication>& running, ScanFindings findings);

    AccessibilityApi& m_accessibility;
    RunningApplications& m_runningApplications;
    Workspace& m_workspace;
    Clock& m_clock;

    QList<ParticipantBotDetection> m_participantBotDetections;
    QList<RecordingIndicatorDetection> m_recordingIndicators;
    bool m_isMonitoring = false;
    bool m_hasAccessibilityPermission = false;
    std::optional<QString> m_activeMeetingPlatform;
    std::optional<TimePoint> m_lastScanDate;

    std::unique_ptr<QTimer> m_pollTimer;
    bool m_isScanning = false;
    qint64 m_elementCount = 0;
    qint64 m_currentMaxDepth = maxTreeDepthNative;
    qint64 m_currentMaxElements = maxElementsNative;
    ParticipantDebounce m_debounce;
    // Used by readWindows only (one read at a time).
    LastingConditions<QString> m_loggedUnreadable; // platform and process whose unreadable window was logged
    LastingConditions<QString> m_loggedBudgetSpent; // platform and process whose window spent the budget
    std::atomic<bool> m_forgetLoggedSwitches = false;
    // The tree switches' outcomes logged so far; touched by the scans' reads only.
    TreeSwitchLog m_treeSwitchLog;
    ParticipantTextVerdicts m_verdicts;
    // What was read below windows, kept while they do not change (used on the reader's thread).
    TextCollectionCache m_textCache;
    quint64 m_stopGeneration = 0;
    QMap<QString, QSet<qint32>> m_knownActiveMeetingPIDs;
    QMap<QString, bool> m_platformWindowsAccessible;
};
