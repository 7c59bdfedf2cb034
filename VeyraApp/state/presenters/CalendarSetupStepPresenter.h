#pragma once

#include "platform/Scheduler.h"
#include "state/AppState.h"
#include "state/presenters/OnboardingViewModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

// The calendar step's behaviour: the access question, the accounts copied from the state into the view model,
// their icons and coverage, and the account polling after the accounts settings were opened.
class CalendarSetupStepPresenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(AppState* appState READ appState WRITE setAppState REQUIRED)
    Q_PROPERTY(OnboardingViewModel* viewModel READ viewModel WRITE setViewModel REQUIRED)
    Q_PROPERTY(QObject* window READ window WRITE setWindow)
    Q_PROPERTY(bool granted READ granted NOTIFY grantedChanged)
    Q_PROPERTY(QString coverageText READ coverageText NOTIFY coverageChanged)
    Q_PROPERTY(bool fullCoverage READ fullCoverage NOTIFY coverageChanged)
    Q_PROPERTY(bool isPolling READ isPolling NOTIFY isPollingChanged)
    Q_PROPERTY(int pollIntervalMs MEMBER m_pollIntervalMs)

public:
    static constexpr int maxPolls = 40;

    struct AccountIcon {
        QString symbol;
        QString paletteColor; // a colour name of the palette
    };

    explicit CalendarSetupStepPresenter(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* appState);
    OnboardingViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(OnboardingViewModel* viewModel);
    // The onboarding window, brought forward as the step's follow-up needs.
    QObject* window() const { return m_window; }
    void setWindow(QObject* window) { m_window = window; }

    // The view model's flag, else the state's access.
    bool granted() const;
    QString coverageText() const;
    bool fullCoverage() const { return missingCalendarTypes().isEmpty(); }
    bool isPolling() const { return m_timer.isActive(); }
    int pollCount() const { return m_pollCount; }

    QStringList missingCalendarTypes() const;
    static QStringList missingCalendarTypes(bool hasGoogle, bool hasExchange);
    static AccountIcon accountIcon(const QString& accountName);
    Q_INVOKABLE static QString accountIconSymbol(const QString& accountName) { return accountIcon(accountName).symbol; }
    Q_INVOKABLE static QString accountIconColor(const QString& accountName)
    {
        return accountIcon(accountName).paletteColor;
    }
    // Copies the state's accounts (after refreshing them) into the view model.
    static void refreshConnectedAccounts(AppState& appState, OnboardingViewModel& viewModel);

    // The step came on screen.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void allowCalendarAccess();
    Q_INVOKABLE void refreshConnectedAccounts();
    Q_INVOKABLE void openInternetAccounts();
    Q_INVOKABLE void startAccountPolling();
    // The step left the screen: the polling ends.
    Q_INVOKABLE void stop();
    // The event loop's timers unless a test hands its own time.
    void setScheduler(Scheduler scheduler) { m_timer.setScheduler(std::move(scheduler)); }

Q_SIGNALS:
    // Fires when the view model's flag or the state's access was published.
    void grantedChanged();
    // Fires when the view model's Google or Exchange flag was published.
    void coverageChanged();
    void isPollingChanged(bool isPolling);
    // Fires each time the onboarding window was brought forward (activated or only raised).
    void windowBroughtForward(bool activated);

private:
    void poll();
    void followGrant();

    QPointer<AppState> m_appState;
    QPointer<OnboardingViewModel> m_viewModel;
    QPointer<QObject> m_window;
    SchedulerTimer m_timer { timerScheduler(this), [this] { poll(); }, true };
    int m_pollCount = 0;
    int m_pollIntervalMs = 3000;
};
