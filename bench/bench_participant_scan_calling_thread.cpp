// One participant scan against real windows on the accessibility bus, read on the calling thread: a browser
// meeting with a Google Meet page and a native meeting window of about 2,000 elements; a meeting page of 300 guests
// changing six times a second, scanned every 5 s (the calling thread's CPU per scan, against a naive full walk of
// the same page in the same run); and the cost of a scan when no meeting runs (also beside an ordinary browser page).
// The program reads on a thread of its own instead, with its read budget: bench_accessibility_ping --reader-only
// measures that configuration, and its figures are the program's.
//
//   scripts/rig build/release/bench/bench_participant_scan_calling_thread
//
// The scans after the first and the event loop between them run in steadyScan() and eventsBetweenScans(), so
// that instruction counts of the steady state alone can be taken:
//
//   scripts/rig valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*steadyScan*'
//       --toggle-collect='*eventsBetweenScans*'
//       build/release/bench/bench_participant_scan_calling_thread --benchmark_filter=…

#include "fakes/FakeAccessibilityApi.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "monitors/participant/MeetingParticipantMonitor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
struct Windows {
    LoopbackPageServer server;
    std::unique_ptr<AccessibilityRig::TestProgram> meetChromium;
    std::unique_ptr<AccessibilityRig::TestProgram> zoomWindow;
    std::unique_ptr<AccessibilityRig::TestProgram> otherChromium;
    std::unique_ptr<AccessibilityRig::TestProgram> idleZoom;
    LoopbackPageServer ordinaryServer;
    std::unique_ptr<AccessibilityRig::TestProgram> ordinaryChromium;
    LoopbackPageServer churnServer;
    std::unique_ptr<AccessibilityRig::TestProgram> churnChromium;
};
Windows* g_windows = nullptr;

void addApplication(
    FakeRunningApplications& running, const AccessibilityRig::TestProgram& program, const QString& bundleIdentifier)
{
    running.addApplication({ qint32(program.pid()), bundleIdentifier, bundleIdentifier, std::nullopt });
}

// A scan after the first one (named for instruction counts of the steady state).
[[gnu::noinline]] void steadyScan(MeetingParticipantMonitor& monitor)
{
    monitor.scan();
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
        steadyScan(monitor);
    }
    state.counters["calls_per_scan"]
        = double(accessibility.callCount() - callsBefore) / double(qMax<qint64>(1, state.iterations()));
    state.counters["mirrored"] = double(accessibility.mirroredObjectCount());
    state.counters["participants"] = double(monitor.participantBotDetections().size());
    state.counters["banners"] = double(monitor.recordingIndicators().size());
    state.counters["elements"] = double(monitor.elementCount());
    state.SetLabel(monitor.activeMeetingPlatform().value_or(u"no meeting"_s).toStdString());
}

// The event loop for a while, as the application runs it (QTest::qWait polls, which costs more CPU).
void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The event loop between two scans of the steady state (named for instruction counts).
[[gnu::noinline]] void eventsBetweenScans(int milliseconds)
{
    runEventLoop(milliseconds);
}

double threadCpuMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The churning page scanned every `state.range(0)` ms with the event loop running between scans (the
// change events are read there): CPU of this thread per scan, the events between scans included.
void BM_ScanChurningMeetingPage(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->churnChromium, u"com.google.Chrome"_s);
    AtspiAccessibilityApi accessibility;
    accessibility.setFillsNewWindowsInBackground(true);
    FakeWorkspace workspace;
    FakeClock clock;
    MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
    monitor.scan();
    runEventLoop(int(state.range(0)));
    monitor.scan();
    double cpu = 0;
    const quint64 callsBefore = accessibility.callCount();
    for (auto _ : state) {
        state.PauseTiming();
        const double before = threadCpuMilliseconds();
        eventsBetweenScans(int(state.range(0)));
        clock.advance(5);
        state.ResumeTiming();
        steadyScan(monitor);
        cpu += threadCpuMilliseconds() - before;
    }
    state.counters["cpu_ms_per_scan"] = cpu / double(qMax<qint64>(1, state.iterations()));
    state.counters["cpu_percent_of_core"] = 100.0 * cpu / (double(state.range(0)) * double(state.iterations()));
    state.counters["calls_per_scan"]
        = double(accessibility.callCount() - callsBefore) / double(qMax<qint64>(1, state.iterations()));
    state.counters["participants"] = double(monitor.participantBotDetections().size());
    state.counters["banners"] = double(monitor.recordingIndicators().size());
    state.counters["elements"] = double(monitor.elementCount());
}

// The baseline of the same run: the page read whole with a fresh reader, nothing kept between scans.
void BM_ScanChurningMeetingPageNaiveFullWalk(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->churnChromium, u"com.google.Chrome"_s);
    FakeWorkspace workspace;
    FakeClock clock;
    double cpu = 0;
    for (auto _ : state) {
        AtspiAccessibilityApi accessibility;
        MeetingParticipantMonitor monitor(accessibility, running, workspace, clock);
        const double before = threadCpuMilliseconds();
        monitor.scan();
        cpu += threadCpuMilliseconds() - before;
        clock.advance(5);
    }
    state.counters["cpu_ms_per_scan"] = cpu / double(qMax<qint64>(1, state.iterations()));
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

// A browser showing an ordinary page (200 paragraphs with links): its windows are looked at, none is read.
void BM_ScanIdleOrdinaryBrowserPage(benchmark::State& state)
{
    FakeRunningApplications running;
    addApplication(running, *g_windows->ordinaryChromium, u"com.google.Chrome"_s);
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
BENCHMARK(BM_ScanChurningMeetingPageNaiveFullWalk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ScanChurningMeetingPage)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_ScanIdleNoMeetingApplication)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
BENCHMARK(BM_ScanIdleOrdinaryBrowserPage)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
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
    if (!windows.churnServer.startWithFile(u"meet.google.com"_s, u"/abc-defg-hij?n=300&interval=166"_s,
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-churn.html")))
        return false;
    windows.churnChromium = windows.churnServer.startChromium();
    QByteArray page = "<!doctype html><html><head><title>Release notes</title></head><body><h1>Release notes</h1>";
    for (int i = 0; i < 200; ++i)
        page += "<p>Paragraph " + QByteArray::number(i) + " of an ordinary page, with <a href='#'>a link</a>.</p>";
    page += "</body></html>";
    if (!windows.ordinaryServer.start(u"docs.example.org"_s, u"/notes"_s, page))
        return false;
    windows.ordinaryChromium = windows.ordinaryServer.startChromium();
    if (!windows.meetChromium || !windows.zoomWindow || !windows.idleZoom || !windows.otherChromium
        || !windows.churnChromium || !windows.ordinaryChromium)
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
        std::fprintf(stderr, "bench_participant_scan_calling_thread: the windows did not come up\n");
        return 1;
    }
    g_windows = &windows;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_windows = nullptr;
    return 0;
}
