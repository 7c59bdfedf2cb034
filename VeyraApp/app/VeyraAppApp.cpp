#include "app/VeyraAppApp.h"

#include "alertpanel/AlertPanelWindow.h"
#include "app/PopoverWindow.h"
#include "app/QuitSignals.h"
#include "app/SingleInstance.h"
#include "app/TrayIcon.h"
#include "app/TrayIconSearch.h"
#include "app/WindowPlacement.h"
#include "calendaraccess/CalendarAccessDialog.h"
#include "calendaraccess/CalendarPermissionWindow.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/calendar/EdsCalendarStore.h"
#include "linux/clipboard/DataControlPasteboard.h"
#include "linux/clipboard/QtClipboardPasteboard.h"
#include "linux/clipboard/WaylandDataControlClipboard.h"
#include "linux/desktop/DesktopSession.h"
#include "linux/desktop/DesktopWorkspace.h"
#include "linux/desktop/FreedesktopNotificationCenter.h"
#include "linux/desktop/SwayWindowRules.h"
#include "linux/desktop/X11WindowHints.h"
#include "linux/modules/LoadedSpeechSynthesizer.h"
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "linux/storage/AtomicFile.h"
#include "linux/storage/JsonUserDefaults.h"
#include "linux/system/PackageKitUpdateSource.h"
#include "linux/system/XdgAutostartLoginItem.h"
#include "logging/VeyraLog.h"
#include "onboarding/AppDelegate.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "settings/SettingsWindow.h"
#include "state/AppServices.h"
#include "state/AppState.h"
#include "state/Updater.h"
#include "ui/MessageWindow.h"
#include "ui/StatusIcon.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <malloc.h>

using namespace Qt::StringLiterals;

struct VeyraAppApp::Parts {
    SingleInstance& singleInstance;
    JsonUserDefaults defaults;
    ProcfsProcessTable processTable;
    LinuxRunningApplications runningApplications { processTable };
    // Before the calendar store, whose question is a window of the kit.
    QQmlEngine engine;
    // The question stands above the "Calendar Access" window when that is open, else above the window in front.
    EdsCalendarStore calendarStore { EdsCalendarStore::defaultOptions(CalendarAccessDialog::prompter(engine, [this]() {
        QWindow* asking = calendarWindow.window();
        return asking && asking->isVisible() ? asking : QGuiApplication::focusWindow();
    })) };
    AtspiAccessibilityApi accessibility;
    DesktopWorkspace workspace;
    XdgAutostartLoginItem loginItems;
    FreedesktopNotificationCenter notifications;
    // Loaded at the first objection spoken.
    LoadedSpeechSynthesizer speech;
    QtClipboardPasteboard qtPasteboard;
    // Where the compositor offers it, the Wayland clipboard's data control (sway): Qt's clipboard is refused there
    // while no window of ours has the focus.
    std::unique_ptr<WaylandDataControlClipboard> dataControl { WaylandDataControlClipboard::connect() };
    std::unique_ptr<DataControlPasteboard> dataControlPasteboard {
        dataControl ? std::make_unique<DataControlPasteboard>(*dataControl) : nullptr
    };
    std::unique_ptr<SwayWindowRules> sway { SwayWindowRules::connect() };
    PackageKitUpdateSource updateSource { QDBusConnection::systemBus(), u"veyra"_s };
    AlertPanelWindow alertPanel { engine };
    CalendarPermissionWindow calendarWindow { engine };
    std::unique_ptr<AppState> appState;
    std::unique_ptr<Updater> updater;
    std::unique_ptr<AppDelegate> delegate;
    QuitSignals quitSignals;
    std::unique_ptr<TrayIcon> tray;
    std::unique_ptr<PopoverWindow> popover;
    std::unique_ptr<SettingsWindow> settingsWindow;
    bool trayMissingPosted = false;
    // A while after a window closed, the heap it freed goes back to the system.
    QTimer memoryReturn;

