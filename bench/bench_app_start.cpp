// The application as a user runs it: time from the start of the process to its tray icon registered with the
// desktop's tray, and what it costs while it sits idle with nothing detected (resident memory, CPU of one core
// averaged over a minute, read from /proc/<pid>/stat), once alone, once beside an open browser window and once
// beside 1,000 more processes, and its main thread's pauses while 1,000 processes start at once (its tray item's
// Status read every 20 ms from another connection); the start with a valid 15 MiB settings file of 1.1 million
// unknown entries; then the windows: two bots starting together (the gap between their two announcements, the first
// time and again), the alert panel, the popover and the settings window shown and closed, and the resident memory 30 s
// after the last closed and 30 s later again (with calendar access, after a meeting added to a calendar was read),
// once without calendar access and once with it granted and three calendars read, as a new user who first went
// through the first-run window to "Finish Setup". With
// --baseline BINARY the starts, the processes and the windows parts run for that binary too, in the same run, and each
// figure is given as a ratio to it. The starts are also timed for a minimal Qt Quick tray program (its tray item and a
// hidden window, nothing else), with the libraries each has mapped when its item registers.
//
//   bench_app_start [--starts N] [--huge-starts N] [--idle-seconds S] [--no-accessibility] [--baseline BINARY]
//                   [--windows-only | --processes-only]
//   inside scripts/rig (scripts/bench does that)
//
// Targets: start ≤ 400 ms and ≤ 1.5 × the minimal tray program's; with the 15 MiB settings file ≤ 1 s; idle RSS ≤ 80 MB
// and CPU ≤ 0.2 % (≤ 0.1 % beside 1,000 processes); RSS ≤ 80 MB 30 s and 60 s after the windows closed; the second
// announcement of a scan within 100 ms of the first; one cycle of the process monitor beside 1,000 processes ≤ 0.03 of
// a `ps` run. The last line says whether this build met them all, and which it missed.
#include "integration/support/AccessibilityActions.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/DesktopWindows.h"
#include "integration/support/EdsFixture.h"
#include "integration/support/HugeSettings.h"
#include "integration/support/TestTrayWatcher.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "monitors/ProcessMonitor.h"
#include "platform/Clock.h"
#include "support/MainThreadPinger.h"
#include "support/RigProgram.h"
#include "support/Targets.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <initializer_list>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {
// This build's figures against their targets (a baseline's are only compared).
Targets g_targets;

bool isThisBuild(const QString& binary)
{
    return binary == QStringLiteral(VEYRA_APP_BINARY);
}
struct ProcessSample {
    double cpuSeconds = 0;
    double rssMegabytes = 0;
};

// Nanoseconds on a CPU of all the process's threads (their schedstat): the ticks of /proc/<pid>/stat come 100 a
// second, too coarse for a process that runs less than a millisecond a second.
std::optional<double> cpuSecondsOfThreads(qint64 pid)
{
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return std::nullopt;
    double seconds = 0;
    for (const QString& thread : threads) {
        QFile file(tasks + u'/' + thread + u"/schedstat"_s);
        if (file.open(QIODevice::ReadOnly))
            seconds += file.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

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
    explicit App(const QByteArray& settings = R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})",
        QString binary = QStringLiteral(VEYRA_APP_BINARY))
        : m_binary(std::move(binary))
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
    // As a user who allowed calendar access: the store reads the calendars from the start.
    void grantCalendarAccess() const
    {
        CalendarAccess(m_home.path() + u"/config/Veyra/calendar-access.json"_s)
            .setAnswer(CalendarAccess::Answer::fullAccess);
    }
    bool start()
    {
        m_process.start(m_binary, {});
        return m_process.waitForStarted(5000);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QString m_binary;
    QTemporaryDir m_home;
    QProcess m_process;
};

// Shared libraries the process has mapped now (/proc/<pid>/maps).
int librariesMapped(qint64 pid)
{
    QFile file(u"/proc/%1/maps"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            libraries.insert(line.mid(slash));
    }
    return int(libraries.size());
}

