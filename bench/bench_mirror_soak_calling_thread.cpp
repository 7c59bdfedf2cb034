// A long meeting on the accessibility bus: a native meeting window of about 2,000 elements and a browser
// meeting page, both changing six times a second, scanned every 5 s by the participant monitor inside a
// running event loop, its reads made on the calling thread (the program reads on a thread of its own instead:
// bench_accessibility_ping --reader-only measures that configuration). Prints what that costs this process, the two
// meeting programs and the accessibility bus's daemons, and whether every scan still found the bots. Before that, the
// memory the accessibility layer keeps for a browser page of about 5,000 objects and for the native window.
//
//   scripts/rig build/release/bench/bench_mirror_soak_calling_thread [--seconds S] [--memory]
//
// --seconds (or env VEYRA_SOAK_SECONDS) sets the meeting's length (default 600); --memory measures only the
// memory. Fails only when the windows do not come up.

#include "fakes/FakeRunningApplications.h"
#include "fakes/FakeWorkspace.h"
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/LoopbackPageServer.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "monitors/participant/MeetingParticipantMonitor.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int nativeElements = 2000;
constexpr int changesPerSecond = 6;
constexpr int pageGuests = 300;
constexpr int memoryPageGuests = 1800; // about 5,000 accessible objects
const QString nativeBundle = u"us.zoom.xos"_s;
const QString browserBundle = u"com.google.Chrome"_s;
const QString nativeBot = u"Otter.ai"_s;
const QString pageTitle = u"Meet - abc-defg-hij"_s;

double seconds(std::chrono::steady_clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// CPU seconds (user + system) of each process, read from /proc/<pid>/stat.
struct ProcessTimes {
    QHash<qint64, double> cpu;
    QHash<qint64, qint64> parent;
};

ProcessTimes readProcessTimes()
{
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    ProcessTimes times;
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile file(u"/proc/"_s + entry + u"/stat"_s);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readAll();
        // The command name is in parentheses and may hold anything; the fields follow its last ')'.
        const qsizetype end = line.lastIndexOf(')');
        if (end < 0)
            continue;
        const QList<QByteArray> fields = line.mid(end + 2).split(' ');
        if (fields.size() < 13)
            continue;
        times.parent.insert(pid, fields.at(1).toLongLong());
        times.cpu.insert(pid, double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / ticks);
    }
    return times;
}

// The process and all its descendants.
QList<qint64> processTree(const ProcessTimes& times, qint64 root)
{
    QList<qint64> tree;
    if (root <= 0 || !times.cpu.contains(root))
        return tree;
    tree.append(root);
    for (qsizetype i = 0; i < tree.size(); ++i) {
        for (auto it = times.parent.cbegin(); it != times.parent.cend(); ++it) {
            if (it.value() == tree.at(i))
                tree.append(it.key());
        }
    }
    return tree;
}

// CPU time a process tree used between two readings; processes that started in between count whole.
struct TreeCpu {
    double seconds = 0;
    qsizetype processes = 0;
};

