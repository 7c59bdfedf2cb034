// How long the main thread is held while the participant monitor scans every 5 s, as another connection
// sees it: a D-Bus property read on a small object of this program's main thread every 20 ms, from a thread
// with a connection of its own. Each situation is measured after a baseline without monitoring in the same
// run: idle, an ordinary browser page, a 2,000-element Qt window, a browser meeting page of 300 guests
// changing six times a second (also this process's CPU, and the same page without monitoring as that
// situation's own baseline), 1,000 processes starting, and two hostile windows (50 children with 1 MiB names;
// 60,000 image children); in the idle and processes situations the process monitor runs beside on the same
// process table, as in the program, its applications listed once on the main thread and once apart; beside the ordinary
// page also the floor of any scan that asks the browser something, one call's round trip. Besides the pings: the main
// thread's and the reader thread's own CPU, the main thread's longest hold during a scan (the longest event it handled,
// timed in QCoreApplication::notify) and how long each scan's read took on the reader's thread, with the reader's own
// CPU in it.
//
//   scripts/rig build/release/bench/bench_accessibility_ping [--seconds S] [--churn-seconds S] [--only NAME]
//       [--reader-only]  (leaves out the runs with the reader on the main thread)
//
// Fails only when the windows do not come up.

#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/accessibility/AtspiCalls.h"
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "monitors/ProcessMonitor.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "platform/Clock.h"
#include "support/MainThreadPinger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {

constexpr int pingIntervalMs = 20;

// The small object of the main thread the pings read.
class PingTarget : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.veyra.BenchPing")
    Q_PROPERTY(int interval READ interval)