struct StartSample {
    double milliseconds = -1; // negative when the item did not register
    int libraries = -1; // mapped when the item registered
};

// Time from the process start to its item registering, and the libraries it had mapped by then.
StartSample startToRegistered(const QByteArray& settings = {}, const QString& binary = QStringLiteral(VEYRA_APP_BINARY))
{
    TestTrayWatcher watcher;
    if (!watcher.start())
        return {};
    QSignalSpy registered(&watcher, &TestTrayWatcher::itemRegistered);
    App app(
        settings.isEmpty() ? QByteArray(R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})") : settings,
        binary);
    QElapsedTimer timer;
    timer.start();
    if (!app.start())
        return {};
    if (registered.isEmpty() && !registered.wait(10000))
        return {};
    StartSample result;
    result.milliseconds = double(timer.nsecsElapsed()) / 1e6;
    result.libraries = librariesMapped(app.pid());
    return result;
}

// The CPU share of one core over the idle time; negative when it could not be measured.
double idle(
    const char* label, int seconds, const QString& binary = QStringLiteral(VEYRA_APP_BINARY), double target = 0.2)
{
    TestTrayWatcher watcher;
    if (!watcher.start())
        return -1;
    App app(R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})", binary);
    if (!app.start() || watcher.waitForItem(10000).isEmpty())
        return -1;
    // Past the first scans and the first-run check.
    QTest::qWait(5000);
    const QStringList botsBefore = botsOnThisMachine();
    const auto before = sample(app.pid());
    const auto threadsBefore = cpuSecondsOfThreads(app.pid());
    QTest::qWait(seconds * 1000);
    const auto after = sample(app.pid());
    const auto threadsAfter = cpuSecondsOfThreads(app.pid());
    if (!before || !after || !threadsBefore || !threadsAfter)
        return -1;
    const QStringList botsAfter = botsOnThisMachine();
    if (!botsBefore.isEmpty() || !botsAfter.isEmpty())
        std::printf("  (not idle: a known bot ran on this machine meanwhile: %s)\n",
            qPrintable((botsBefore + botsAfter).join(u", "_s)));
    // The threads' own clock, when none of them ended meanwhile (the ticks count ended threads too).
    const double tickPercent = (after->cpuSeconds - before->cpuSeconds) / seconds * 100.0;
    const double threadPercent = (*threadsAfter - *threadsBefore) / seconds * 100.0;
    const double cpuPercent = threadPercent >= 0 ? threadPercent : tickPercent;
    std::printf("%-34s RSS %6.1f MB (target <= 80)   CPU %6.3f %% of a core over %d s (%.2f %% in ticks; target <= "
                "%.1f)\n",
        label, after->rssMegabytes, cpuPercent, seconds, tickPercent, target);
    if (isThisBuild(binary)) {
        g_targets.check(after->rssMegabytes <= 80, QString::fromUtf8(label) + u" RSS"_s,
            u"%1 MB, target <= 80"_s.arg(after->rssMegabytes, 0, 'f', 1));
        g_targets.check(cpuPercent <= target, QString::fromUtf8(label) + u" CPU"_s,
            u"%1 %, target <= %2"_s.arg(cpuPercent, 0, 'f', 3).arg(target));
    }
    return cpuPercent;
}

