#pragma once

#include "state/presenters/OnboardingStep.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// Which onboarding step is on screen, the permission and calendar-account flags the steps fill in, and the
// navigation that skips a permission step whose permission is already granted. One per onboarding window.
//
// Every flag emits its NOTIFY signal on every assignment, also when the value does not change.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(OnboardingSteps::OnboardingStep currentStep READ currentStep NOTIFY currentStepChanged)
    // The current step's case name, for the window's choice of step view.
    Q_PROPERTY(QString currentStepName READ currentStepName NOTIFY currentStepChanged)
    Q_PROPERTY(bool calendarGranted READ calendarGranted WRITE setCalendarGranted NOTIFY calendarGrantedChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted WRITE setAccessibilityGranted NOTIFY
            accessibilityGrantedChanged)
    Q_PROPERTY(bool calendarPermissionRequested READ calendarPermissionRequested WRITE setCalendarPermissionRequested
            NOTIFY calendarPermissionRequestedChanged)
    Q_PROPERTY(bool accessibilityPermissionRequested READ accessibilityPermissionRequested WRITE
            setAccessibilityPermissionRequested NOTIFY accessibilityPermissionRequestedChanged)
    Q_PROPERTY(QStringList connectedCalendarAccounts READ connectedCalendarAccounts WRITE setConnectedCalendarAccounts
            NOTIFY connectedCalendarAccountsChanged)
    Q_PROPERTY(bool hasGoogleCalendar READ hasGoogleCalendar WRITE setHasGoogleCalendar NOTIFY hasGoogleCalendarChanged)
    Q_PROPERTY(bool hasExchangeCalendar READ hasExchangeCalendar WRITE setHasExchangeCalendar NOTIFY
            hasExchangeCalendarChanged)
    Q_PROPERTY(bool hasICloudCalendar READ hasICloudCalendar WRITE setHasICloudCalendar NOTIFY hasICloudCalendarChanged)
    Q_PROPERTY(bool calendarAccountsRefreshed READ calendarAccountsRefreshed WRITE setCalendarAccountsRefreshed NOTIFY
            calendarAccountsRefreshedChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY navigationChanged)
    Q_PROPERTY(QList<OnboardingSteps::OnboardingStep> visibleSteps READ visibleSteps NOTIFY navigationChanged)
    Q_PROPERTY(int visibleStepCount READ visibleStepCount NOTIFY navigationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY navigationChanged)
    Q_PROPERTY(int currentStepIndex READ currentStepIndex NOTIFY navigationChanged)

public:
    explicit OnboardingViewModel(QObject* parent = nullptr);

    OnboardingStep currentStep() const { return m_currentStep; }
    QString currentStepName() const;
    bool calendarGranted() const { return m_calendarGranted; }
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    bool calendarPermissionRequested() const { return m_calendarPermissionRequested; }
    bool accessibilityPermissionRequested() const { return m_accessibilityPermissionRequested; }
    const QStringList& connectedCalendarAccounts() const { return m_connectedCalendarAccounts; }
    bool hasGoogleCalendar() const { return m_hasGoogleCalendar; }
    bool hasExchangeCalendar() const { return m_hasExchangeCalendar; }
    bool hasICloudCalendar() const { return m_hasICloudCalendar; }
    bool calendarAccountsRefreshed() const { return m_calendarAccountsRefreshed; }

    void setCalendarGranted(bool value);
    void setAccessibilityGranted(bool value);
    void setCalendarPermissionRequested(bool value);
    void setAccessibilityPermissionRequested(bool value);
    void setConnectedCalendarAccounts(const QStringList& value);
    void setHasGoogleCalendar(bool value);
    void setHasExchangeCalendar(bool value);
    void setHasICloudCalendar(bool value);
    void setCalendarAccountsRefreshed(bool value);

    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    bool canGoBack() const;
    QList<OnboardingStep> visibleSteps() const;
    int visibleStepCount() const { return int(visibleSteps().size()); }
    double progress() const;
    int currentStepIndex() const;

Q_SIGNALS:
    // Fires when next or back moved to another step; never for a walk that found none.
    void currentStepChanged(OnboardingSteps::OnboardingStep currentStep);
    void calendarGrantedChanged(bool calendarGranted);
    void accessibilityGrantedChanged(bool accessibilityGranted);
    void calendarPermissionRequestedChanged(bool calendarPermissionRequested);
    void accessibilityPermissionRequestedChanged(bool accessibilityPermissionRequested);
    void connectedCalendarAccountsChanged(const QStringList& connectedCalendarAccounts);
    void hasGoogleCalendarChanged(bool hasGoogleCalendar);
    void hasExchangeCalendarChanged(bool hasExchangeCalendar);
    void hasICloudCalendarChanged(bool hasICloudCalendar);
    void calendarAccountsRefreshedChanged(bool calendarAccountsRefreshed);
    // Fires when the step or a granted flag was assigned: the derived navigation values may differ.
    void navigationChanged();

private:
    bool isSkipped(OnboardingStep step) const;
    // The nearest step in `direction` (+1 or -1) that is not skipped; none at either end.
    std::optional<OnboardingStep> walk(int direction) const;
    void moveTo(OnboardingStep step);

    OnboardingStep m_currentStep = OnboardingStep::welcome;
    bool m_calendarGranted = false;
    bool m_accessibilityGranted = false;
    bool m_calendarPermissionRequested = false;
    bool m_accessibilityPermissionRequested = false;
    QStringList m_connectedCalendarAccounts;
    bool m_hasGoogleCalendar = false;
    bool m_hasExchangeCalendar = false;
    bool m_hasICloudCalendar = false;
    bool m_calendarAccountsRefreshed = false;
};
