#pragma once

#include "state/presenters/OnboardingSummary.h"

#include <QtQml/qqml.h>

// The first scan's summary as the last onboarding step reads it; made by that step's controller only.
struct OnboardingSummaryForeign {
    Q_GADGET
    QML_FOREIGN(OnboardingSummary)
    QML_ANONYMOUS
};
