#pragma once

#include <QObject>
#include <array>
#include <optional>

// The five screens of the first-run window, in the order the user meets them.
namespace OnboardingSteps {
Q_NAMESPACE

enum class OnboardingStep { welcome = 0, privacyPledge = 1, accessibility = 2, calendarSetup = 3, detectionLive = 4 };
Q_ENUM_NS(OnboardingStep)

} // namespace OnboardingSteps

using OnboardingSteps::OnboardingStep;

constexpr std::array<OnboardingStep, 5> allOnboardingSteps {
    OnboardingStep::welcome,
    OnboardingStep::privacyPledge,
    OnboardingStep::accessibility,
    OnboardingStep::calendarSetup,
    OnboardingStep::detectionLive,
};

// None for a raw value outside 0 to 4.
constexpr std::optional<OnboardingStep> onboardingStepFromRawValue(int rawValue)
{
    if (rawValue < 0 || rawValue >= int(allOnboardingSteps.size()))
        return std::nullopt;
    return allOnboardingSteps[std::size_t(rawValue)];
}