pid_t spawnQuietly(const QByteArray& path, std::initializer_list<const char*> rest)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments { const_cast<char*>(path.constData()) };
    for (const char* argument : rest)
        arguments.push_back(const_cast<char*>(argument));
    arguments.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.constData(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Programs this benchmark starts, ended by their ids.
struct Started {
    std::vector<pid_t> pids;
    ~Started() { endAll(); }
    void endAll()
    {
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
        pids.clear();
    }
};

// The times (seconds) of the Notify calls on the session bus, as a monitor of the bus sees them.
class NotifyWatch {
public:
    NotifyWatch()
    {
        m_monitor.start(u"dbus-monitor"_s,
            { u"--session"_s, u"type='method_call',interface='org.freedesktop.Notifications',member='Notify'"_s });
        m_monitor.waitForStarted(5000);
        QTest::qWait(300);
    }
    ~NotifyWatch()
    {
        m_monitor.kill();
        m_monitor.waitForFinished(2000);
    }
    QList<double> times()
    {
        m_text += m_monitor.readAllStandardOutput();
        static const QRegularExpression call(u"method call time=([0-9.]+) .*member=Notify"_s);
        QList<double> found;
        for (auto match = call.globalMatch(QString::fromUtf8(m_text)); match.hasNext();)
            found.append(match.next().captured(1).toDouble());
        return found;
    }
    bool waitFor(qsizetype count, int timeoutMs)
    {
        return QTest::qWaitFor([&] { return times().size() >= count; }, timeoutMs);
    }

private:
    QProcess m_monitor;
    QByteArray m_text;
};

std::nullopt_t failure(const char* what)
{
    std::fprintf(stderr, "bench_app_start: %s\n", what);
    return std::nullopt;
}

// Starts the program and waits past its first scans: the bus name of its tray item, none (said why) when it did not
// register.
std::optional<QString> startToIdle(App& app, TestTrayWatcher& watcher)
{
    if (!watcher.start())
        return failure("the tray watcher could not start");
    const QString item = app.start() ? watcher.waitForItem(10000) : QString();
    if (item.isEmpty())
        return failure("the tray icon did not register");
    QTest::qWait(5000);
    return item;
}

struct WindowFigures {
    double idleMegabytes = 0;
    double firstGapMs = 0;
    double laterGapMs = 0;
    double shownMegabytes = 0;
    double closedMegabytes = 0;
    double closedLongerMegabytes = 0;
    QString closedBreakdown;
};

// What the resident memory is made of, from /proc/<pid>/smaps: the heap and other anonymous memory, the program
// itself, Qt, the calendar client's libraries (Evolution Data Server's, libical, libsoup and what they bring), the
// other shared libraries, and the rest (fonts, caches, other files).
QString memoryBreakdown(qint64 pid)
{
    QFile smaps(u"/proc/%1/smaps"_s.arg(pid));
    if (!smaps.open(QIODevice::ReadOnly))
        return u"(smaps unreadable)"_s;
    static const QStringList calendarLibraries { u"libecal"_s, u"libedataserver"_s, u"libebackend"_s, u"libical"_s,
        u"libsoup"_s, u"libsecret"_s, u"libjson-glib"_s, u"libgoa"_s, u"libxml2"_s, u"libsqlite3"_s, u"libnss3"_s,
        u"libnssutil3"_s, u"libsmime3"_s, u"libnspr4"_s, u"libplc4"_s, u"libplds4"_s, u"libcamel"_s, u"libgdata"_s,
        u"libpsl"_s, u"libgssapi"_s, u"libkrb5"_s };
    double anonymous = 0, program = 0, qt = 0, calendar = 0, libraries = 0, other = 0;
    QString path;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping's header starts with its address range; its figures are "Name: value kB" lines.
        if (!line.left(line.indexOf(' ')).endsWith(':')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            path = fields.size() >= 6 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString();
            continue;
        }
        if (!line.startsWith("Rss:"))
            continue;
        const double megabytes = line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
        const QString name = path.section(u'/', -1);
        if (path.isEmpty() || path.startsWith(u'['))
            anonymous += megabytes;
        else if (name == u"veyra"_s)
            program += megabytes;
        else if (name.startsWith(u"libQt6"_s))
            qt += megabytes;
        else if (std::any_of(calendarLibraries.begin(), calendarLibraries.end(),
                     [&](const QString& library) { return name.startsWith(library); }))
            calendar += megabytes;
        else if (name.contains(u".so"_s))
            libraries += megabytes;
        else
            other += megabytes;
    }
    return u"heap and other anonymous %1 MB, the program %2 MB, Qt %3 MB, the calendar client's libraries %4 MB, "
           u"other shared libraries %5 MB, other files %6 MB"_s.arg(anonymous, 0, 'f', 1)
               .arg(program, 0, 'f', 1)
               .arg(qt, 0, 'f', 1)
               .arg(calendar, 0, 'f', 1)
               .arg(libraries, 0, 'f', 1)
               .arg(other, 0, 'f', 1);
}

