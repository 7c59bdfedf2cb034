#include "state/presenters/CalendarSetupStepPresenter.h"

#include "state/presenters/OnboardingWindowFront.h"

using namespace Qt::StringLiterals;

CalendarSetupStepPresenter::CalendarSetupStepPresenter(QObject* parent)
    : QObject(parent)
{ }

void CalendarSetupStepPresenter::setAppState(AppState* appState)
{
    if (m_appState)
        disconnect(m_appState, nullptr, this, nullptr);
    m_appState = appState;
    if (appState) {
        connect(appState, &AppState::hasCalendarAccessChanged, this, &CalendarSetupStepPresenter::grantedChanged);
        connect(appState, &AppState::hasCalendarAccessChanged, this, &CalendarSetupStepPresenter::followGrant);
    }
    Q_EMIT grantedChanged();
}

void CalendarSetupStepPresenter::followGrant()
{
    // Access granted elsewhere than through this step's own request (the Calendar Access window, after a refusal):
    // the step shows what its own grant shows, the accounts included.
    if (!m_appState || !m_viewModel || !m_appState->hasCalendarAccess() || m_viewModel->calendarGranted())
        return;
    m_viewModel->setCalendarGranted(true);
    refreshConnectedAccounts();
}

void CalendarSetupStepPresenter::setViewModel(OnboardingViewModel* viewModel)
{
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = viewModel;
    if (viewModel) {
        connect(
            viewModel, &OnboardingViewModel::calendarGrantedChanged, this, &CalendarSetupStepPresenter::grantedChanged);
        connect(viewModel, &OnboardingViewModel::hasGoogleCalendarChanged, this,
            &CalendarSetupStepPresenter::coverageChanged);
        connect(viewModel, &OnboardingViewModel::hasExchangeCalendarChanged, this,
            &CalendarSetupStepPresenter::coverageChanged);
    }
    Q_EMIT grantedChanged();
    Q_EMIT coverageChanged();
}

bool CalendarSetupStepPresenter::granted() const
{
    return (m_viewModel && m_viewModel->calendarGranted()) || (m_appState && m_appState->hasCalendarAccess());
}

QStringList CalendarSetupStepPresenter::missingCalendarTypes(bool hasGoogle, bool hasExchange)
{
    QStringList missing;
    if (!hasGoogle)
        missing.append(u"Google"_s);
    if (!hasExchange)
        missing.append(u"Outlook/Exchange"_s);
    return missing;
}

QStringList CalendarSetupStepPresenter::missingCalendarTypes() const
{
    if (!m_viewModel)
        return missingCalendarTypes(false, false);
    return missingCalendarTypes(m_viewModel->hasGoogleCalendar(), m_viewModel->hasExchangeCalendar());
}

QString CalendarSetupStepPresenter::coverageText() const
{
    const QStringList missing = missingCalendarTypes();
    if (missing.isEmpty())
        return u"Maximum coverage: all calendar types connected"_s;
    return u"Add "_s + missing.join(u" and "_s) + u" for full coverage"_s;
}

CalendarSetupStepPresenter::AccountIcon CalendarSetupStepPresenter::accountIcon(const QString& accountName)
{
    const QString name = accountName.toLower();
    const auto containsAny = [&name](std::initializer_list<QLatin1StringView> parts) {
        return std::any_of(parts.begin(), parts.end(), [&name](QLatin1StringView part) { return name.contains(part); });
    };
    if (containsAny({ "google"_L1, "gmail"_L1 }))
        return { u"g.circle.fill"_s, u"alertRed"_s };
    if (containsAny({ "exchange"_L1, "outlook"_L1, "microsoft"_L1, "office"_L1 }))
        return { u"envelope.fill"_s, u"infoBlue"_s };
    if (containsAny({ "icloud"_L1 }))
        return { u"icloud.fill"_s, u"textSecondary"_s };
    return { u"calendar"_s, u"warningOrange"_s };
}

void CalendarSetupStepPresenter::refreshConnectedAccounts(AppState& appState, OnboardingViewModel& viewModel)
{
    appState.refreshCalendarAccounts();
    const QStringList names = appState.calendarAccountNames();
    viewModel.setConnectedCalendarAccounts(names);
    viewModel.setHasGoogleCalendar(appState.hasGoogleCalendar());
    viewModel.setHasExchangeCalendar(appState.hasExchangeCalendar());
    viewModel.setHasICloudCalendar(std::any_of(names.begin(), names.end(),
        [](const QString& name) { return name.contains("icloud"_L1, Qt::CaseInsensitive); }));
    viewModel.setCalendarAccountsRefreshed(true);
}

void CalendarSetupStepPresenter::refreshConnectedAccounts()
{
    if (m_appState && m_viewModel)
        refreshConnectedAccounts(*m_appState, *m_viewModel);
}

void CalendarSetupStepPresenter::appeared()
{
    if (!m_appState || !m_viewModel)
        return;
    m_viewModel->setCalendarGranted(m_appState->hasCalendarAccess());
    if (m_appState->hasCalendarAccess())
        refreshConnectedAccounts();
}

void CalendarSetupStepPresenter::allowCalendarAccess()
{
    if (!m_appState)
        return;
    // The answer may come after the step has gone; it still reaches the window's view model.
    QPointer<AppState> appState = m_appState;
    QPointer<OnboardingViewModel> viewModel = m_viewModel;
    QPointer<QObject> window = m_window;
    QPointer<CalendarSetupStepPresenter> self = this;
    m_appState->requestCalendarAccess([appState, viewModel, window, self](bool granted) {
        if (!appState || !viewModel)
            return;
        viewModel->setCalendarGranted(granted);
        viewModel->setCalendarPermissionRequested(true);
        if (granted) {
            refreshConnectedAccounts(*appState, *viewModel);
            bringOnboardingWindowForward(window, true);
            if (self)
                Q_EMIT self->windowBroughtForward(true);
        } else {
            appState->showCalendarPermissionWindow();
        }
    });
}

void CalendarSetupStepPresenter::openInternetAccounts()
{
    if (!m_appState)
        return;
    m_appState->openInternetAccountsSettings();
    startAccountPolling();
}

void CalendarSetupStepPresenter::startAccountPolling()
{
    m_pollCount = 0;
    m_timer.start(std::chrono::milliseconds(m_pollIntervalMs));
    Q_EMIT isPollingChanged(true);
}

void CalendarSetupStepPresenter::stop()
{
    const bool wasPolling = isPolling();
    m_timer.stop();
    if (wasPolling)
        Q_EMIT isPollingChanged(false);
}

void CalendarSetupStepPresenter::poll()
{
    ++m_pollCount;
    if (m_appState && m_viewModel) {
        const qsizetype before = m_viewModel->connectedCalendarAccounts().size();
        refreshConnectedAccounts(*m_appState, *m_viewModel);
        if (m_viewModel->connectedCalendarAccounts().size() > before) {
            bringOnboardingWindowForward(m_window, false);
            Q_EMIT windowBroughtForward(false);
        }
    }
    if (m_pollCount >= maxPolls)
        stop();
}
