#pragma once

#include "state/presenters/AccessibilityStepPresenter.h"
#include "state/presenters/CalendarSetupStepPresenter.h"
#include "state/presenters/DetectionLiveStepPresenter.h"
#include "state/presenters/OnboardingStep.h"
#include "state/presenters/OnboardingSummary.h"
#include "state/presenters/OnboardingViewModel.h"

#include <QtQml/qqml.h>

// The onboarding window's presenters as its QML names them.
struct OnboardingViewModelForeign {
    Q_GADGET
    QML_FOREIGN(OnboardingViewModel)
    QML_NAMED_ELEMENT(OnboardingViewModel)
};

namespace OnboardingStepForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(OnboardingSteps)
QML_NAMED_ELEMENT(OnboardingStep)
} // namespace OnboardingStepForeign

// Each step's presenter is made by its step's QML, which hands it the state, the view model and the window.
struct AccessibilityStepPresenterForeign {
    Q_GADGET
    QML_FOREIGN(AccessibilityStepPresenter)
    QML_NAMED_ELEMENT(AccessibilityStepPresenter)
};

struct CalendarSetupStepPresenterForeign {
    Q_GADGET
    QML_FOREIGN(CalendarSetupStepPresenter)
    QML_NAMED_ELEMENT(CalendarSetupStepPresenter)
};

struct DetectionLiveStepPresenterForeign {
    Q_GADGET
    QML_FOREIGN(DetectionLiveStepPresenter)
    QML_NAMED_ELEMENT(DetectionLiveStepPresenter)
};

// The first scan's summary as the last onboarding step reads it; made by that step's presenter only.
struct OnboardingSummaryForeign {
    Q_GADGET
    QML_FOREIGN(OnboardingSummary)
    QML_ANONYMOUS
};