// Two bots starting together: the milliseconds between the two announcements of the scan that finds them.
std::optional<double> announcementGap(const QString& folder, NotifyWatch& watch, Started& bots)
{
    const qsizetype before = watch.times().size();
    for (const char* name : { "otter", "fireflies" }) {
        const QByteArray path = QFile::encodeName(folder + u'/' + QLatin1StringView(name));
        bots.pids.push_back(spawnQuietly(path, { "600" }));
    }
    if (!watch.waitFor(before + 2, 15000))
        return failure("the two announcements were not posted");
    const QList<double> times = watch.times();
    return (times.at(before + 1) - times.at(before)) * 1000.0;
}

// A few calendars of a user, each with the meetings of a working day in the next 24 hours (people, no bots).
struct Calendars {
    EdsFixture eds;
    QStringList uids;
    bool seeded = true;
    Calendars()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int calendar = 0; calendar < 3; ++calendar) {
            QList<EdsFixture::Event> events;
            for (int meeting = 0; meeting < 8; ++meeting) {
                EdsFixture::Event event;
                event.summary = u"Meeting %1.%2"_s.arg(calendar).arg(meeting);
                event.start = now.addSecs(3600 + meeting * 2700);
                event.end = event.start.addSecs(1800);
                event.organizer = u"mailto:lead%1@example.com"_s.arg(calendar);
                for (int person = 0; person < 6; ++person)
                    event.attendees.append({ u"mailto:person%1@example.com"_s.arg(person), u"Person %1"_s.arg(person),
                        u"ACCEPTED"_s, {} });
                events.append(event);
            }
            uids.append(eds.addLocalCalendar(u"Work %1"_s.arg(calendar), events, u"me@example.com"_s));
            seeded = seeded && !uids.constLast().isEmpty();
        }
    }
};

// The first-run window walked through by its footer buttons, as a screen reader's user presses them, to "Finish
// Setup"; false when it did not show or did not close.
bool finishOnboarding(qint64 pid)
{
    const QString title = u"Welcome to Veyra"_s;
    if (!QTest::qWaitFor([&] { return !DesktopWindows::visibleWindows(title).isEmpty(); }, 10000))
        return false;
    AccessibilityActions::Reader reader;
    if (!reader.isConnected())
        return false;
    const QStringList footers { u"See How It Works"_s, u"Continue to Setup"_s, u"Continue Without This"_s,
        u"Continue"_s, u"Continue Without Calendar"_s, u"Finish Setup"_s };
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 60000 && !DesktopWindows::visibleWindows(title).isEmpty()) {
        for (const QString& name : footers) {
            const AccessibilityActions::Control button = reader.find(pid, name, u"push button"_s, title);
            if (!button.isNull() && reader.activate(button).isEmpty()) {
                QTest::qWait(1500); // the next step's entrance
                break;
            }
        }
        QTest::qWait(200);
    }
    return DesktopWindows::visibleWindows(title).isEmpty();
}

