#pragma once

#include "state/presenters/DetectionHistoryModel.h"
#include "state/presenters/DetectionListModel.h"
#include "state/presenters/PopoverPresenter.h"

#include <QtQml/qqml.h>

// The popover's presenter and its row models as QML sees them; the presenter is made by the popover's view.
struct PopoverPresenterForeign {
    Q_GADGET
    QML_FOREIGN(PopoverPresenter)
    QML_NAMED_ELEMENT(PopoverPresenter)
};

struct DetectionListModelForeign {
    Q_GADGET
    QML_FOREIGN(DetectionListModel)
    QML_NAMED_ELEMENT(DetectionListModel)
    QML_UNCREATABLE("Detection rows belong to the popover's presenter.")
};

struct DetectionHistoryModelForeign {
    Q_GADGET
    QML_FOREIGN(DetectionHistoryModel)
    QML_NAMED_ELEMENT(DetectionHistoryModel)
    QML_UNCREATABLE("The history rows belong to the popover's presenter.")
};
