#pragma once

#include "catalogue/BotSignatureDatabase.h"
#include "model/Detections.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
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
    // One complete scan, whether or not monitoring is on.
    void scan();
    // The process-list pass: extends `found` with the processes the application pass left.
    void scanBSDProcesses(QList<DetectedBot>& found);
    static std::optional<BotSignatureMatch> matchProcessName(
        const QString& name, const QList<BotSignature>& signatures);

    // The scan timer while monitoring, else null.
    const QTimer* pollTimer() const { return m_pollTimer.get(); }
    const BotSignatureDatabase& database() const { return m_database; }
    double pollInterval() const { return m_pollInterval; }
    double baseGracePeriod() const { return m_baseGracePeriod; }
    int confirmedScanThreshold() const { return m_confirmedScanThreshold; }
    double confirmedGracePeriod() const { return m_confirmedGracePeriod; }
    bool isScanning() const { return m_isScanning; }

    // Detection keys ("otter-812") already announced.
    const QSet<QString>& knownDetections() const { return m_knownDetections; }
    // Per signature id: the monotonic milliseconds of the last scan that found it. A rescan empties this and
    // seenCounts() just before it scans.
    QHash<QString, qint64>& lastSeenTimes() { return m_lastSeenTimes; }
    // Per signature id: how many scans found it since it was last dropped.
    QHash<QString, int>& seenCounts() { return m_seenCounts; }

    // Called inside scan(), before detectedBots changes.
    std::function<void(const DetectedBot&)> onBotDetected;
    std::function<void(const DetectedBot&)> onBotDisappeared;

Q_SIGNALS:
    // Fires on every assignment of detectedBots, at the end of each scan.
    void detectedBotsChanged();
    // Fires on every assignment of isMonitoring.
    void isMonitoringChanged();
    // Fires on every assignment of lastScanDate, at the end of each scan.
    void lastScanDateChanged();

private:
    DetectedBot makeRecord(const BotSignatureMatch& match, DetectionMethod method, qint32 processIdentifier,
        const QString& matchedValue) const;
    void scheduleScan();

    RunningApplications& m_applications;
    ProcessTable& m_processes;
    const Clock& m_clock;

    QList<DetectedBot> m_detectedBots;
    bool m_isMonitoring = false;
    std::optional<TimePoint> m_lastScanDate;
    std::unique_ptr<QTimer> m_pollTimer;
    BotSignatureDatabase m_database;
    double m_pollInterval = 3.0;
    QSet<QString> m_knownDetections;
    QList<QMetaObject::Connection> m_notificationCancellables;
    bool m_isScanning = false;
    double m_baseGracePeriod = 9.0;
    int m_confirmedScanThreshold = 3;
    double m_confirmedGracePeriod = 15.0;
    QHash<QString, qint64> m_lastSeenTimes;
    QHash<QString, int> m_seenCounts;
};