std::optional<WindowFigures> windows(const QString& binary, bool calendarAccess)
{
    std::optional<Calendars> calendars;
    if (calendarAccess && !(calendars.emplace()).seeded)
        return failure("the calendars could not be added");
    QTemporaryDir folder;
    for (const char* name : { "otter", "fireflies" }) {
        const QString copy = folder.path() + u'/' + QLatin1StringView(name);
        QFile::copy(u"/bin/sleep"_s, copy);
        QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner);
    }
    TestTrayWatcher watcher;
    // With calendar access, a new user who allowed it: the first-run window is shown and finished first.
    App app(calendarAccess ? QByteArray("{}")
                           : QByteArray(R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})"),
        binary);
    if (calendarAccess)
        app.grantCalendarAccess();
    const std::optional<QString> item = startToIdle(app, watcher);
    if (!item)
        return std::nullopt;
    if (calendarAccess) {
        if (!finishOnboarding(app.pid()))
            return failure("the first-run window could not be finished");
        QTest::qWait(5000);
    }
    WindowFigures figures;
    figures.idleMegabytes = sample(app.pid()).value_or(ProcessSample {}).rssMegabytes;
    double peak = figures.idleMegabytes;
    const auto notePeak = [&] { peak = std::max(peak, sample(app.pid()).value_or(ProcessSample {}).rssMegabytes); };

    NotifyWatch watch;
    Started bots;
    const auto first = announcementGap(folder.path(), watch, bots);
    if (!first)
        return failure("the first two announcements were not posted");
    figures.firstGapMs = *first;
    QTest::qWait(1000);
    notePeak();
    // Gone past their grace, then the same again: what the first announcements cost is paid once.
    bots.endAll();
    if (!QTest::qWaitFor([&] { return DesktopWindows::visibleWindows(u"Bot Detected"_s).isEmpty(); }, 20000))
        return failure("the alert panel did not close after the bots ended");
    QTest::qWait(10000);
    const auto later = announcementGap(folder.path(), watch, bots);
    if (!later)
        return failure("the later two announcements were not posted");
    figures.laterGapMs = *later;
    bots.endAll();

    // The popover, and the settings window from its footer.
    QRect frame;
    for (int attempt = 0; attempt < 3 && !frame.isValid(); ++attempt) {
        watcher.activate(*item, QPoint(900, 12));
        if (QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra"_s).size() == 1; }, 3000)) {
            QTest::qWait(500);
            const QStringList shown = DesktopWindows::visibleWindows(u"Veyra"_s);
            if (shown.size() == 1)
                frame = DesktopWindows::windowGeometry(shown.constFirst());
        }
    }
    if (!frame.isValid())
        return failure("the popover did not show");
    notePeak();
    DesktopWindows::run(u"xdotool"_s,
        { u"mousemove"_s, QString::number(frame.left() + 34), QString::number(frame.bottom() - 26), u"click"_s,
            u"1"_s });
    if (!QTest::qWaitFor([] { return DesktopWindows::visibleWindows(u"Veyra Settings"_s).size() == 1; }, 5000))
        return failure("the settings window did not show");
    QTest::qWait(1000);
    notePeak();
    DesktopWindows::closeWindow(DesktopWindows::visibleWindows(u"Veyra Settings"_s).constFirst());
    const auto noneShown = [] {
        return DesktopWindows::visibleWindows(u"Veyra Settings"_s).isEmpty()
            && DesktopWindows::visibleWindows(u"Veyra"_s).isEmpty()
            && DesktopWindows::visibleWindows(u"Bot Detected"_s).isEmpty();
    };
    if (!QTest::qWaitFor(noneShown, 20000))
        return failure("the windows did not all close");
    figures.shownMegabytes = peak;
    QTest::qWait(30000);
    figures.closedMegabytes = sample(app.pid()).value_or(ProcessSample {}).rssMegabytes;
    figures.closedBreakdown = memoryBreakdown(app.pid());
    // A meeting added meanwhile: its calendar is read again, as at every later scan.
    if (calendars) {
        EdsFixture::Event event;
        event.summary = u"Added later"_s;
        event.start = QDateTime::currentDateTimeUtc().addSecs(7200);
        event.end = event.start.addSecs(1800);
        event.attendees.append({ u"mailto:person0@example.com"_s, u"Person 0"_s, u"ACCEPTED"_s, {} });
        if (!calendars->eds.addEvent(calendars->uids.constFirst(), event))
            return failure("the event could not be added");
    }
    QTest::qWait(30000);
    figures.closedLongerMegabytes = sample(app.pid()).value_or(ProcessSample {}).rssMegabytes;
    return figures;
}