    explicit Parts(SingleInstance& single)
        : singleInstance(single)
    {
        // A burst of findings (a calendar of many bots at launch) is one save a second later, written off the main
        // thread; quitting, the end of the session and a signal save at once.
        defaults.saveInBackground();
        // A save cut short (the program killed while it wrote) leaves its temporary file behind.
        if (single.isOnlyCopy()) {
            for (const QString& path :
                { defaults.filePath(), CalendarAccess::defaultFilePath(), loginItems.entryPath() })
                AtomicFile::removeLeftTemporaries(path);
        } else {
            defaults.saveOnlyOverOwnFile();
            VeyraLog::appState().error(u"This copy cannot make sure that it is the only one running: it saves its "
                                       u"settings only while no other copy has saved them"_s);
        }
        // Waiting for other applications' answers never holds up the interface; a new meeting window is read
        // between scans.
        accessibility.readOnOwnThread();
        accessibility.setFillsNewWindowsInBackground(true);
        // Nor does a listing of /proc: after a burst of new processes it reads each one's executable.
        runningApplications.readOnOwnThread();
    }

    Pasteboard& pasteboard()
    {
        if (dataControlPasteboard)
            return *dataControlPasteboard;
        return qtPasteboard;
    }

    AppServices services()
    {
        return AppServices { runningApplications, processTable, calendarStore, accessibility, workspace, defaults,
            loginItems, notifications, speech, pasteboard(), Clock::system(), &alertPanel, &calendarWindow };
    }
};

