#pragma once

#include "state/presenters/DetectionHistoryModel.h"
#include "state/presenters/DetectionListModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class AppState;

// Everything the menu-bar popover shows and does, derived from the application state: which cards are present,
// the texts of the pill, the status card and the footer, the card rows, and the popover's actions.
class PopoverPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // True while the popover is on screen: the clock-driven texts then follow the time, once a second.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

    Q_PROPERTY(bool hasDetections READ hasDetections NOTIFY stateChanged)
    Q_PROPERTY(QString countPillText READ countPillText NOTIFY stateChanged)
    Q_PROPERTY(QString countPillAccessibleName READ countPillAccessibleName NOTIFY stateChanged)

    Q_PROPERTY(StatusTone statusTone READ statusTone NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString monitoringHint READ monitoringHint NOTIFY stateChanged)
    Q_PROPERTY(bool isMonitoring READ isMonitoring NOTIFY stateChanged)
    Q_PROPERTY(bool calendarSourceActive READ calendarSourceActive NOTIFY stateChanged)
    Q_PROPERTY(bool meetingSourceActive READ meetingSourceActive NOTIFY stateChanged)
    Q_PROPERTY(QString processSourceAccessibleName READ processSourceAccessibleName NOTIFY stateChanged)
    Q_PROPERTY(QString calendarSourceAccessibleName READ calendarSourceAccessibleName NOTIFY stateChanged)
    Q_PROPERTY(QString meetingSourceAccessibleName READ meetingSourceAccessibleName NOTIFY stateChanged)

    Q_PROPERTY(bool showsObjectAction READ showsObjectAction NOTIFY stateChanged)
    Q_PROPERTY(int historyCount READ historyCount NOTIFY stateChanged)
    Q_PROPERTY(QString historyBadgeText READ historyBadgeText NOTIFY stateChanged)

    Q_PROPERTY(bool showsMeetingSection READ showsMeetingSection NOTIFY stateChanged)
    Q_PROPERTY(QString meetingPlatform READ meetingPlatform NOTIFY stateChanged)
    Q_PROPERTY(bool showsUpcomingSection READ showsUpcomingSection NOTIFY stateChanged)
    Q_PROPERTY(bool showsComputerSection READ showsComputerSection NOTIFY stateChanged)
    Q_PROPERTY(bool showsAllClearCard READ showsAllClearCard NOTIFY stateChanged)
    Q_PROPERTY(bool showsCalendarAccessPrompt READ showsCalendarAccessPrompt NOTIFY stateChanged)
    Q_PROPERTY(bool showsWorkCalendarPrompt READ showsWorkCalendarPrompt NOTIFY stateChanged)
    Q_PROPERTY(bool showsLiveDetectionPrompt READ showsLiveDetectionPrompt NOTIFY stateChanged)

    Q_PROPERTY(QString lastScanText READ lastScanText NOTIFY lastScanTextChanged)

    Q_PROPERTY(bool showingShareToast READ showingShareToast NOTIFY showingShareToastChanged)
    Q_PROPERTY(int toastDuration READ toastDuration WRITE setToastDuration NOTIFY toastDurationChanged)

    Q_PROPERTY(DetectionListModel* indicatorRows READ indicatorRows CONSTANT)
    Q_PROPERTY(DetectionListModel* participantRows READ participantRows CONSTANT)
    Q_PROPERTY(DetectionListModel* upcomingRows READ upcomingRows CONSTANT)
    Q_PROPERTY(DetectionListModel* computerRows READ computerRows CONSTANT)
    Q_PROPERTY(DetectionHistoryModel* historyRows READ historyRows CONSTANT)

public:
    // The colour role of the status dot.
    enum StatusTone { Inactive, Alert, Safe };
    Q_ENUM(StatusTone)

    explicit PopoverPresenter(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);
    bool active() const { return m_active; }
    void setActive(bool active);

    bool hasDetections() const;
    QString countPillText() const;
    QString countPillAccessibleName() const;
    StatusTone statusTone() const;
    QString statusText() const;
    QString monitoringHint() const;
    bool isMonitoring() const;
    bool calendarSourceActive() const;
    bool meetingSourceActive() const;
    QString processSourceAccessibleName() const;
    QString calendarSourceAccessibleName() const;
    QString meetingSourceAccessibleName() const;
    bool showsObjectAction() const;
    int historyCount() const;
    QString historyBadgeText() const;
    bool showsMeetingSection() const;
    QString meetingPlatform() const;
    bool showsUpcomingSection() const;
    bool showsComputerSection() const;
    bool showsAllClearCard() const;
    bool showsCalendarAccessPrompt() const;
    bool showsWorkCalendarPrompt() const;
    bool showsLiveDetectionPrompt() const;
    QString lastScanText() const;
    bool showingShareToast() const { return m_showingShareToast; }
    int toastDuration() const { return m_toastDuration; }
    void setToastDuration(int milliseconds);

    // The meeting card lists its banners, then its participants.
    DetectionListModel* indicatorRows() { return &m_indicatorRows; }
    DetectionListModel* participantRows() { return &m_participantRows; }
    DetectionListModel* upcomingRows() { return &m_upcomingRows; }
    DetectionListModel* computerRows() { return &m_computerRows; }
    DetectionHistoryModel* historyRows() { return &m_historyRows; }

    // The web address the share texts end with.
    static QString webAddress();

    Q_INVOKABLE void toggleMonitoring();
    Q_INVOKABLE void fileQuickObjection();
    Q_INVOKABLE void refreshAll();
    Q_INVOKABLE void showHistory();
    Q_INVOKABLE void closeHistory();
    Q_INVOKABLE void shareRecommendation();
    Q_INVOKABLE void objectToParticipant(const QString& detectionId);
    Q_INVOKABLE void objectToCalendarDetection(const QString& detectionId);
    Q_INVOKABLE void dismissCalendarDetection(const QString& detectionId);
    Q_INVOKABLE void showCalendarPermissionWindow();
    Q_INVOKABLE void openInternetAccountsSettings();
    Q_INVOKABLE void openAccessibilitySettings();
    // The popover's window stopped being the active window: a history sheet over it closes.
    Q_INVOKABLE void windowDeactivated();
    // Re-reads the clock-driven texts (the once-a-second tick calls it).
    Q_INVOKABLE void updateTimes();

Q_SIGNALS:
    void appStateChanged();
    void activeChanged();
    // Fires whenever anything the popover shows may have changed.
    void stateChanged();
    // Fires when the last-scan line's text may have changed: a scan, the monitoring switch, a tick.
    void lastScanTextChanged();
    void showingShareToastChanged();
    void toastDurationChanged();
    // Fires when the popover comes on screen before onboarding was completed.
    void onboardingRequested();

private:
    void connectState();
    void updateMeetingRows();
    void updateUpcomingRows();
    void updateComputerRows();
    void updateHistoryRows();
    void setShowingShareToast(bool showing);

    QPointer<AppState> m_appState;
    bool m_active = false;
    bool m_showingShareToast = false;
    int m_toastDuration = 2500;
    QTimer m_tick;
    DetectionListModel m_indicatorRows;
    DetectionListModel m_participantRows;
    DetectionListModel m_upcomingRows;
    DetectionListModel m_computerRows;
    DetectionHistoryModel m_historyRows;
    QList<QMetaObject::Connection> m_connections;
};
