#pragma once

#include <QObject>
#include <QSet>
#include <QString>

// The user's stored settings, grouped apart from the live state so views bind to one small object.
// Every setter emits its NOTIFY signal on every assignment, also when the value does not change.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
            hasCompletedOnboardingChanged)
    Q_PROPERTY(qint64 stampIntervalSeconds READ stampIntervalSeconds WRITE setStampIntervalSeconds NOTIFY
            stampIntervalSecondsChanged)
    Q_PROPERTY(double stampVolume READ stampVolume WRITE setStampVolume NOTIFY stampVolumeChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY launchAtLoginChanged)
    Q_PROPERTY(bool showNotifications READ showNotifications WRITE setShowNotifications NOTIFY showNotificationsChanged)
    Q_PROPERTY(bool autoStartMonitoring READ autoStartMonitoring WRITE setAutoStartMonitoring NOTIFY
            autoStartMonitoringChanged)
    Q_PROPERTY(bool calendarMonitorEnabled READ calendarMonitorEnabled WRITE setCalendarMonitorEnabled NOTIFY
            calendarMonitorEnabledChanged)
    Q_PROPERTY(bool participantMonitorEnabled READ participantMonitorEnabled WRITE setParticipantMonitorEnabled NOTIFY
            participantMonitorEnabledChanged)

public:
    using QObject::QObject;

    bool hasCompletedOnboarding() const { return m_hasCompletedOnboarding; }
    qint64 stampIntervalSeconds() const { return m_stampIntervalSeconds; }
    double stampVolume() const { return m_stampVolume; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool showNotifications() const { return m_showNotifications; }
    bool autoStartMonitoring() const { return m_autoStartMonitoring; }
    bool calendarMonitorEnabled() const { return m_calendarMonitorEnabled; }
    bool participantMonitorEnabled() const { return m_participantMonitorEnabled; }
    // Signature ids (and participant display names) the user allowed; read from the store only.
    const QSet<QString>& allowedBotIds() const { return m_allowedBotIds; }

    void setHasCompletedOnboarding(bool value);
    void setStampIntervalSeconds(qint64 value);
    void setStampVolume(double value);
    void setLaunchAtLogin(bool value);
    void setShowNotifications(bool value);
    void setAutoStartMonitoring(bool value);
    void setCalendarMonitorEnabled(bool value);
    void setParticipantMonitorEnabled(bool value);
    void setAllowedBotIds(const QSet<QString>& value) { m_allowedBotIds = value; }

Q_SIGNALS:
    // Each fires on every assignment of its property.
    void hasCompletedOnboardingChanged(bool hasCompletedOnboarding);
    void stampIntervalSecondsChanged(qint64 stampIntervalSeconds);
    void stampVolumeChanged(double stampVolume);
    void launchAtLoginChanged(bool launchAtLogin);
    void showNotificationsChanged(bool showNotifications);
    void autoStartMonitoringChanged(bool autoStartMonitoring);
    void calendarMonitorEnabledChanged(bool calendarMonitorEnabled);
    void participantMonitorEnabledChanged(bool participantMonitorEnabled);

private:
    bool m_hasCompletedOnboarding = false;
    qint64 m_stampIntervalSeconds = 120;
    double m_stampVolume = 0.5;
    bool m_launchAtLogin = false;
    bool m_showNotifications = true;
    bool m_autoStartMonitoring = true;
    bool m_calendarMonitorEnabled = true;
    bool m_participantMonitorEnabled = true;
    QSet<QString> m_allowedBotIds;
};