TreeCpu treeCpu(const ProcessTimes& before, const ProcessTimes& after, qint64 root, bool withChildren)
{
    TreeCpu result;
    const QList<qint64> pids = withChildren ? processTree(after, root) : QList<qint64> { root };
    for (const qint64 pid : pids) {
        if (!after.cpu.contains(pid))
            continue;
        result.seconds += after.cpu.value(pid) - before.cpu.value(pid, 0.0);
        ++result.processes;
    }
    return result;
}

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The process that owns a bus name, as the bus daemon says; 0 when it does not answer.
qint64 busNameOwnerPid(QDBusConnection bus, const QString& name)
{
    auto message = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
        u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
    message << name;
    const QDBusMessage reply = bus.call(message, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    return reply.arguments().first().toLongLong();
}

QByteArray processName(qint64 pid)
{
    QFile file(u"/proc/%1/comm"_s.arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

struct BusDaemons {
    qint64 bus = 0;
    qint64 registry = 0;
};

BusDaemons findBusDaemons()
{
    BusDaemons daemons;
    const QString address = AccessibilityRig::accessibilityBusAddress();
    if (address.isEmpty())
        return daemons;
    QDBusConnection bus = QDBusConnection::connectToBus(address, u"veyra-soak-a11y"_s);
    daemons.bus = busNameOwnerPid(bus, u"org.freedesktop.DBus"_s);
    daemons.registry = busNameOwnerPid(bus, u"org.a11y.atspi.Registry"_s);
    if (daemons.bus == 0) {
        // A bus daemon that does not tell its own process: the one the bus launcher started.
        const qint64 launcher = busNameOwnerPid(QDBusConnection::sessionBus(), u"org.a11y.Bus"_s);
        const ProcessTimes times = readProcessTimes();
        for (const qint64 pid : processTree(times, launcher)) {
            if (pid != launcher && processName(pid).startsWith("dbus-")) {
                daemons.bus = pid;
                break;
            }
        }
    }
    return daemons;
}

void addApplication(
    FakeRunningApplications& running, const AccessibilityRig::TestProgram& program, const QString& bundleIdentifier)
{
    running.addApplication({ qint32(program.pid()), bundleIdentifier, bundleIdentifier, std::nullopt });
}

bool hasBotOn(const MeetingParticipantMonitor& monitor, const QString& platform)
{
    const auto& bots = monitor.participantBotDetections();
    return std::any_of(bots.cbegin(), bots.cend(), [&](const auto& bot) { return bot.platformName == platform; });
}

bool hasBannerOn(const MeetingParticipantMonitor& monitor, const QString& platform)
{
    const auto& banners = monitor.recordingIndicators();
    return std::any_of(
        banners.cbegin(), banners.cend(), [&](const auto& banner) { return banner.platformName == platform; });
}

// Spins the event loop so that change events that arrived are handled, as between the application's scans.
void drainEvents(int milliseconds)
{
    QTest::qWait(milliseconds);
}

// Waits until a scan of these applications finds a bot and a banner on every given platform.
bool waitUntilFound(FakeRunningApplications& running, const QStringList& platforms, int timeoutMs)
{
    AtspiAccessibilityApi accessibility;
    FakeWorkspace workspace;
    MeetingParticipantMonitor monitor(accessibility, running, workspace, Clock::system());
    return QTest::qWaitFor(
        [&] {
            monitor.scan();
            return std::all_of(platforms.cbegin(), platforms.cend(),
                [&](const QString& platform) { return hasBotOn(monitor, platform) && hasBannerOn(monitor, platform); });
        },
        timeoutMs);
}

// ---- memory

struct MemoryReading {
    double heap = 0; // bytes in use from malloc, small and mapped blocks
    double rss = 0;
};

MemoryReading readMemory()
{
    const struct mallinfo2 info = mallinfo2();
    MemoryReading reading;
    reading.heap = double(info.uordblks + info.hblkhd);
    QFile statm(u"/proc/self/statm"_s);
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            reading.rss = double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE));
    }
    return reading;
}

// Heap the accessibility layer and the monitor hold after their first full scans of one window.
void measureMemory(const char* label, const AccessibilityRig::TestProgram& program, const QString& bundleIdentifier)
{
    FakeRunningApplications running;
    addApplication(running, program, bundleIdentifier);
    FakeWorkspace workspace;
    drainEvents(200);
    const MemoryReading before = readMemory();
    qsizetype mirrored = 0;
    qint64 elements = 0;
    MemoryReading after;
    {
        AtspiAccessibilityApi accessibility;
        MeetingParticipantMonitor monitor(accessibility, running, workspace, Clock::system());
        for (int scan = 0; scan < 3; ++scan) {
            monitor.scan();
            drainEvents(500);
        }
        after = readMemory();
        mirrored = accessibility.mirroredObjectCount();
        elements = monitor.elementCount();
    }
    drainEvents(200);
    const MemoryReading released = readMemory();
    const double heap = after.heap - before.heap;
    std::printf("%-28s %10.0f %10.0f %9lld %10s %9lld %10.0f %10.0f\n", label, heap / 1024.0,
        (after.rss - before.rss) / 1024.0, static_cast<long long>(mirrored),
        mirrored > 0 ? QByteArray::number(heap / double(mirrored), 'f', 0).constData() : "-",
        static_cast<long long>(elements), elements > 0 ? heap / double(elements) : 0.0,
        (released.heap - before.heap) / 1024.0);
}

