#pragma once

#include "catalogue/BotSignatureDatabase.h"
#include "model/Detections.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ProcessTable;
class RunningApplications;

// Finds note-taker and recorder software among the running applications and processes, holds each finding
// through a grace period and publishes the current list.
class ProcessMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<DetectedBot> detectedBots READ detectedBots NOTIFY detectedBotsChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(std::optional<TimePoint> lastScanDate READ lastScanDate NOTIFY lastScanDateChanged)

public:
    ProcessMonitor(
        RunningApplications& applications, ProcessTable& processes, const Clock& clock, QObject* parent = nullptr);
    ~ProcessMonitor() override;

    // At most one per signature, highest confidence first.
    const QList<DetectedBot>& detectedBots() const { return m_detectedBots; }
    bool isMonitoring() const { return m_isMonitoring; }
    // When the last scan finished.
    std::optional<TimePoint> lastScanDate() const { return m_lastScanDate; }

    void startMonitoring();
    void stopMonitoring();
    // One complete scan, whether or not monitoring is on. Where the applications list on a thread of their own,
    // the processes are listed and matched there and the results published here afterwards; a scan asked for
    // meanwhile follows it.
    void scan();
    // The process-list pass: extends `found` with the processes the application pass left. On the applications'
    // listing thread.
    void scanBSDProcesses(QList<DetectedBot>& found);
    static std::optional<BotSignatureMatch> matchProcessName(
        const QString& name, const QList<BotSignature>& signatures);

    static constexpr std::chrono::milliseconds pollInterval { 3000 };
    static constexpr std::chrono::milliseconds baseGracePeriod { 9000 };
    static constexpr int confirmedScanThreshold = 3;
    static constexpr std::chrono::milliseconds confirmedGracePeriod { 15000 };

    // The scan timer while monitoring, else null.
    const QTimer* pollTimer() const { return m_pollTimer.get(); }
    const BotSignatureDatabase& database() const { return m_database; }
    bool isScanning() const { return m_isScanning; }

    // Detection keys ("otter-812") already announced.
    const QSet<QString>& knownDetections() const { return m_knownDetections; }
    // Per signature id: the monotonic milliseconds of the last scan that found it.
    const QHash<QString, qint64>& lastSeenTimes() const { return m_lastSeenTimes; }
    // Per signature id: how many scans found it since it was last dropped.
    const QHash<QString, int>& seenCounts() const { return m_seenCounts; }
    // Forgets when and how often each bot was seen, so the next scan drops every bot it does not find.
    void forgetSightings();

    // Called inside scan(), before detectedBots changes.
    std::function<void(const DetectedBot&)> onBotDetected;
    std::function<void(const DetectedBot&)> onBotDisappeared;

Q_SIGNALS:
    // Fires on every assignment of detectedBots, at the end of each scan.
    void detectedBotsChanged(const QList<DetectedBot>& detectedBots);
    // Fires on every assignment of isMonitoring.
    void isMonitoringChanged(bool isMonitoring);
    // Fires on every assignment of lastScanDate, at the end of each scan.
    void lastScanDateChanged(const std::optional<TimePoint>& lastScanDate);

private:
    void setDetectedBots(QList<DetectedBot> value);
    void setIsMonitoring(bool value);
    void setLastScanDate(std::optional<TimePoint> value);
    DetectedBot makeRecord(const BotSignatureMatch& match, DetectionMethod method, qint32 processIdentifier,
        const QString& matchedValue) const;
    void scheduleScan();
    // What the applications and the processes show now, before the grace: on the applications' listing thread.
    QList<DetectedBot> read();
    // The grace, the announcements and the new list, on the monitor's thread.
    void publish(const QList<DetectedBot>& found);
    void scanBSDProcesses(QList<DetectedBot>& found, const QList<qint32>& identifiers);

    RunningApplications& m_applications;
    ProcessTable& m_processes;
    const Clock& m_clock;

    QList<DetectedBot> m_detectedBots;
    bool m_isMonitoring = false;
    std::optional<TimePoint> m_lastScanDate;
    std::unique_ptr<QTimer> m_pollTimer;
    BotSignatureDatabase m_database;
    QSet<QString> m_knownDetections;
    // The launch and termination notices' connections while monitoring.
    QList<QMetaObject::Connection> m_launchConnections;
    bool m_isScanning = false;
    bool m_isReadingApart = false;
    bool m_scanAgain = false;
    QHash<QString, qint64> m_lastSeenTimes;
    QHash<QString, int> m_seenCounts;
    // The executable paths and process names that the last process-list pass matched to no signature.
    QSet<QString> m_unmatchedPaths;
    QSet<QString> m_unmatchedNames;
};
