#include "state/presenters/OnboardingViewModel.h"

#include <QMetaEnum>

QString OnboardingViewModel::currentStepName() const
{
    return QString::fromLatin1(QMetaEnum::fromType<OnboardingStep>().valueToKey(int(m_currentStep)));
}

OnboardingViewModel::OnboardingViewModel(QObject* parent)
    : QObject(parent)
{ }

void OnboardingViewModel::setCalendarGranted(bool value)
{
    m_calendarGranted = value;
    Q_EMIT calendarGrantedChanged(value);
    Q_EMIT navigationChanged();
}

void OnboardingViewModel::setAccessibilityGranted(bool value)
{
    m_accessibilityGranted = value;
    Q_EMIT accessibilityGrantedChanged(value);
    Q_EMIT navigationChanged();
}

void OnboardingViewModel::setCalendarPermissionRequested(bool value)
{
    m_calendarPermissionRequested = value;
    Q_EMIT calendarPermissionRequestedChanged(value);
}

void OnboardingViewModel::setAccessibilityPermissionRequested(bool value)
{
    m_accessibilityPermissionRequested = value;
    Q_EMIT accessibilityPermissionRequestedChanged(value);
}

void OnboardingViewModel::setConnectedCalendarAccounts(const QStringList& value)
{
    m_connectedCalendarAccounts = value;
    Q_EMIT connectedCalendarAccountsChanged(m_connectedCalendarAccounts);
}

void OnboardingViewModel::setHasGoogleCalendar(bool value)
{
    m_hasGoogleCalendar = value;
    Q_EMIT hasGoogleCalendarChanged(value);
}

void OnboardingViewModel::setHasExchangeCalendar(bool value)
{
    m_hasExchangeCalendar = value;
    Q_EMIT hasExchangeCalendarChanged(value);
}

void OnboardingViewModel::setHasICloudCalendar(bool value)
{
    m_hasICloudCalendar = value;
    Q_EMIT hasICloudCalendarChanged(value);
}

void OnboardingViewModel::setCalendarAccountsRefreshed(bool value)
{
    m_calendarAccountsRefreshed = value;
    Q_EMIT calendarAccountsRefreshedChanged(value);
}

bool OnboardingViewModel::isSkipped(OnboardingStep step) const
{
    return (step == OnboardingStep::accessibility && m_accessibilityGranted)
        || (step == OnboardingStep::calendarSetup && m_calendarGranted);
}

std::optional<OnboardingStep> OnboardingViewModel::walk(int direction) const
{
    for (int raw = int(m_currentStep) + direction;; raw += direction) {
        const std::optional<OnboardingStep> step = onboardingStepFromRawValue(raw);
        if (!step || !isSkipped(*step))
            return step;
    }
}

void OnboardingViewModel::moveTo(OnboardingStep step)
{
    m_currentStep = step;
    Q_EMIT currentStepChanged(step);
    Q_EMIT navigationChanged();
}

void OnboardingViewModel::next()
{
    if (const auto step = walk(+1))
        moveTo(*step);
}

void OnboardingViewModel::back()
{
    if (const auto step = walk(-1))
        moveTo(*step);
}

bool OnboardingViewModel::canGoBack() const
{
    return walk(-1).has_value();
}

QList<OnboardingStep> OnboardingViewModel::visibleSteps() const
{
    QList<OnboardingStep> steps;
    for (const OnboardingStep step : allOnboardingSteps) {
        if (!isSkipped(step))
            steps.append(step);
    }
    return steps;
}

int OnboardingViewModel::currentStepIndex() const
{
    const qsizetype index = visibleSteps().indexOf(m_currentStep);
    return index < 0 ? 0 : int(index);
}

double OnboardingViewModel::progress() const
{
    const QList<OnboardingStep> steps = visibleSteps();
    const qsizetype index = steps.indexOf(m_currentStep);
    if (index < 0 || steps.isEmpty())
        return 1.0;
    return double(index + 1) / double(steps.size());
}