void printWindows(const char* label, const WindowFigures& figures)
{
    std::printf("%-12s idle RSS %6.1f MB, highest while shown %6.1f MB, after the windows closed %6.1f MB at 30 s, "
                "%6.1f MB at 60 s (target <= 80)\n",
        label, figures.idleMegabytes, figures.shownMegabytes, figures.closedMegabytes, figures.closedLongerMegabytes);
    std::printf("%-12s at 30 s: %s\n", label, qPrintable(figures.closedBreakdown));
    std::printf("%-12s second announcement of a scan after the first: %.0f ms the first time, %.0f ms later "
                "(target <= 100)\n",
        label, figures.firstGapMs, figures.laterGapMs);
    if (QByteArrayView(label) != "this build")
        return;
    g_targets.check(figures.closedMegabytes <= 80 && figures.closedLongerMegabytes <= 80,
        u"RSS after the windows closed"_s,
        u"%1 MB at 30 s, %2 MB at 60 s, target <= 80"_s.arg(figures.closedMegabytes, 0, 'f', 1)
            .arg(figures.closedLongerMegabytes, 0, 'f', 1));
    g_targets.check(figures.firstGapMs <= 100 && figures.laterGapMs <= 100, u"second announcement of a scan"_s,
        u"%1 ms, then %2 ms, target <= 100"_s.arg(figures.firstGapMs, 0, 'f', 0).arg(figures.laterGapMs, 0, 'f', 0));
}

