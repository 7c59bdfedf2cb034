// The application as a user runs it: time from the start of the process to its tray icon registered with the
// desktop's tray, and what it costs while it sits idle with nothing detected (resident memory, CPU of one core
// averaged over a minute, read from /proc/<pid>/stat), once alone and once beside an open browser window; and the
// start with a valid 15 MiB settings file of 1.1 million unknown entries.
//
//   bench_app_start [--starts N] [--huge-starts N] [--idle-seconds S] [--no-accessibility]
//   inside scripts/rig (scripts/bench does that)
//
// Targets: start ≤ 400 ms; with the 15 MiB settings file ≤ 1 s; idle RSS ≤ 80 MB and CPU ≤ 0.2 %.
#include "integration/support/AccessibilityRig.h"
#include "integration/support/HugeSettings.h"
#include "integration/support/TestTrayWatcher.h"
#include "monitors/ProcessMonitor.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxRunningApplications.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
struct ProcessSample {
    double cpuSeconds = 0;
    double rssMegabytes = 0;
};

std::optional<ProcessSample> sample(qint64 pid)
{
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 22)
        return std::nullopt;
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    // Fields 14 and 15 (utime, stime) and 24 (rss) of proc(5), counted from the state field (3).
    return ProcessSample { (fields[11].toDouble() + fields[12].toDouble()) / ticks,
        fields[21].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) };
}

// Known bots running on this machine now (/proc is shared with whatever else runs here): while one runs the
// application is not idle but showing it, which is not what is measured.
QStringList botsOnThisMachine()
{
    LinuxRunningApplications applications;
    ProcfsProcessTable processes;
    ProcessMonitor monitor(applications, processes, Clock::system());
    monitor.scan();
    QStringList names;
    for (const DetectedBot& bot : monitor.detectedBots())
        names.append(bot.name);
    return names;
}

class App {
public:
    explicit App(const QByteArray& settings = R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})")
    {
        const QString home = m_home.path();
        QDir().mkpath(home + u"/runtime"_s);
        QFile::setPermissions(home + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CONFIG_HOME"_s, home + u"/config"_s);
        env.insert(u"XDG_STATE_HOME"_s, home + u"/state"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home + u"/runtime"_s);
        m_process.setProcessEnvironment(env);
        // A user who went through the first-run window: idle means the tray icon alone.
        QDir().mkpath(home + u"/config/Veyra"_s);
        QFile defaults(home + u"/config/Veyra/defaults.json"_s);
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write(settings);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    }
    ~App()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool start()
    {
        m_process.start(QStringLiteral(VEYRA_APP_BINARY), {});
        return m_process.waitForStarted(5000);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

// Milliseconds from the process start to its item registering; negative when it does not register.
double startToRegistered(const QByteArray& settings = {})
{
    TestTrayWatcher watcher;
    if (!watcher.start())
        return -1;
    QSignalSpy registered(&watcher, &TestTrayWatcher::itemRegistered);
    std::optional<App> made;
    if (settings.isEmpty())
        made.emplace();
    else
        made.emplace(settings);
    App& app = *made;
    QElapsedTimer timer;
    timer.start();
    if (!app.start())
        return -1;
    if (registered.isEmpty() && !registered.wait(10000))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

bool idle(const char* label, int seconds)
{
    TestTrayWatcher watcher;
    if (!watcher.start())
        return false;
    App app;
    if (!app.start() || watcher.waitForItem(10000).isEmpty())
        return false;
    // Past the first scans and the first-run check.
    QTest::qWait(5000);
    const QStringList botsBefore = botsOnThisMachine();
    const auto before = sample(app.pid());
    QTest::qWait(seconds * 1000);
    const auto after = sample(app.pid());
    if (!before || !after)
        return false;
    const QStringList botsAfter = botsOnThisMachine();
    if (!botsBefore.isEmpty() || !botsAfter.isEmpty())
        std::printf("  (not idle: a known bot ran on this machine meanwhile: %s)\n",
            qPrintable((botsBefore + botsAfter).join(u", "_s)));
    const double cpuPercent = (after->cpuSeconds - before->cpuSeconds) / seconds * 100.0;
    std::printf("%-34s RSS %6.1f MB (target <= 80)   CPU %5.2f %% of a core over %d s (target <= 0.2)\n", label,
        after->rssMegabytes, cpuPercent, seconds);
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption startsOption(u"starts"_s, u"Cold starts to time."_s, u"count"_s, u"10"_s);
    const QCommandLineOption hugeStartsOption(
        u"huge-starts"_s, u"Starts to time with a 15 MiB settings file."_s, u"count"_s, u"3"_s);
    const QCommandLineOption idleOption(
        u"idle-seconds"_s, u"Length of each idle measurement."_s, u"seconds"_s, u"60"_s);
    const QCommandLineOption noAccessibilityOption(
        u"no-accessibility"_s, u"Leave the accessibility bus off, so no meeting-window scan runs."_s);
    parser.addOptions({ startsOption, hugeStartsOption, idleOption, noAccessibilityOption });
    // scripts/bench hands every program the same arguments: those meant for the others are ignored.
    parser.parse(QCoreApplication::arguments());
    if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s) {
        std::fputs("bench_app_start: run it inside scripts/rig\n", stderr);
        return 1;
    }
    // Accessibility on, so the meeting-window scan runs as it does for a user who granted it.
    AccessibilityRig::setAccessibilityEnabled(!parser.isSet(noAccessibilityOption));

    const auto report = [](const char* label, QList<double> starts, int target) {
        const double first = starts.constFirst();
        std::sort(starts.begin(), starts.end());
        std::printf("%-34s first %.0f ms, median %.0f ms, max %.0f ms over %lld starts (target <= %d)\n", label, first,
            starts.at(starts.size() / 2), starts.constLast(), qlonglong(starts.size()), target);
    };
    const auto timeStarts = [](int count, const QByteArray& settings) {
        QList<double> starts;
        for (int i = 0; i < count; ++i) {
            const double ms = startToRegistered(settings);
            if (ms < 0)
                return QList<double>();
            starts.append(ms);
        }
        return starts;
    };
    const QList<double> starts = timeStarts(parser.value(startsOption).toInt(), {});
    if (starts.isEmpty()) {
        std::fputs("bench_app_start: the tray icon did not register\n", stderr);
        return 1;
    }
    report("start to tray icon registered", starts, 400);
    if (const int hugeStarts = parser.value(hugeStartsOption).toInt(); hugeStarts > 0) {
        // Each start gets the whole file anew: the first start keeps a copy aside and rewrites it small.
        const QList<double> huge = timeStarts(hugeStarts, hugeSettingsFile());
        if (huge.isEmpty()) {
            std::fputs("bench_app_start: the tray icon did not register with the 15 MiB settings file\n", stderr);
            return 1;
        }
        report("  with a 15 MiB settings file", huge, 1000);
    }

    const int seconds = parser.value(idleOption).toInt();
    if (!idle("idle, nothing detected", seconds))
        return 1;
    const auto browser = AccessibilityRig::startChromium(QUrl(u"about:blank"_s));
    if (!browser) {
        std::fputs("bench_app_start: Chromium did not start\n", stderr);
        return 1;
    }
    return idle("idle beside a browser window", seconds) ? 0 : 1;
}