VeyraAppApp::VeyraAppApp(SingleInstance& singleInstance, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Parts>(singleInstance))
{
    d->memoryReturn.setSingleShot(true);
    d->memoryReturn.setInterval(std::chrono::seconds(2));
    connect(&d->memoryReturn, &QTimer::timeout, this, [this] { returnMemory(d->engine); });
    connect(&d->alertPanel, &AlertPanelWindow::panelChanged, this, [this] {
        if (!d->alertPanel.panel())
            d->memoryReturn.start();
    });
    d->appState = std::make_unique<AppState>(d->services());
    AppDelegate::sharedAppState = d->appState.get();
    d->calendarWindow.attach(*d->appState);
    d->calendarWindow.setForgetDenial([this] { d->calendarStore.forgetDenial(); });
    // Where no settings program is installed, what to install or open, in a small window of our own.
    d->workspace.setHelpPresenter([this](const QString& title, const QString& text) {
        MessageWindow::show(d->engine,
            { .title = title, .text = title, .detail = text, .acceptText = u"OK"_s, .rejectText = {} }, nullptr,
            [](MessageWindow::Answer) {});
    });
    // The user's own click on a button that asks for accessibility: switched on as onboarding's Enable does.
    d->workspace.setAccessibilitySwitch([this] {
        d->appState->requestAccessibilityPrompt();
        // The switch is sent before this read on the same bus, so the read sees it.
        d->appState->refreshAccessibilityPermission();
        return d->appState->hasAccessibilityPermission();
    });
    d->updater = std::make_unique<Updater>(d->updateSource, d->defaults, d->notifications);
    d->delegate = std::make_unique<AppDelegate>(d->defaults);

    d->settingsWindow = std::make_unique<SettingsWindow>(
        d->engine, *d->appState, *d->updater, d->workspace, BundleInfo::webAddress());
    // A closed settings window is let go with its view.
    connect(d->settingsWindow.get(), &SettingsWindow::released, &d->memoryReturn, qOverload<>(&QTimer::start));
    d->popover = std::make_unique<PopoverWindow>(d->engine,
        QVariantMap { { u"appState"_s, QVariant::fromValue(d->appState.get()) },
            { u"appDelegate"_s, QVariant::fromValue(d->delegate.get()) } });
    WindowPlacement::install(d->alertPanel, *d->popover, d->sway.get());
    d->tray = std::make_unique<TrayIcon>(
        [](bool threatsActive, int pixels) { return drawStatusIcon(threatsActive, pixels / 18.0); });
    d->tray->setLocator([this] { return TrayIconSearch::onPanels(d->popover->desktop()); });
    d->tray->setThreatsActive(d->appState->hasActiveThreats());
    connect(d->appState.get(), &AppState::hasActiveThreatsChanged, d->tray.get(), &TrayIcon::setThreatsActive);
    connect(d->tray.get(), &TrayIcon::activated, d->popover.get(), &PopoverWindow::toggle);
    connect(d->tray.get(), &TrayIcon::openRequested, this, [this](const PopoverPlacement::Anchor& anchor) {
        if (!d->popover->isVisible())
            d->popover->show(anchor);
    });
    connect(d->popover.get(), &PopoverWindow::closed, &d->memoryReturn, qOverload<>(&QTimer::start));
    connect(d->popover.get(), &PopoverWindow::settingsRequested, this, &VeyraAppApp::showSettings);
    connect(d->popover.get(), &PopoverWindow::onboardingRequested, d->delegate.get(), &AppDelegate::showOnboarding);
    connect(d->popover.get(), &PopoverWindow::quitRequested, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(d->tray.get(), &TrayIcon::trayMissing, this, &VeyraAppApp::postTrayMissingNotification);
    connect(d->delegate.get(), &AppDelegate::settingsRequested, this, &VeyraAppApp::showSettings);
    connect(d->delegate.get(), &AppDelegate::onboardingReleased, &d->memoryReturn, qOverload<>(&QTimer::start));
    connect(&d->singleInstance, &SingleInstance::activationRequested, this, &VeyraAppApp::comeForward);

    connect(&d->quitSignals, &QuitSignals::quitRequested, this, [](int signalNumber) {
        VeyraLog::appState().info(u"Quitting on signal "_s + QString::number(signalNumber));
        QCoreApplication::quit();
    });
    connect(qApp, &QCoreApplication::aboutToQuit, d->delegate.get(), &AppDelegate::applicationWillTerminate);
    // The session is ending: the session manager may end the process without a normal quit.
    connect(qGuiApp, &QGuiApplication::commitDataRequest, d->delegate.get(),
        [this](QSessionManager&) { d->delegate->applicationWillTerminate(); });
}

VeyraAppApp::~VeyraAppApp()
{
    d->popover.reset();
    d->settingsWindow.reset();
    AppDelegate::sharedAppState = nullptr;
}

void VeyraAppApp::chooseRenderer()
{
    // The windows are small and seldom shown: drawn by the CPU, they keep no GL driver (with its compiler and
    // threads) in memory once they close, and the first one opens without compiling shaders. QT_QUICK_BACKEND,
    // when set, still chooses.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void VeyraAppApp::returnMemory(QQmlEngine& engine)
{
    engine.collectGarbage();
    engine.trimComponentCache();
    ::malloc_trim(0);
}

void VeyraAppApp::start()
{
    d->tray->start();
    d->delegate->applicationDidFinishLaunching();
    d->alertPanel.preloadBanner();
}

void VeyraAppApp::comeForward()
{
    bool raised = false;
    for (QWindow* window : { d->delegate->onboardingWindow(), static_cast<QWindow*>(d->settingsWindow->window()) }) {
        if (window && window->isVisible()) {
            window->raise();
            window->requestActivate();
            raised = true;
        }
    }
    if (raised || d->popover->isVisible())
        return;
    // Where the icon was last clicked; before any click, where the panels show it, else at the end of the panel
    // where trays sit.
    d->popover->show(d->tray->whereIconIs());
}

void VeyraAppApp::showSettings()
{
    d->popover->close();
    d->settingsWindow->show();
}

void VeyraAppApp::postTrayMissingNotification()
{
    // Said once per user, not at every launch: a desktop without a tray stays one.
    static const QString postedKey = u"trayMissingNoticePosted"_s;
    if (d->trayMissingPosted || d->defaults.object(postedKey).toBool())
        return;
    d->trayMissingPosted = true;
    d->defaults.setObject(postedKey, true);
    d->defaults.synchronize();
    const QString body = DesktopSession::isGnome(QProcessEnvironment::systemEnvironment())
        ? u"This desktop shows no tray icons, so Veyra runs without one. On GNOME, install and switch on the "
          "AppIndicator extension (gnome-shell-extension-appindicator); the icon appears as soon as a tray runs."_s
        : u"This desktop shows no tray icons, so Veyra runs without one. Add a system tray (status notifier) to "
          "your panel; the icon appears as soon as a tray runs."_s;
    d->notifications.add(
        NotificationRequest { u"TRAY_MISSING"_s, u"Veyra has no tray icon"_s, body, QString(), false });
}