bool runMemory()
{
    LoopbackPageServer server;
    if (!server.startWithFile(u"meet.google.com"_s, u"/abc-defg-hij?n=%1"_s.arg(memoryPageGuests),
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet.html")))
        return false;
    const auto browser = server.startChromium();
    const auto native = AccessibilityRig::startFixtureApp(
        u"app_meeting_window"_s, { u"--elements"_s, QString::number(nativeElements), u"--participant"_s, nativeBot });
    if (!browser || !native)
        return false;
    // The page is complete when its last guest is readable.
    {
        AtspiAccessibilityApi probe;
        const QString lastGuest = u"Guest %1"_s.arg(memoryPageGuests);
        const bool complete = QTest::qWaitFor(
            [&] {
                probe.beginScan();
                const AXElement window = AccessibilityReading::findWindow(probe, qint32(browser->pid()), pageTitle);
                return AccessibilityReading::collectTexts(probe, window, 30, 6000).texts.contains(lastGuest);
            },
            60000);
        if (!complete)
            return false;
    }
    std::printf("\nMemory after the first full scans (heap: malloc'd bytes in use; KiB unless per object)\n");
    std::printf("%-28s %10s %10s %9s %10s %9s %10s %10s\n", "window", "heap KiB", "RSS KiB", "mirrored", "B/mirrored",
        "elements", "B/element", "left KiB");
    measureMemory("browser page, 1,800 guests", *browser, browserBundle);
    measureMemory("native window, 2,000 elem.", *native, nativeBundle);
    std::printf("(elements: those the scan's walk counted in the window; left: heap still held after the "
                "accessibility layer and monitor are gone)\n");
    return true;
}

// ---- soak

struct ScanRecord {
    double milliseconds = 0;
    quint64 calls = 0;
    qsizetype mirrored = 0;
    bool nativeBot = false;
    bool browserBot = false;
    bool nativeBanner = false;
    bool browserBanner = false;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(std::size_t(fraction * double(values.size() - 1) + 0.5));
}

bool runSoak(int durationSeconds)
{
    const int intervalMs = 1000 / changesPerSecond;
    LoopbackPageServer server;
    if (!server.startWithFile(u"meet.google.com"_s, u"/abc-defg-hij?n=%1&interval=%2"_s.arg(pageGuests).arg(intervalMs),
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-churn.html")))
        return false;
    const auto browser = server.startChromium();
    const auto native = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s,
        { u"--elements"_s, QString::number(nativeElements), u"--participant"_s, nativeBot, u"--changes-per-second"_s,
            QString::number(changesPerSecond) });
    if (!browser || !native)
        return false;
    FakeRunningApplications running;
    addApplication(running, *native, nativeBundle);
    addApplication(running, *browser, browserBundle);
    if (!waitUntilFound(running, { u"Zoom"_s, u"Google Meet"_s }, 60000))
        return false;
    const BusDaemons daemons = findBusDaemons();

    AtspiAccessibilityApi accessibility;
    accessibility.setFillsNewWindowsInBackground(true); // as the application reads
    FakeWorkspace workspace;
    MeetingParticipantMonitor monitor(accessibility, running, workspace, Clock::system());
    std::vector<ScanRecord> scans;
    const auto scanOnce = [&] {
        const quint64 callsBefore = accessibility.callCount();
        const auto start = std::chrono::steady_clock::now();
        monitor.scan();
        ScanRecord record;
        record.milliseconds = seconds(std::chrono::steady_clock::now() - start) * 1000.0;
        record.calls = accessibility.callCount() - callsBefore;
        record.nativeBot = hasBotOn(monitor, u"Zoom"_s);
        record.browserBot = hasBotOn(monitor, u"Google Meet"_s);
        record.nativeBanner = hasBannerOn(monitor, u"Zoom"_s);
        record.browserBanner = hasBannerOn(monitor, u"Google Meet"_s);
        record.mirrored = accessibility.mirroredObjectCount();
        scans.push_back(record);
    };

    const ProcessTimes peersBefore = readProcessTimes();
    const double ownBefore = ownCpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    QTimer timer;
    timer.setInterval(MeetingParticipantMonitor::pollInterval);
    QObject::connect(&timer, &QTimer::timeout, scanOnce);
    timer.start();
    QTimer::singleShot(0, scanOnce);
    QTimer::singleShot(std::chrono::seconds(durationSeconds), QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    timer.stop();
    const double wall = seconds(std::chrono::steady_clock::now() - wallStart);
    const double ownCpu = ownCpuSeconds() - ownBefore;
    const ProcessTimes peersAfter = readProcessTimes();

    // What a reader that starts now mirrors of the page: its size as it is.
    qsizetype freshMirrored = 0;
    {
        FakeRunningApplications browserOnly;
        addApplication(browserOnly, *browser, browserBundle);
        AtspiAccessibilityApi fresh;
        MeetingParticipantMonitor freshMonitor(fresh, browserOnly, workspace, Clock::system());
        freshMonitor.scan();
        freshMirrored = fresh.mirroredObjectCount();
    }

    const TreeCpu nativeCpu = treeCpu(peersBefore, peersAfter, native->pid(), false);
    const TreeCpu browserCpu = treeCpu(peersBefore, peersAfter, browser->pid(), true);
    const TreeCpu busCpu = treeCpu(peersBefore, peersAfter, daemons.bus, false);
    const TreeCpu registryCpu = treeCpu(peersBefore, peersAfter, daemons.registry, false);

    std::vector<double> laterTimes;
    quint64 laterCalls = 0;
    quint64 mostCalls = 0;
    std::size_t mostMirroredScan = 0;
    int missedNativeBots = 0;
    int missedBrowserBots = 0;
    int missedNativeBanners = 0;
    int missedBrowserBanners = 0;
    for (std::size_t i = 1; i < scans.size(); ++i) {
        laterTimes.push_back(scans[i].milliseconds);
        laterCalls += scans[i].calls;
        mostCalls = qMax(mostCalls, scans[i].calls);
        if (scans[i].mirrored > scans[mostMirroredScan].mirrored)
            mostMirroredScan = i;
        missedNativeBots += scans[i].nativeBot ? 0 : 1;
        missedBrowserBots += scans[i].browserBot ? 0 : 1;
        missedNativeBanners += scans[i].nativeBanner ? 0 : 1;
        missedBrowserBanners += scans[i].browserBanner ? 0 : 1;
    }
    const std::size_t later = laterTimes.size();
    const auto percent = [wall](double cpuSeconds) { return 100.0 * cpuSeconds / wall; };

    std::printf("\nSoak: %.0f s, %zu scans every %lld s; native window %d elements and browser page %d guests, "
                "each changing %d times a second\n",
        wall, scans.size(), static_cast<long long>(MeetingParticipantMonitor::pollInterval.count() / 1000),
        nativeElements, pageGuests, changesPerSecond);
    std::printf("%-34s %12s\n", "CPU over the wall time", "% of a core");
    std::printf("%-34s %12.2f\n", "this process (scans, events)", percent(ownCpu));
    std::printf("%-34s %12.2f\n", "native meeting window", percent(nativeCpu.seconds));
    std::printf("%-34s %12.2f\n",
        QByteArray("Chromium (" + QByteArray::number(browserCpu.processes) + " processes)").constData(),
        percent(browserCpu.seconds));
    std::printf("%-34s %12s\n", QByteArray("accessibility bus (" + processName(daemons.bus) + ")").constData(),
        daemons.bus ? QByteArray::number(percent(busCpu.seconds), 'f', 2).constData() : "not found");
    std::printf("%-34s %12s\n", "registry (at-spi2-registryd)",
        daemons.registry ? QByteArray::number(percent(registryCpu.seconds), 'f', 2).constData() : "not found");
    std::printf(
        "\n%-34s %12s %12s %12s %12s\n", "main-thread time of a scan, ms", "first", "later min", "median", "max");
    std::printf("%-34s %12.1f %12.1f %12.1f %12.1f\n", "", scans.empty() ? 0 : scans[0].milliseconds,
        percentile(laterTimes, 0), percentile(laterTimes, 0.5), percentile(laterTimes, 1));
    std::printf("calls to applications per scan: first %llu, later %.0f on average, %llu at most\n",
        scans.empty() ? 0ULL : static_cast<unsigned long long>(scans[0].calls),
        later ? double(laterCalls) / double(later) : 0.0, static_cast<unsigned long long>(mostCalls));
    if (!scans.empty()) {
        std::printf("mirrored objects: %lld after the first scan, %lld at most (scan %zu), %lld at the end; "
                    "a new reader mirrors %lld\n",
            static_cast<long long>(scans.front().mirrored), static_cast<long long>(scans[mostMirroredScan].mirrored),
            mostMirroredScan + 1, static_cast<long long>(scans.back().mirrored), static_cast<long long>(freshMirrored));
        std::printf("mirrored objects each minute:");
        for (std::size_t i = 0; i < scans.size(); i += 12)
            std::printf(" %lld", static_cast<long long>(scans[i].mirrored));
        std::printf("\n");
    }
    std::printf("\nLater scans (%zu) missing an expected finding:\n", later);
    std::printf("  bot on the native window: %d, bot on the page: %d, banner on the native window: %d, "
                "banner on the page: %d\n",
        missedNativeBots, missedBrowserBots, missedNativeBanners, missedBrowserBanners);
    return true;
}

int soakSeconds(const QStringList& arguments)
{
    const qsizetype index = arguments.indexOf(u"--seconds"_s);
    if (index >= 0 && index + 1 < arguments.size())
        return qMax(1, arguments.at(index + 1).toInt());
    if (const int fromEnvironment = qEnvironmentVariableIntValue("VEYRA_SOAK_SECONDS"); fromEnvironment > 0)
        return fromEnvironment;
    return 600;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s) {
        std::fprintf(stderr, "bench_mirror_soak_calling_thread: run it inside scripts/rig\n");
        return 2;
    }
    const QStringList arguments = QCoreApplication::arguments();
    if (!AccessibilityRig::setAccessibilityEnabled(true)) {
        std::fprintf(stderr, "bench_mirror_soak_calling_thread: the accessibility bus does not answer\n");
        return 1;
    }
    if (!runMemory()) {
        std::fprintf(stderr, "bench_mirror_soak_calling_thread: the windows for the memory reading did not come up\n");
        return 1;
    }
    if (arguments.contains(u"--memory"_s))
        return 0;
    if (!runSoak(soakSeconds(arguments))) {
        std::fprintf(stderr, "bench_mirror_soak_calling_thread: the meeting windows did not come up\n");
        return 1;
    }
    return 0;
}
