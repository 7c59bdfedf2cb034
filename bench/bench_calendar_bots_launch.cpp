// The real program launched by a user whose calendar holds 1,000 events in the next 24 hours, 100 of them with a bot
// invited: its main thread's pauses from the tray item's registration until 3 s after the last of the 100 findings was
// announced (its tray item's Status read every 20 ms from another connection), how often it replaced its settings file
// meanwhile (renames onto defaults.json, seen by inotify), and how many of the findings the rig's notification server
// was sent. With --baseline BINARY the same launch is measured for that binary too, in the same run.
//
//   bench_calendar_bots_launch [--launches N] [--baseline BINARY]
//   inside scripts/rig (scripts/bench does that)
//
// Targets: every answer under 16 ms, one to three saves of the settings file, every finding notified.
#include "integration/support/EdsFixture.h"
#include "integration/support/TestTrayWatcher.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "support/MainThreadPinger.h"
#include "support/RigProgram.h"

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr double pauseTargetMs = 16;
constexpr int maxSaves = 3;
constexpr int events = 1000;
constexpr int botEvents = 100;
constexpr int settleMs = 3000;
constexpr int findingsTimeoutMs = 60000;

const QString calendarBody = u" detected in a calendar event"_s;

// Notices the rig's notification server was sent by Veyra about calendar findings, so far.
int calendarNotices()
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, u"Calls"_s));
    int count = 0;
    for (const QJsonValue& call : QJsonDocument::fromJson(calls.value().toUtf8()).array()) {
        const QJsonObject object = call.toObject();
        if (object.value(u"method").toString() == u"Notify" && object.value(u"app_name").toString() == u"Veyra"
            && object.value(u"body").toString().contains(calendarBody))
            ++count;
    }
    return count;
}

// Renames onto one file in a folder, counted as they happen.
class Replacements {
public:
    Replacements(const QString& folder, QString name)
        : m_name(std::move(name))
        , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            // With the temporaries' moves away watched too, no two events in a row are alike: the kernel folds
            // alike unread events into one.
            ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_MOVED_FROM);
    }
    ~Replacements()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Replacements(const Replacements&) = delete;
    Replacements& operator=(const Replacements&) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return m_count;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && QString::fromLocal8Bit(event->name) == m_name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QString m_name;
    int m_fd;
    int m_count = 0;
};

struct Launch {
    std::vector<double> pings;
    int saves = 0;
    int notices = 0;
    double lastNoticeMs = 0; // from the item's registration
};

std::optional<Launch> launchOnce(const QString& binary, QString& failure)
{
    QTemporaryDir home;
    const QString config = home.path() + u"/config/Veyra"_s;
    QDir().mkpath(config);
    QDir().mkpath(home.path() + u"/runtime"_s);
    QFile::setPermissions(home.path() + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile defaults(config + u"/defaults.json"_s);
    if (!defaults.open(QIODevice::WriteOnly)
        || defaults.write(R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})") < 0) {
        failure = u"the settings file could not be written"_s;
        return std::nullopt;
    }
    defaults.close();
    CalendarAccess(config + u"/calendar-access.json"_s).setAnswer(CalendarAccess::Answer::fullAccess);

    TestTrayWatcher watcher;
    if (!watcher.start()) {
        failure = u"the tray watcher's name is taken"_s;
        return std::nullopt;
    }
    Replacements saves(config, u"defaults.json"_s);
    const int noticesBefore = calendarNotices();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    env.insert(u"XDG_STATE_HOME"_s, home.path() + u"/state"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, home.path() + u"/runtime"_s);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(binary, {});
    if (!process.waitForStarted(5000)) {
        failure = u"the program did not start"_s;
        return std::nullopt;
    }
    const QString item = watcher.waitForItem(10000);
    if (item.isEmpty()) {
        failure = u"no tray item registered"_s;
        return std::nullopt;
    }
    Launch launch;
    {
        MainThreadPinger pinger(
            item, QString::fromLatin1(StatusNotifierItem::itemPath), u"org.kde.StatusNotifierItem"_s, u"Status"_s, 20);
        QElapsedTimer sinceItem;
        sinceItem.start();
        const bool all
            = QTest::qWaitFor([&] { return calendarNotices() - noticesBefore >= botEvents; }, findingsTimeoutMs);
        Q_UNUSED(all); // fewer are reported as such
        launch.lastNoticeMs = double(sinceItem.elapsed());
        QTest::qWait(settleMs);
        launch.pings = pinger.take();
        if (pinger.failures() > 0) {
            failure = u"the tray item did not answer a ping"_s;
            return std::nullopt;
        }
    }
    launch.notices = calendarNotices() - noticesBefore;
    launch.saves = saves.count();
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
    process.waitForFinished(5000);
    return launch;
}

