#pragma once

#include "catalogue/CalendarBotDatabase.h"
#include "model/Detections.h"
#include "monitors/calendar/CalendarDetectionKeys.h"
#include "platform/CalendarStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class UserDefaults;

// What `calendarSourceInfo` tells about the store's accounts.
struct CalendarSourceInfo {
    QStringList titles;
    bool hasGoogleCalendar = false;
    bool hasExchangeCalendar = false;
};

// Finds note-taker bots among the attendees of the user's events of the next 24 hours and announces
// each once, remembering announced and dismissed findings across launches as hashed keys.
class CalendarMonitor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<CalendarBotDetection> calendarDetections READ calendarDetections NOTIFY calendarDetectionsChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY isMonitoringChanged)
    Q_PROPERTY(
        CalendarAuthorizationStatus authorizationStatus READ authorizationStatus NOTIFY authorizationStatusChanged)
public:
    static constexpr std::chrono::milliseconds scanInterval { 300'000 };
    static constexpr std::chrono::milliseconds minimumScanInterval { 30'000 };
    static constexpr std::chrono::hours lookAhead { 24 };
    static constexpr qsizetype storedKeyLimit = 1000;
    static constexpr qsizetype storedKeysKeptWhenPruning = 500;

    static inline const QString alertedDetectionsKey = QStringLiteral("calendarAlertedDetections");
    static inline const QString dismissedDetectionsKey = QStringLiteral("calendarDismissedDetections");

    CalendarMonitor(CalendarStore& eventStore, UserDefaults& defaults, Clock& clock, QObject* parent = nullptr);

    const QList<CalendarBotDetection>& calendarDetections() const { return m_calendarDetections; }
    bool isMonitoring() const { return m_isMonitoring; }
    CalendarAuthorizationStatus authorizationStatus() const { return m_authorizationStatus; }

    // Called inside a scan, before the new list is published, for each finding announced for the
    // first time, and for each finding of the previous list that the scan no longer finds.
    std::function<void(const CalendarBotDetection&)> onBotDetected;
    std::function<void(const CalendarBotDetection&)> onBotDisappeared;

    // Asks the store for full access; `completion` runs later with whether it was granted.
    void requestAccess(std::function<void(bool granted)> completion);
    CalendarSourceInfo calendarSourceInfo() const;
    // Takes the platform's status as read by the application state (at start and on each start of monitoring).
    void setAuthorizationStatus(CalendarAuthorizationStatus value);
    void startMonitoring();
    void stopMonitoring();
    // Starts a scan; the list is published when the store has answered (at once for a store that answers
    // at once). A scan asked for while one is reading runs once after it.
    void scan();
    std::optional<CalendarBotDetection> checkAttendee(
        const CalendarParticipant& attendee, const CalendarEvent& event) const;
    void dismiss(const CalendarBotDetection& detection);
    void pruneStoredKeys();
    void saveState();
    void loadState();

    const CalendarBotDatabase& database() const { return m_database; }
    // The wall-clock start of the last completed scan; none before the first.
    std::optional<TimePoint> lastScanTime() const { return m_lastScanTime; }
    const StoredKeySet& alertedDetections() const { return m_alertedDetections; }
    const StoredKeySet& dismissedDetections() const { return m_dismissedDetections; }
    // The running scan timer, or null while monitoring is off.
    const QTimer* scanTimer() const { return m_scanTimer.get(); }
    bool isObservingStore() const { return bool(m_storeChangedObserver); }

Q_SIGNALS:
    // Every assignment of the list: each scan with access, each dismissal.
    void calendarDetectionsChanged(const QList<CalendarBotDetection>& calendarDetections);
    // Every assignment of the flag, also when it does not change.
    void isMonitoringChanged(bool isMonitoring);
    // Every reading of the platform's status: creation, each scan, each answered request.
    void authorizationStatusChanged(CalendarAuthorizationStatus authorizationStatus);

private:
    void setCalendarDetections(QList<CalendarBotDetection> value);
    void setIsMonitoring(bool value);
    // How one attendee matched the catalogue; the catalogue never changes, so an attendee met in the
    // last scan is not matched again.
    struct AttendeeMatch {
        enum class Kind { none, email, genericPrefix, displayName };
        Kind kind = Kind::none;
        CalendarBotSignature signature;
        QString prefix;
        qint64 confidence = 0;
        quint64 lastScan = 0;
    };
    AttendeeMatch matchAttendee(const std::optional<QString>& address, const QString& name) const;
    void finishScan(CalendarEventsRead read, const QList<CalendarInfo>& calendars, TimePoint now, qint64 nowMonotonic);
    void storeDidChange();
    void scheduleScan();
    // Leaves the list as it is; stops monitoring when it runs.
    void handleAccessLost();

    CalendarStore& m_eventStore;
    UserDefaults& m_defaults;
    Clock& m_clock;
    CalendarBotDatabase m_database;

    QList<CalendarBotDetection> m_calendarDetections;
    bool m_isMonitoring = false;
    CalendarAuthorizationStatus m_authorizationStatus = CalendarAuthorizationStatus::notDetermined;

    std::unique_ptr<QTimer> m_scanTimer;
    QMetaObject::Connection m_storeChangedObserver;
    std::optional<TimePoint> m_lastScanTime;
    // Monotonic reading at the start of the last completed scan: the spacing of change-caused scans
    // does not jump when the wall clock is set.
    std::optional<qint64> m_lastScanMonotonic;
    // Matches of the attendees met in the last scan and this one.
    mutable QHash<QString, AttendeeMatch> m_attendeeMatches;
    quint64 m_scanCount = 0;
    bool m_readInFlight = false;
    bool m_scanAgain = false;
    StoredKeySet m_alertedDetections;
    StoredKeySet m_dismissedDetections;
};
