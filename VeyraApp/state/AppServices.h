#pragma once

#include <chrono>

class AccessibilityApi;
class AlertPanelOpener;
class CalendarStore;
class CalendarWindowOpener;
class Clock;
class LoginItemService;
class NotificationCenter;
class Pasteboard;
class ProcessTable;
class RunningApplications;
class SpeechSynthesizer;
class UserDefaults;
class Workspace;

// Every outside service the application state uses, handed in by the composition root (or a test).
struct AppServices {
    RunningApplications& runningApplications;
    ProcessTable& processTable;
    CalendarStore& calendarStore;
    AccessibilityApi& accessibility;
    Workspace& workspace;
    UserDefaults& defaults;
    LoginItemService& loginItems;
    NotificationCenter& notifications;
    SpeechSynthesizer& speech;
    Pasteboard& pasteboard;
    Clock& clock;
    // Windows; absent in tests that do not show them.
    AlertPanelOpener* alertPanelOpener = nullptr;
    CalendarWindowOpener* calendarWindowOpener = nullptr;
    // How long after the start-up checks the first current detection is shown, and how often a missing
    // accessibility permission is read again; tests shorten them.
    std::chrono::milliseconds startupAlertDelay { 3000 };
    std::chrono::milliseconds accessibilityRecheckInterval { 5000 };
};