public:
    int interval() const { return pingIntervalMs; }
};

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double cpuSecondsOf(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

clockid_t currentThreadClock()
{
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

// How long each event kept its thread, for the main thread and the accessibility reader's thread: the
// longest hold of the main thread while a scan was under way, and each scan's reading time on the reader.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        QThread* thread = QThread::currentThread();
        const bool main = thread == this->thread();
        if (!main && thread != m_reader.load())
            return QCoreApplication::notify(receiver, event);
        thread_local int depth = 0;
        if (depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++depth;
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = main ? 0 : threadCpuMs();
        // Asked before: the event may delete its receiver.
        const bool ping = main && qobject_cast<PingTarget*>(receiver);
        const bool result = QCoreApplication::notify(receiver, event);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        --depth;
        const std::lock_guard lock(m_mutex);
        if (main) {
            m_mainHold = std::max(m_mainHold, ms);
            // The pings' own replies cost the main thread a few milliseconds on this machine, with or without any
            // work of ours beside.
            if (!ping)
                m_mainOwnHold = std::max(m_mainOwnHold, ms);
        } else if (ms > 0.05 && ms > m_readerLongest) {
            m_readerLongest = ms;
            m_readerLongestCpu = threadCpuMs() - cpuBefore;
        }
        return result;
    }
    void setReader(QThread* reader) { m_reader = reader; }
    // The longest hold of the main thread and the longest other than a ping's reply, since the last call.
    std::pair<double, double> takeMain()
    {
        const std::lock_guard lock(m_mutex);
        return { std::exchange(m_mainHold, 0.0), std::exchange(m_mainOwnHold, 0.0) };
    }
    // The reader's longest event and its own CPU in it, since the last call. Asked on the reader's thread, so that
    // the event that announced a scan's end has been counted: the announcement may reach the main thread first.
    std::pair<double, double> takeReader()
    {
        const std::lock_guard lock(m_mutex);
        return { std::exchange(m_readerLongest, 0.0), std::exchange(m_readerLongestCpu, 0.0) };
    }

private:
    std::atomic<QThread*> m_reader = nullptr;
    std::mutex m_mutex;
    double m_mainHold = 0;
    double m_mainOwnHold = 0;
    double m_readerLongest = 0;
    double m_readerLongestCpu = 0;

    static double threadCpuMs()
    {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
};

// The event loop for a while, as the application runs it (QTest::qWait polls, which costs CPU of its own).
void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Reading {
    QString name;
    std::vector<double> pings;
    double cpuPercent = 0;
    double mainCpuPercent = 0;
    double readerCpuPercent = 0;
    double readerCpuAfterMinutePercent = -1; // over what follows the first minute, in runs longer than that
    std::vector<double> mainHolds; // per scan: the main thread's longest hold (ms)
    std::vector<double> mainOwnHolds; // and the longest other than a ping's reply (ms)
    std::vector<double> readerScans; // per scan: the reader thread's longest event, the scan's read (ms)
    std::vector<double> readerScanCpus; // and the reader's own CPU in it (ms)
    int scans = 0;
};

Reading baseline;

// Monitors for `seconds` with the application's settings while the pinger measures.
// With a process table, the process monitor runs on it beside, as in the program.
Reading measure(const QString& name, MainThreadPinger& pinger, RunningApplications& running, int seconds, bool monitor,
    bool ownThread, ProcessTable* processes = nullptr)
{
    auto* application = static_cast<TimedApplication*>(QCoreApplication::instance());
    AtspiAccessibilityApi accessibility;
    std::optional<clockid_t> readerClock;
    if (ownThread) {
        accessibility.readOnOwnThread();
        QMetaObject::invokeMethod(
            accessibility.readerContext(),
            [&readerClock, application] {
                readerClock = currentThreadClock();
                application->setReader(QThread::currentThread());
            },
            Qt::BlockingQueuedConnection);
    }
    accessibility.setFillsNewWindowsInBackground(true);
    FakeWorkspace workspace;
    std::unique_ptr<MeetingParticipantMonitor> participants;
    std::unique_ptr<ProcessMonitor> processMonitor;
    Reading reading;
    reading.name = (ownThread ? u"  reader thread: "_s : u"  main thread:   "_s) + name;
    runEventLoop(300);
    pinger.take();
    const clockid_t mainClock = currentThreadClock();
    const double cpuBefore = ownCpuSeconds();
    const double mainBefore = cpuSecondsOf(mainClock);
    const double readerBefore = readerClock ? cpuSecondsOf(*readerClock) : 0;
    QElapsedTimer wall;
    wall.start();
    if (monitor) {
        participants = std::make_unique<MeetingParticipantMonitor>(accessibility, running, workspace, Clock::system());
        application->takeMain();
        application->takeReader();
        QObject* reader = accessibility.readerContext();
        QObject::connect(
            participants.get(), &MeetingParticipantMonitor::lastScanDateChanged, [&reading, application, reader] {
                ++reading.scans;
                const auto [mainHold, mainOwnHold] = application->takeMain();
                reading.mainHolds.push_back(mainHold);
                reading.mainOwnHolds.push_back(mainOwnHold);
                // Only the reader's thread writes these until the run ends.
                const auto takeReader = [&reading, application] {
                    const auto [readerScan, readerScanCpu] = application->takeReader();
                    reading.readerScans.push_back(readerScan);
                    reading.readerScanCpus.push_back(readerScanCpu);
                };
                if (reader)
                    QMetaObject::invokeMethod(reader, takeReader);
                else
                    takeReader();
            });
        participants->startMonitoring();
        if (processes) {
            processMonitor = std::make_unique<ProcessMonitor>(running, *processes, Clock::system());
            processMonitor->startMonitoring();
        }
    }
    // The first minute holds the first reads of new windows: in longer runs the rest is reported apart.
    double readerAtMinute = -1;
    if (readerClock && seconds > 60) {
        runEventLoop(60 * 1000);
        readerAtMinute = cpuSecondsOf(*readerClock);
        runEventLoop((seconds - 60) * 1000);
    } else {
        runEventLoop(seconds * 1000);
    }
    reading.pings = pinger.take();
    const double wallSeconds = double(wall.elapsed()) / 1000.0;
    if (readerAtMinute >= 0)
        reading.readerCpuAfterMinutePercent
            = 100.0 * (cpuSecondsOf(*readerClock) - readerAtMinute) / std::max(1.0, wallSeconds - 60);
    reading.cpuPercent = 100.0 * (ownCpuSeconds() - cpuBefore) / wallSeconds;
    reading.mainCpuPercent = 100.0 * (cpuSecondsOf(mainClock) - mainBefore) / wallSeconds;
    reading.readerCpuPercent = readerClock ? 100.0 * (cpuSecondsOf(*readerClock) - readerBefore) / wallSeconds : 0;
    processMonitor.reset();
    participants.reset();
    // What the reader's thread was asked to record has been.
    if (QObject* reader = accessibility.readerContext())
        QMetaObject::invokeMethod(
            reader, [] {}, Qt::BlockingQueuedConnection);
    application->setReader(nullptr);
    // The first scan switches trees on and fills the mirrors: the scans after it are the steady state.
    if (!reading.mainHolds.empty()) {
        reading.mainHolds.erase(reading.mainHolds.begin());
        reading.mainOwnHolds.erase(reading.mainOwnHolds.begin());
        reading.readerScans.erase(reading.readerScans.begin());
        reading.readerScanCpus.erase(reading.readerScanCpus.begin());
    }
    return reading;
}

void print(const Reading& reading);

// The floor of a scan that asks the browser anything: one call to its application object through the
// reader's own calls on a connection of its own, after a rest like the one between two scans and back to
// back, and one call to the bus daemon alone after the same rest. Medians in milliseconds.
void printCallFloor(qint64 browserPid, int rests, int restMs)
{
    AtspiCalls calls(AtspiAccessibilityApi::callTimeoutMs, 64);
    QByteArray error;
    if (!calls.connect(AccessibilityRig::accessibilityBusAddress().toUtf8(), error)) {
        std::fprintf(stderr, "call floor: %s\n", error.constData());
        return;
    }
    const QByteArray root = "/org/a11y/atspi/accessible/root";
    const QByteArray browser = AccessibilityRig::registeredBusNameOf(browserPid).toUtf8();
    if (browser.isEmpty()) {
        std::fprintf(stderr, "call floor: the browser is not registered\n");
        return;
    }
    const auto oneCall = [&](const QByteArray& busName, const QByteArray& path, const char* interface,
                             const char* method) {
        QElapsedTimer timer;
        timer.start();
        calls.call(busName, path, interface, method, nullptr, nullptr, [](AtspiCalls::Outcome, sd_bus_message*) {});
        calls.run();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    std::vector<double> rested;
    std::vector<double> daemonRested;
    std::vector<double> backToBack;
    for (int i = 0; i < rests; ++i) {
        runEventLoop(restMs);
        rested.push_back(oneCall(browser, root, "org.a11y.atspi.Accessible", "GetChildren"));
        runEventLoop(restMs);
        daemonRested.push_back(
            oneCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
    }
    for (int i = 0; i < 200; ++i)
        backToBack.push_back(oneCall(browser, root, "org.a11y.atspi.Accessible", "GetChildren"));
    std::printf("%-52s after %d ms of rest: %.2f (bus daemon alone %.2f); back to back: %.2f\n",
        "  one call to the browser (ms)", restMs, percentile(rested, 0.5), percentile(daemonRested, 0.5),
        percentile(backToBack, 0.5));
    std::fflush(stdout);
}

// The reader on the main thread (as before it had a thread of its own), then on its own thread.
bool g_readerOnly = false;

void measureBoth(const QString& name, MainThreadPinger& pinger, RunningApplications& running, int seconds)
{
    if (!g_readerOnly)
        print(measure(name, pinger, running, seconds, true, false));
    print(measure(name, pinger, running, seconds, true, true));
}

void print(const Reading& reading)
{
    const auto& p = reading.pings;
    const double base99 = percentile(baseline.pings, 0.99);
    const double baseMax = percentile(baseline.pings, 1);
    const long over16 = std::count_if(p.cbegin(), p.cend(), [](double ms) { return ms > 16; });
    const long over50 = std::count_if(p.cbegin(), p.cend(), [](double ms) { return ms > 50; });
    std::printf(
        "%-52s %6zu %5d %8.2f %8.2f %8.2f %7.2f %7.2f %5ld %5ld %7.2f %7.3f %7.3f %8.2f %8.2f %8.2f %8.2f %8.2f\n",
        qPrintable(reading.name), p.size(), reading.scans, percentile(p, 0.5), percentile(p, 0.99), percentile(p, 1),
        base99 > 0 ? percentile(p, 0.99) / base99 : 0.0, baseMax > 0 ? percentile(p, 1) / baseMax : 0.0, over16, over50,
        reading.cpuPercent, reading.mainCpuPercent, reading.readerCpuPercent, percentile(reading.mainHolds, 1),
        percentile(reading.mainOwnHolds, 1), percentile(reading.readerScans, 0.5), percentile(reading.readerScans, 1),
        percentile(reading.readerScanCpus, 0.5));
    if (reading.readerCpuAfterMinutePercent >= 0)
        std::printf("%-52s read %% after the first minute: %.3f\n", "", reading.readerCpuAfterMinutePercent);
    std::fflush(stdout);
}

// Processes that only sleep, started and ended by pid.
struct Sleepers {
    std::vector<pid_t> pids;
    explicit Sleepers(int count)
    {
        char program[] = "/bin/sleep";
        char seconds[] = "3600";
        char* argv[] = { program, seconds, nullptr };
        for (int i = 0; i < count; ++i) {
            pid_t pid = 0;
            if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0)
                pids.push_back(pid);
        }
    }
    ~Sleepers()
    {
        for (const pid_t pid : pids)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids)
            waitpid(pid, nullptr, 0);
    }
};

// As the program has it: one process table serves the running applications, the process monitor's pass every 3 s
// and the meeting-window scan. Once listed on the main thread, as before, and once on a thread of their own, as now,
// each with a table of its own; with `burst`, that many processes start 2 s into the run, new to the table.
void measureProcesses(const QString& name, MainThreadPinger& pinger, int seconds, int burst)
{
    for (const bool apart : { false, true }) {
        ProcfsProcessTable table;
        LinuxRunningApplications running { table };
        if (apart)
            running.readOnOwnThread();
        // Started from a thread of their own: the starting is not the main thread's work.
        std::optional<Sleepers> sleepers;
        std::thread starter;
        QObject startAt; // ends before what the timer touches: a run shorter than 2 s starts none
        if (burst > 0)
            QTimer::singleShot(
                2000, &startAt, [&] { starter = std::thread([&sleepers, burst] { sleepers.emplace(burst); }); });
        print(measure(name + (apart ? u", listed apart"_s : u", listed on main"_s), pinger, running, seconds, true,
            true, &table));
        if (starter.joinable())
            starter.join();
    }
}

void addApplication(
    FakeRunningApplications& running, const AccessibilityRig::TestProgram& program, const QString& bundleIdentifier)
{
    running.addApplication({ qint32(program.pid()), bundleIdentifier, bundleIdentifier, std::nullopt });
}

int option(const QStringList& arguments, const QString& name, int fallback)
{
    const qsizetype index = arguments.indexOf(name);
    return index >= 0 && index + 1 < arguments.size() ? qMax(1, arguments.at(index + 1).toInt()) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    TimedApplication app(argc, argv);
    if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s) {
        std::fprintf(stderr, "bench_accessibility_ping: run it inside scripts/rig\n");
        return 2;
    }
    if (!AccessibilityRig::setAccessibilityEnabled(true)) {
        std::fprintf(stderr, "bench_accessibility_ping: the accessibility bus does not answer\n");
        return 1;
    }
    const QStringList arguments = QCoreApplication::arguments();
    const int seconds = option(arguments, u"--seconds"_s, 20);
    const int churnSeconds = option(arguments, u"--churn-seconds"_s, 60);
    const qsizetype onlyIndex = arguments.indexOf(u"--only"_s);
    const QString only = onlyIndex >= 0 && onlyIndex + 1 < arguments.size() ? arguments.at(onlyIndex + 1) : QString();
    const auto wanted = [&only](const char* name) { return only.isEmpty() || QString::fromUtf8(name).contains(only); };
    g_readerOnly = arguments.contains(u"--reader-only"_s);

    PingTarget target;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.registerObject(u"/ping"_s, &target, QDBusConnection::ExportAllProperties)) {
        std::fprintf(stderr, "bench_accessibility_ping: cannot register the ping object\n");
        return 1;
    }
    MainThreadPinger pinger(session.baseService(), u"/ping"_s, u"org.veyra.BenchPing"_s, u"interval"_s, pingIntervalMs);

    std::printf(
        "Main-thread ping every %d ms (round trip, ms); ratios against the baseline's p99 and max\n", pingIntervalMs);
    std::printf("%-52s %6s %5s %8s %8s %8s %7s %7s %5s %5s %7s %7s %7s %8s %8s %8s %8s %8s\n", "situation", "pings",
        "scans", "median", "p99", "max", "p99/b", "max/b", ">16", ">50", "CPU %", "main %", "read %", "hold", "ownhold",
        "scan", "scanmax", "scancpu");
    FakeRunningApplications none;
    baseline = measure(u"baseline (no monitoring)"_s, pinger, none, 10, false, false);
    print(baseline);

    if (wanted("idle"))
        measureProcesses(u"idle (this session's processes)"_s, pinger, seconds, 0);
    if (wanted("processes"))
        measureProcesses(u"1,000 processes starting"_s, pinger, seconds, 1000);
    if (wanted("page")) {
        LoopbackPageServer server;
        QByteArray page = "<!doctype html><html><head><title>Release notes</title></head><body><h1>Release notes</h1>";
        for (int i = 0; i < 200; ++i)
            page += "<p>Paragraph " + QByteArray::number(i) + " of an ordinary page, with <a href='#'>a link</a>.</p>";
        page += "</body></html>";
        if (!server.start(u"docs.example.org"_s, u"/notes"_s, page))
            return 1;
        const auto browser = server.startChromium();
        if (!browser)
            return 1;
        runEventLoop(3000);
        FakeRunningApplications running;
        addApplication(running, *browser, u"com.google.Chrome"_s);
        measureBoth(u"ordinary browser page"_s, pinger, running, seconds);
        printCallFloor(browser->pid(), 8, 5000);
    }
    if (wanted("qt")) {
        const auto native = AccessibilityRig::startFixtureApp(
            u"app_meeting_window"_s, { u"--elements"_s, u"2000"_s, u"--participant"_s, u"Otter.ai"_s });
        if (!native)
            return 1;
        FakeRunningApplications running;
        addApplication(running, *native, u"us.zoom.xos"_s);
        measureBoth(u"Qt window, 2,000 elements"_s, pinger, running, seconds);
    }
    if (wanted("churn")) {
        LoopbackPageServer server;
        if (!server.startWithFile(u"meet.google.com"_s, u"/abc-defg-hij?n=300&interval=166"_s,
                QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-churn.html")))
            return 1;
        const auto browser = server.startChromium();
        if (!browser)
            return 1;
        runEventLoop(5000);
        FakeRunningApplications running;
        addApplication(running, *browser, u"com.google.Chrome"_s);
        // The page's churn alone costs this process too (its wake-ups meet a busier machine): the same page
        // without monitoring is the baseline our own share is read against.
        print(measure(u"meeting page churning, no monitoring"_s, pinger, running, 60, false, false));
        measureBoth(u"meeting page churning (300 guests)"_s, pinger, running, churnSeconds);
    }
    if (wanted("names")) {
        const auto hostile = AccessibilityRig::startFixtureApp(
            u"app_meeting_window"_s, { u"--elements"_s, u"100"_s, u"--long-names"_s, u"50"_s }, 60000);
        if (!hostile)
            return 1;
        FakeRunningApplications running;
        addApplication(running, *hostile, u"us.zoom.xos"_s);
        measureBoth(u"hostile: 50 names of 1 MiB"_s, pinger, running, seconds);
    }
    if (wanted("images")) {
        const auto hostile = AccessibilityRig::startFixtureApp(
            u"app_meeting_window"_s, { u"--elements"_s, u"100"_s, u"--images"_s, u"60000"_s }, 60000);
        if (!hostile)
            return 1;
        FakeRunningApplications running;
        addApplication(running, *hostile, u"us.zoom.xos"_s);
        measureBoth(u"hostile: 60,000 image children"_s, pinger, running, seconds);
    }
    std::printf(
        "(pings without an answer: %d; CPU %%: this process's CPU over the wall time, the pinger included;\n"
        " main %%, read %%: the main thread's and the reader thread's own CPU; hold: the main thread's longest\n"
        " event during a scan, the first scan left out (ms); ownhold: the same without the pings' own replies;\n"
        " scan, scanmax: median and longest read of a scan\n"
        " on the reader's thread (ms); scancpu: median of the reader's own CPU in that read (ms))\n",
        pinger.failures());
    return 0;
}

#include "bench_accessibility_ping.moc"
