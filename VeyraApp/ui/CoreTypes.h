#pragma once

#include "state/AppSettings.h"
#include "state/AppState.h"

#include <QtQml/qqml.h>

// The core's objects as QML sees them: created in C++ only, handed to the windows.
struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("The application state is created by the application.")
};

struct AppSettingsForeign {
    Q_GADGET
    QML_FOREIGN(AppSettings)
    QML_NAMED_ELEMENT(AppSettings)
    QML_UNCREATABLE("The settings belong to the application state.")
};
