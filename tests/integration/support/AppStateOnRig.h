#pragma once

#include "unit/tst_AppStateRig.h"

// The application state over the fakes of AppStateRig, with some of them replaced by real Linux stand-ins.
struct RealServices {
    NotificationCenter* notifications = nullptr;
    SpeechSynthesizer* speech = nullptr;
    Pasteboard* pasteboard = nullptr;
    LoginItemService* loginItems = nullptr;
};

inline AppState& launchWith(AppStateRig& rig, RealServices real)
{
    const AppServices fakes = rig.services();
    const AppServices services { .runningApplications = fakes.runningApplications,
        .processTable = fakes.processTable,
        .calendarStore = fakes.calendarStore,
        .accessibility = fakes.accessibility,
        .workspace = fakes.workspace,
        .defaults = fakes.defaults,
        .loginItems = real.loginItems ? *real.loginItems : fakes.loginItems,
        .notifications = real.notifications ? *real.notifications : fakes.notifications,
        .speech = real.speech ? *real.speech : fakes.speech,
        .pasteboard = real.pasteboard ? *real.pasteboard : fakes.pasteboard,
        .clock = fakes.clock,
        .alertPresenter = fakes.alertPresenter,
        .calendarWindowPresenter = fakes.calendarWindowPresenter,
        .startupAlertDelay = fakes.startupAlertDelay,
        .accessibilityRecheckInterval = fakes.accessibilityRecheckInterval };
    rig.state = std::make_unique<AppState>(services);
    AppStateRig::settle();
    return *rig.state;
}
