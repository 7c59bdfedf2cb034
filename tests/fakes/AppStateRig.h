#pragma once

// The application state over fakes of every service, with helpers that make the monitors find things: the one rig
// of the unit, window, integration and benchmark code. A test that needs a real Linux stand-in for some services
// hands them to launch() in `Replacements`; the rest stay the fakes.

#include "fakes/FakeAccessibilityApi.h"
#include "fakes/FakeAlertPanelOpener.h"
#include "fakes/FakeCalendarStore.h"
#include "fakes/FakeCalendarWindowOpener.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeLoginItemService.h"
#include "fakes/FakeNotificationCenter.h"
#include "fakes/FakePasteboard.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeSpeechSynthesizer.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/FakeUserDefaults.h"
#include "fakes/FakeWorkspace.h"
#include "logging/VeyraLog.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "state/AppState.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Services that take the place of AppStateRig's fakes; those left null stay the rig's.
struct AppStateRigReplacements {
    RunningApplications* runningApplications = nullptr;
    ProcessTable* processTable = nullptr;
    CalendarStore* calendarStore = nullptr;
    AccessibilityApi* accessibility = nullptr;
    Workspace* workspace = nullptr;
    UserDefaults* defaults = nullptr;
    LoginItemService* loginItems = nullptr;
    NotificationCenter* notifications = nullptr;
    SpeechSynthesizer* speech = nullptr;
    Pasteboard* pasteboard = nullptr;
    Clock* clock = nullptr;
};

struct AppStateRig {
    static constexpr qint32 zoomPid = 812;
    static constexpr qint32 otterPid = 913;

    FakeRunningApplications applications;
    FakeProcessTable processes;
    FakeCalendarStore calendarStore;
    FakeAccessibilityApi accessibility;
    FakeWorkspace workspace;
    FakeUserDefaults defaults;
    FakeLoginItemService loginItems;
    FakeNotificationCenter notifications;
    FakeSpeechSynthesizer speech;
    FakePasteboard pasteboard;
    FakeClock clock;
    FakeAlertPanelOpener alerts;
    FakeCalendarWindowOpener calendarWindow;
    FakeSystemLog log;
    // Long enough that no test sees them fire unless it shortens them.
    std::chrono::milliseconds startupAlertDelay = 1h;
    std::chrono::milliseconds accessibilityRecheckInterval = 1h;
    std::unique_ptr<AppState> state;

    AppStateRig()
    {
        applications.setOwn(4242, u"com.orvane.VeyraApp"_s);
        VeyraLog::setSystemLog(&log);
    }
    ~AppStateRig()
    {
        state.reset();
        VeyraLog::setSystemLog(nullptr);
    }
    AppStateRig(const AppStateRig&) = delete;
    AppStateRig& operator=(const AppStateRig&) = delete;

    using Replacements = AppStateRigReplacements;

    template <typename Service, typename Fake> static Service& either(Service* replacement, Fake& fake)
    {
        if (replacement)
            return *replacement;
        return fake;
    }
    AppServices services(const Replacements& real = {})
    {
        return AppServices { .runningApplications = either(real.runningApplications, applications),
            .processTable = either(real.processTable, processes),
            .calendarStore = either(real.calendarStore, calendarStore),
            .accessibility = either(real.accessibility, accessibility),
            .workspace = either(real.workspace, workspace),
            .defaults = either(real.defaults, defaults),
            .loginItems = either(real.loginItems, loginItems),
            .notifications = either(real.notifications, notifications),
            .speech = either(real.speech, speech),
            .pasteboard = either(real.pasteboard, pasteboard),
            .clock = either(real.clock, clock),
            .alertPanelOpener = &alerts,
            .calendarWindowOpener = &calendarWindow,
            .startupAlertDelay = startupAlertDelay,
            .accessibilityRecheckInterval = accessibilityRecheckInterval };
    }

    // Creates the state (a launch) and lets its first deliveries arrive.
    AppState& launch(const Replacements& real = {})
    {
        state.reset();
        state = std::make_unique<AppState>(services(real));
        settle();
        return *state;
    }
    // Runs what the event loop has queued: deliveries and handler tasks.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    ProcessMonitor& processMonitor() const { return *state->processMonitor(); }
    CalendarMonitor& calendarMonitor() const { return *state->calendarMonitor(); }
    MeetingParticipantMonitor& participantMonitor() const { return *state->participantMonitor(); }

