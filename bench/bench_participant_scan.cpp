// One participant scan against real windows on the accessibility bus: a browser meeting with a Google Meet
// page and a native meeting window of about 2,000 elements; and the cost of a scan when no meeting runs.
//
//   scripts/rig build/release/bench/bench_participant_scan

#include "fakes/FakeAccessibilityApi.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "platform/linux/AtspiAccessibilityApi.h"

#include <QCoreApplication>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
struct Windows {
    LoopbackPageServer server;
    std::unique_ptr<AccessibilityRig::TestProgram> meetChromium;
    std::unique_ptr<AccessibilityRig::TestProgram> zoomWindow;
    std::unique_ptr<AccessibilityRig::TestProgram> otherChromium;
    std::unique_ptr<AccessibilityRig::TestProgram> idleZoom;
};
Windows* g_windows = nullptr;

void addApplication(
    FakeRunningApplications& running, const AccessibilityRig::TestProgram& program, const QString& bundleIdentifier)
{
    running.addApplication({ qint32(program.pid()), bundleIdentifier, bundleIdentifier, std::nullopt });
}

void runScans(benchmark::State& state, FakeRunningApplications& running)
{
    AtspiAccessibilityApi accessibility;
    FakeWorkspace workspace;
    FakeClock clock;
    MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
    monitor.scan(); // the first scan switches trees on and sees everything appear
    const quint64 callsBefore = accessibility.callCount();
    for (auto _ : state) {
        clock.advance(5);
        monitor.scan();
    }
    state.counters["calls_per_scan"]
        = double(accessibility.callCount() - callsBefore) / double(qMax<qint64>(1, state.iterations()));
    state.counters["mirrored"] = double(accessibility.mirroredObjectCount());
    state.counters["participants"] = double(monitor.participantBotDetections().size());
    state.counters["banners"] = double(monitor.recordingIndicators().size());
    state.counters["elements"] = double(monitor.elementCount());
    state.SetLabel(monitor.activeMeetingPlatform().value_or(u"no meeting"_s).toStdString());
}

void BM_ScanWithMeetingWindows(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->zoomWindow, u"us.zoom.xos"_s);
    addApplication(running, *g_windows->meetChromium, u"com.google.Chrome"_s);
    runScans(state, running);
}

// The two windows of the full scan one at a time, to see which costs what.
void BM_ScanNativeMeetingWindowOnly(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->zoomWindow, u"us.zoom.xos"_s);
    runScans(state, running);
}

void BM_ScanBrowserMeetingWindowOnly(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->meetChromium, u"com.google.Chrome"_s);
    runScans(state, running);
}

void BM_ScanIdleNoMeetingApplication(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->idleZoom, u"org.example.Editor"_s);
    runScans(state, running);
}

void BM_ScanIdleMeetingApplicationsWithoutMeeting(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->idleZoom, u"us.zoom.xos"_s);
    addApplication(running, *g_windows->otherChromium, u"com.google.Chrome"_s);
    runScans(state, running);
}

// The same scan over trees served from memory: what the scan itself costs, without the bus.
void BM_ScanWithFakeTrees(benchmark::State& state)
{
    FakeAccessibilityApi accessibility;
    FakeRunningApplications running;
    auto zoom = FakeAXNode::make(u"AXApplication"_s);
    auto zoomWindow = zoom->addWindow(u"Zoom Meeting"_s);
    zoomWindow->addChild(u"AXStaticText"_s, u"Recording in progress"_s);
    for (int i = 0; i < 666; ++i) {
        auto row = zoomWindow->addChild(u"AXGroup"_s, u"Participant %1"_s.arg(i));
        row->addChild(u"AXStaticText"_s, i == 300 ? u"Otter.ai"_s : u"Participant %1"_s.arg(i));
        row->addChild(u"AXButton"_s, u"Mute"_s);
    }
    accessibility.setApplication(812, zoom);
    running.addApplication({ 812, u"us.zoom.xos"_s, u"Zoom"_s, std::nullopt });
    auto chrome = FakeAXNode::make(u"AXApplication"_s);
    auto page = chrome->addWindow(u"Meet - abc-defg-hij"_s)->addChild(u"AXGroup"_s)->addChild(u"AXWebArea"_s);
    page->attributes.insert(u"AXURL"_s, QUrl(u"https://meet.google.com/abc-defg-hij"_s));
    for (int i = 0; i < 130; ++i)
        page->addChild(u"AXStaticText"_s, i == 60 ? u"Fathom Notetaker"_s : u"Guest %1"_s.arg(i));
    accessibility.setApplication(900, chrome);
    running.addApplication({ 900, u"com.google.Chrome"_s, u"Chromium"_s, std::nullopt });

    FakeWorkspace workspace;
    FakeClock clock;
    MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
    monitor.scan();
    for (auto _ : state) {
        clock.advance(5);
        monitor.scan();
    }
    state.counters["participants"] = double(monitor.participantBotDetections().size());
    state.counters["banners"] = double(monitor.recordingIndicators().size());
}

BENCHMARK(BM_ScanWithFakeTrees)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanWithMeetingWindows)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanNativeMeetingWindowOnly)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanBrowserMeetingWindowOnly)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanIdleNoMeetingApplication)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanIdleMeetingApplicationsWithoutMeeting)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

bool startWindows(Windows& windows)
{
    if (!AccessibilityRig::setAccessibilityEnabled(true))
        return false;
    if (!windows.server.startWithFile(QStringLiteral("meet.google.com"), QStringLiteral("/abc-defg-hij"),
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-e2e.html")))
        return false;
    windows.meetChromium = windows.server.startChromium();
    windows.zoomWindow = AccessibilityRig::startFixtureApp(
        u"app_meeting_window"_s, { u"--elements"_s, u"2000"_s, u"--participant"_s, u"Otter.ai"_s });
    windows.idleZoom
        = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s, { u"--meeting-title"_s, u"Zoom Workplace"_s });
    windows.otherChromium = AccessibilityRig::startChromium(AccessibilityRig::webFixtureUrl(u"meet.html"_s));
    if (!windows.meetChromium || !windows.zoomWindow || !windows.idleZoom || !windows.otherChromium)
        return false;

    // Wait until the meeting page is loaded and readable: one scan then finds its bot.
    FakeRunningApplications running;
    addApplication(running, *windows.meetChromium, u"com.google.Chrome"_s);
    AtspiAccessibilityApi accessibility;
    FakeWorkspace workspace;
    FakeClock clock;
    MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
    return QTest::qWaitFor(
        [&] {
            clock.advance(5);
            monitor.scan();
            return !monitor.participantBotDetections().isEmpty() && !monitor.recordingIndicators().isEmpty();
        },
        60000);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Windows windows;
    if (!startWindows(windows)) {
        std::fprintf(stderr, "bench_participant_scan: the windows did not come up\n");
        return 1;
    }
    g_windows = &windows;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_windows = nullptr;
    return 0;
}