// The median CPU (user and system) of one `ps -eo pid,comm,args` over this machine's table, of five runs.
std::optional<double> psCpuSeconds()
{
    std::vector<double> runs;
    for (int run = 0; run < 5; ++run) {
        const pid_t pid = spawnQuietly("/bin/ps", { "-eo", "pid,comm,args" });
        if (pid < 0)
            return std::nullopt;
        int status = 0;
        rusage usage {};
        if (::wait4(pid, &status, 0, &usage) != pid)
            return std::nullopt;
        runs.push_back(double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Idle beside 1,000 more long-lived processes (copies of sleep), each one of this user.
// With a baseline, the same for it and the ratio of the two.
bool idleBesideProcesses(int seconds, const QString& baseline)
{
    Started crowd;
    for (int i = 0; i < 1000; ++i)
        crowd.pids.push_back(spawnQuietly("/bin/sleep", { "600" }));
    const double current = idle("idle beside 1,000 more processes", seconds, QStringLiteral(VEYRA_APP_BINARY), 0.1);
    if (current < 0)
        return false;
    // The whole program's CPU in one cycle of the process monitor against one run of ps over the same table.
    const auto ps = psCpuSeconds();
    if (ps) {
        const double perCycle = current / 100.0 * double(ProcessMonitor::pollInterval.count()) / 1000.0;
        std::printf("  ps -eo pid,comm,args: %.2f ms of CPU; the program's CPU per 3 s cycle / ps = %.3f "
                    "(target <= 0.03)\n",
            *ps * 1000.0, perCycle / *ps);
        g_targets.check(perCycle / *ps <= 0.03, u"process monitor cycle / ps"_s,
            u"%1, target <= 0.03"_s.arg(perCycle / *ps, 0, 'f', 3));
    }
    if (baseline.isEmpty())
        return true;
    const double before = idle("  the baseline beside them", seconds, baseline, 0.1);
    if (before < 0)
        return false;
    std::printf("this build / baseline: CPU beside 1,000 processes %.2f\n", current / std::max(0.001, before));
    return true;
}

struct BurstFigures {
    std::vector<double> before; // round trips (ms) in the 5 s before the burst
    std::vector<double> after; // and in the 20 s from its start
};

// The running program's main thread while 1,000 processes start at once, new to its process table: its tray item's
// Status read every 20 ms from a thread of this benchmark, for 5 s before the start and 20 s from it.
std::optional<BurstFigures> mainThreadBesideABurst(const QString& binary)
{
    TestTrayWatcher watcher;
    App app(R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})", binary);
    const std::optional<QString> item = startToIdle(app, watcher);
    if (!item)
        return std::nullopt;
    MainThreadPinger pinger(
        *item, QString::fromLatin1(StatusNotifierItem::itemPath), u"org.kde.StatusNotifierItem"_s, u"Status"_s, 20);
    QTest::qWait(5000);
    BurstFigures figures;
    figures.before = pinger.take();
    Started crowd;
    for (int i = 0; i < 1000; ++i)
        crowd.pids.push_back(spawnQuietly("/bin/sleep", { "600" }));
    QTest::qWait(20000);
    figures.after = pinger.take();
    if (pinger.failures() > 0)
        return failure("the tray item did not answer a ping");
    return figures;
}

void printBurst(const char* label, const BurstFigures& figures)
{
    const auto over16 = std::count_if(figures.after.cbegin(), figures.after.cend(), [](double ms) { return ms > 16; });
    std::printf("%-12s main thread beside 1,000 processes starting: pings p99 %.2f ms, max %.2f ms, %lld over 16 ms "
                "(the 5 s before: p99 %.2f ms, max %.2f ms)\n",
        label, percentile(figures.after, 0.99), percentile(figures.after, 1), static_cast<long long>(over16),
        percentile(figures.before, 0.99), percentile(figures.before, 1));
}

bool measureBurst(const QString& baseline)
{
    const auto current = mainThreadBesideABurst(QStringLiteral(VEYRA_APP_BINARY));
    if (!current)
        return false;
    printBurst("this build", *current);
    if (baseline.isEmpty())
        return true;
    const auto before = mainThreadBesideABurst(baseline);
    if (!before)
        return false;
    printBurst("baseline", *before);
    std::printf("this build / baseline: ping max beside the burst %.2f, p99 %.2f\n",
        percentile(current->after, 1) / std::max(0.001, percentile(before->after, 1)),
        percentile(current->after, 0.99) / std::max(0.001, percentile(before->after, 0.99)));
    return true;
}

bool measureWindows(const QString& baseline)
{
    // Without calendar access, and with it granted and a few calendars read.
    for (const bool calendarAccess : { false, true }) {
        const char* label = calendarAccess
            ? "with calendar access granted, 3 calendars and the first-run window finished"
            : "without calendar access";
        std::printf("the windows, %s:\n", label);
        const auto current = windows(QStringLiteral(VEYRA_APP_BINARY), calendarAccess);
        if (!current) {
            std::fputs("bench_app_start: the windows could not be shown and closed\n", stderr);
            return false;
        }
        printWindows("this build", *current);
        if (baseline.isEmpty())
            continue;
        const auto before = windows(baseline, calendarAccess);
        if (!before) {
            std::fputs("bench_app_start: the baseline's windows could not be shown and closed\n", stderr);
            return false;
        }
        printWindows("baseline", *before);
        std::printf("this build / baseline: RSS after the windows closed %.2f at 30 s, %.2f at 60 s, first "
                    "announcement gap %.2f\n",
            current->closedMegabytes / before->closedMegabytes,
            current->closedLongerMegabytes / before->closedLongerMegabytes,
            current->firstGapMs / std::max(0.001, before->firstGapMs));
    }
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
    const QCommandLineOption baselineOption(
        u"baseline"_s, u"Another build of the application, measured in the same run."_s, u"binary"_s);
    const QCommandLineOption windowsOnlyOption(u"windows-only"_s, u"Only the windows part."_s);
    const QCommandLineOption processesOnlyOption(u"processes-only"_s, u"Only the part beside 1,000 processes."_s);
    if (!startRigProgram(parser,
            { startsOption, hugeStartsOption, idleOption, noAccessibilityOption, baselineOption, windowsOnlyOption,
                processesOnlyOption },
            "bench_app_start"))
        return 1;
    // Accessibility on, so the meeting-window scan runs as it does for a user who granted it.
    AccessibilityRig::setAccessibilityEnabled(!parser.isSet(noAccessibilityOption));
    const auto measure = [&]() -> int {
        if (parser.isSet(windowsOnlyOption))
            return measureWindows(parser.value(baselineOption)) ? 0 : 1;
        if (parser.isSet(processesOnlyOption))
            return idleBesideProcesses(parser.value(idleOption).toInt(), parser.value(baselineOption))
                    && measureBurst(parser.value(baselineOption))
                ? 0
                : 1;

        const auto median = [](QList<double> values) {
            std::sort(values.begin(), values.end());
            return values.at(values.size() / 2);
        };
        const auto report = [&median](const char* label, QList<double> starts, int target) {
            const double first = starts.constFirst();
            std::sort(starts.begin(), starts.end());
            std::printf("%-34s first %.0f ms, median %.0f ms, max %.0f ms over %lld starts (target <= %d)\n", label,
                first, median(starts), starts.constLast(), qlonglong(starts.size()), target);
            g_targets.check(median(starts) <= target, QString::fromUtf8(label).trimmed(),
                u"median %1 ms, target <= %2"_s.arg(median(starts), 0, 'f', 0).arg(target));
        };
        const auto timeStarts = [](int count, const QByteArray& settings) {
            QList<double> starts;
            for (int i = 0; i < count; ++i) {
                const double ms = startToRegistered(settings).milliseconds;
                if (ms < 0)
                    return QList<double>();
                starts.append(ms);
            }
            return starts;
        };
        // This build, the minimal tray program and the baseline take turns, so that the machine's load falls on
        // all of them alike.
        const QString baseline = parser.value(baselineOption);
        QStringList programs { QStringLiteral(VEYRA_APP_BINARY), QStringLiteral(VEYRA_MINIMAL_TRAY) };
        if (!baseline.isEmpty())
            programs.append(baseline);
        QList<QList<double>> times(programs.size());
        QList<QList<double>> libraries(programs.size());
        for (int i = 0; i < parser.value(startsOption).toInt(); ++i) {
            for (qsizetype program = 0; program < programs.size(); ++program) {
                const StartSample start = startToRegistered({}, programs.at(program));
                if (start.milliseconds < 0) {
                    std::fprintf(stderr, "bench_app_start: the tray icon of %s did not register\n",
                        qPrintable(programs.at(program)));
                    return 1;
                }
                times[program].append(start.milliseconds);
                libraries[program].append(start.libraries);
            }
        }
        if (times.constFirst().isEmpty()) {
            std::fputs("bench_app_start: no start was timed\n", stderr);
            return 1;
        }
        report("start to tray icon registered", times.at(0), 400);
        const char* const names[] = { "this build", "the minimal tray program", "the baseline" };
        for (qsizetype program = 0; program < programs.size(); ++program) {
            std::printf("  %-32s median %.1f ms, %.0f libraries mapped at the tray item\n", names[program],
                median(times.at(program)), median(libraries.at(program)));
        }
        const double ratio = median(times.at(0)) / std::max(0.001, median(times.at(1)));
        std::printf("this build / minimal tray program: start to tray %.2f\n", ratio);
        g_targets.check(ratio <= 1.5, u"start to tray against the minimal tray program"_s,
            u"%1, target <= 1.5"_s.arg(ratio, 0, 'f', 2));
        if (!baseline.isEmpty()) {
            std::printf("this build / baseline: start to tray %.2f\n",
                median(times.at(0)) / std::max(0.001, median(times.at(2))));
        }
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
        if (idle("idle, nothing detected", seconds) < 0)
            return 1;
        const auto browser = AccessibilityRig::startChromium(QUrl(u"about:blank"_s));
        if (!browser) {
            std::fputs("bench_app_start: Chromium did not start\n", stderr);
            return 1;
        }
        if (idle("idle beside a browser window", seconds) < 0)
            return 1;
        browser->stop();
        if (!idleBesideProcesses(seconds, parser.value(baselineOption)) || !measureBurst(parser.value(baselineOption)))
            return 1;
        return measureWindows(parser.value(baselineOption)) ? 0 : 1;
    };
    const int status = measure();
    g_targets.printLastLine(status == 0);
    return status == 0 && g_targets.allMet() ? 0 : 1;
}