    // An Otter.ai recorder process; the next process scan finds it.
    void runOtter() { processes.addProcess(otterPid, u"/opt/otter/otter"_s); }
    // An event in an hour with the Otter.ai bot invited; the next calendar scan finds it.
    void inviteOtterToAnEvent(const QString& identifier = u"event-1"_s)
    {
        CalendarParticipant bot;
        bot.url = u"mailto:no-reply@otter.ai"_s;
        bot.participantStatus = ParticipantStatus::accepted;
        CalendarEvent event;
        event.eventIdentifier = identifier;
        event.title = u"Planning"_s;
        event.startDate = clock.now().addingSeconds(3600);
        event.endDate = event.startDate.addingSeconds(1800);
        event.attendees = QList<CalendarParticipant> { bot };
        calendarStore.addEvent(event);
    }
    // A Zoom meeting window listing these texts; the next participant scan reads it.
    void openZoomMeeting(const QStringList& texts)
    {
        applications.removeApplication(zoomPid);
        applications.addApplication({ zoomPid, u"us.zoom.xos"_s, u"zoom.us"_s, std::nullopt });
        auto application = FakeAXNode::make(u"AXApplication"_s);
        auto window = application->addWindow(u"Zoom Meeting"_s);
        for (const QString& text : texts)
            window->addChild(u"AXStaticText"_s)->attributes.insert(u"AXValue"_s, text);
        accessibility.setApplication(zoomPid, application);
    }

    QStringList messages(SystemLog::Type type, const QString& category = u"appState"_s) const
    {
        QStringList found;
        for (const FakeSystemLog::Entry& entry : log.entries()) {
            if (entry.type == type && entry.category == category)
                found.append(entry.message);
        }
        return found;
    }

    // Whether the notification manager of this build posts anything; the announcement tests need it to.
    int postedCount(const QString& identifierPrefix) const
    {
        int count = 0;
        for (const NotificationRequest& request : notifications.added())
            count += request.identifier.startsWith(identifierPrefix) ? 1 : 0;
        return count;
    }

    static DetectedBot processBot(const QString& signatureId = u"otter"_s, const QString& name = u"Otter.ai"_s)
    {
        DetectedBot bot;
        bot.id = signatureId + u"-913"_s;
        bot.signatureId = signatureId;
        bot.name = name;
        bot.category = BotCategory::transcription;
        bot.confidence = 95;
        bot.method = DetectionMethod::processPath;
        bot.processIdentifier = otterPid;
        bot.matchedValue = u"/opt/otter/otter"_s;
        bot.detectedAt = TimePoint::fromSecondsSinceReferenceDate(757382400.5);
        return bot;
    }
    static CalendarBotDetection calendarBot(const QString& signatureId = u"otter-cal"_s)
    {
        CalendarBotDetection detection;
        detection.id = signatureId + u"-event-1"_s;
        detection.signatureId = signatureId;
        detection.botName = u"Otter.ai"_s;
        detection.category = BotCategory::transcription;
        detection.confidence = 95;
        detection.matchedEmail = u"no-reply@otter.ai"_s;
        detection.eventTitle = u"Planning"_s;
        detection.eventStartDate = TimePoint::fromSecondsSinceReferenceDate(757386000.0);
        detection.eventEndDate = TimePoint::fromSecondsSinceReferenceDate(757387800.0);
        detection.eventIdentifier = u"event-1"_s;
        detection.calendarName = u"Work"_s;
        detection.detectedAt = TimePoint::fromSecondsSinceReferenceDate(757382401.0);
        return detection;
    }
    static ParticipantBotDetection participantBot(const QString& displayName = u"Fathom"_s)
    {
        ParticipantBotDetection detection;
        detection.id = u"Zoom-fathom notetaker"_s;
        detection.platformName = u"Zoom"_s;
        detection.matchedParticipantName = u"Fathom Notetaker"_s;
        detection.botPatternMatched = u"fathom notetaker"_s;
        detection.botDisplayName = displayName;
        detection.category = BotCategory::transcription;
        detection.confidence = 90;
        detection.windowTitle = u"Zoom Meeting"_s;
        detection.detectedAt = TimePoint::fromSecondsSinceReferenceDate(757382402.0);
        return detection;
    }
    static RecordingIndicatorDetection banner(IndicatorType type = IndicatorType::aiCompanion)
    {
        RecordingIndicatorDetection detection;
        detection.id = u"Zoom-ai companion"_s;
        detection.platformName = u"Zoom"_s;
        detection.indicatorText = u"AI Companion is on"_s;
        detection.indicatorType = type;
        detection.windowTitle = u"Zoom Meeting"_s;
        detection.detectedAt = TimePoint::fromSecondsSinceReferenceDate(757382403.0);
        return detection;
    }
};
