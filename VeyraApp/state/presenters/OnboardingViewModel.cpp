#include "state/presenters/OnboardingViewModel.h"

#include "model/Publish.h"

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
    publishProperty(this, m_calendarGranted, value, &OnboardingViewModel::calendarGrantedChanged);
    Q_EMIT navigationChanged();
}

void OnboardingViewModel::setAccessibilityGranted(bool value)
{
    publishProperty(this, m_accessibilityGranted, value, &OnboardingViewModel::accessibilityGrantedChanged);
    Q_EMIT navigationChanged();
}

VEYRA_PUBLISH(OnboardingViewModel, bool, calendarPermissionRequested, CalendarPermissionRequested)
VEYRA_PUBLISH(OnboardingViewModel, bool, accessibilityPermissionRequested, AccessibilityPermissionRequested)
VEYRA_PUBLISH(OnboardingViewModel, const QStringList&, connectedCalendarAccounts, ConnectedCalendarAccounts)
VEYRA_PUBLISH(OnboardingViewModel, bool, hasGoogleCalendar, HasGoogleCalendar)
VEYRA_PUBLISH(OnboardingViewModel, bool, hasExchangeCalendar, HasExchangeCalendar)
VEYRA_PUBLISH(OnboardingViewModel, bool, hasICloudCalendar, HasICloudCalendar)
VEYRA_PUBLISH(OnboardingViewModel, bool, calendarAccountsRefreshed, CalendarAccountsRefreshed)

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
    publishProperty(this, m_currentStep, step, &OnboardingViewModel::currentStepChanged);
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