// The user's calendar: 1,000 meetings over the next 24 hours, every tenth with a note-taker bot invited.
struct BusyCalendar {
    EdsFixture eds;
    QString uid;
    BusyCalendar()
    {
        QList<EdsFixture::Event> list;
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(30 * 60);
        const QString me = u"mailto:me@example.com"_s;
        for (int number = 0; number < events; ++number) {
            EdsFixture::Event event;
            event.uid = u"busy-%1@bench.example"_s.arg(number);
            event.summary = u"Meeting %1"_s.arg(number);
            event.start = first.addSecs(qint64(number) * 80);
            event.end = event.start.addSecs(1800);
            event.organizer = me;
            event.attendees = { { me, u"Me"_s, u"ACCEPTED"_s, {} },
                { u"mailto:colleague%1@example.com"_s.arg(number), u"Colleague"_s, u"ACCEPTED"_s, {} } };
            if (number % (events / botEvents) == 0)
                event.attendees.append(
                    { u"mailto:fred%1@fireflies.ai"_s.arg(number), u"Fred"_s, u"NEEDS-ACTION"_s, {} });
            list.append(event);
        }
        uid = eds.addLocalCalendar(
            u"Busy "_s + QString::number(QCoreApplication::applicationPid()), list, u"me@example.com"_s);
    }
};

void report(const char* label, const Launch& launch)
{
    const auto over
        = std::count_if(launch.pings.begin(), launch.pings.end(), [](double ms) { return ms >= pauseTargetMs; });
    std::printf("  %-10s %5zu pings  p50 %6.2f  p99 %7.2f  max %7.2f ms (%lld at %.0f ms or more); %d saves of "
                "defaults.json; %d of %d findings notified, the last %.1f s after the tray item\n",
        label, launch.pings.size(), percentile(launch.pings, 0.5), percentile(launch.pings, 0.99),
        percentile(launch.pings, 1), qlonglong(over), pauseTargetMs, launch.saves, launch.notices, botEvents,
        launch.lastNoticeMs / 1000);
}

bool meets(const Launch& launch)
{
    return percentile(launch.pings, 1) < pauseTargetMs && launch.saves >= 1 && launch.saves <= maxSaves
        && launch.notices == botEvents;
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption launchesOption(u"launches"_s, u"Launches of each binary."_s, u"count"_s, u"3"_s);
    const QCommandLineOption baselineOption(u"baseline"_s, u"A binary to compare with."_s, u"binary"_s);
    if (!startRigProgram(parser, { launchesOption, baselineOption }, "bench_calendar_bots_launch"))
        return 1;
    const int launches = std::max(1, parser.value(launchesOption).toInt());
    const QString baseline = parser.value(baselineOption);

    BusyCalendar calendar;
    if (calendar.uid.isEmpty()) {
        std::fprintf(stderr, "bench_calendar_bots_launch: the calendar could not be added\n");
        return 1;
    }
    std::printf("Launch with %d calendar events in the next 24 h, %d of them with a bot invited: main-thread pings "
                "every 20 ms (round trip), saves of the settings file, findings notified\n",
        events, botEvents);
    bool met = true;
    for (int run = 1; run <= launches; ++run) {
        std::printf("launch %d\n", run);
        // Interleaved, so that both meet the same machine.
        for (const auto& [label, binary] :
            { std::pair { "this build", QStringLiteral(VEYRA_APP_BINARY) }, std::pair { "baseline", baseline } }) {
            if (binary.isEmpty())
                continue;
            QString failure;
            const std::optional<Launch> launch = launchOnce(binary, failure);
            if (!launch) {
                std::fprintf(stderr, "bench_calendar_bots_launch: %s: %s\n", label, qPrintable(failure));
                return 1;
            }
            report(label, *launch);
            if (binary == QStringLiteral(VEYRA_APP_BINARY))
                met = met && meets(*launch);
        }
    }
    std::printf("target: every answer under %.0f ms, 1 to %d saves, all %d findings notified at every launch of this "
                "build: %s\n",
        pauseTargetMs, maxSaves, botEvents, met ? "met" : "missed");
    return met ? 0 : 1;
}
