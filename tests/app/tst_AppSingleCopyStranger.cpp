#include "app/AppDesktopDriver.h"
#include "app/SingleInstance.h"
#include "integration/support/FileContents.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "support/MainThreadPinger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int floodConnections = 300000;

// The address of a name in the kernel's abstract namespace, as the program holds it.
socklen_t kernelAddress(const QByteArray& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// Another local user of the machine.
struct Stranger {
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<Stranger> stranger()
{
    const passwd* entry = ::getpwnam("nobody");
    if (!entry || entry->pw_uid == ::getuid())
        return std::nullopt;
    return Stranger { entry->pw_uid, entry->pw_gid };
}

// In a child just forked: becomes the other user, with none of this one's groups; only calls a forked child of a
// program with threads may make.
bool becomeInChild(const Stranger& other)
{
    return ::setgroups(0, nullptr) == 0 && ::setresgid(other.gid, other.gid, other.gid) == 0
        && ::setresuid(other.uid, other.uid, other.uid) == 0;
}

// A process of the other user; ended and waited for when this goes.
class StrangerProcess {
public:
    StrangerProcess() = default;
    ~StrangerProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    StrangerProcess(const StrangerProcess&) = delete;
    StrangerProcess& operator=(const StrangerProcess&) = delete;

    // Runs `body` as the other user; its result is the exit status. False when it could not fork.
    template <typename Body> bool start(const Stranger& other, Body body)
    {
        m_pid = ::fork();
        if (m_pid == 0)
            ::_exit(becomeInChild(other) ? body() : 100);
        return m_pid > 0;
    }

    // Its exit status once it ended within the time (events handled meanwhile), else -1.
    int waitForExit(int timeoutMs)
    {
        int status = 0;
        const bool ended = QTest::qWaitFor(
            [&] {
                const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
                return done == m_pid;
            },
            timeoutMs);
        if (!ended)
            return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
    }

private:
    pid_t m_pid = -1;
};
} // namespace

// Another user of the machine can reach the program's single-copy name, which lives in a namespace every user
// shares, and can take the folder and names a copy would use without a runtime folder: neither loses the user's
// log history, holds up the program, or lets two copies run.
class tst_AppSingleCopyStranger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        if (::getuid() != 0 || !stranger())
            QSKIP("needs to run as root beside another local user");
    }

    void anotherUsersFloodOfConnectionsKeepsTheLogHistoryAndTheMainThreadFree()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // The history of earlier runs, in the current file and its three rotated copies.
        const QString logs = QFileInfo(app.logPath()).absolutePath();
        QVERIFY(QDir().mkpath(logs));
        const QByteArray earlierRun = "2025-01-31T09:15:27.123Z [info] [appState] an earlier run: ";
        const QStringList names { u"veyra.log"_s, u"veyra.log.1"_s, u"veyra.log.2"_s, u"veyra.log.3"_s };
        for (const QString& name : names)
            QVERIFY(FileContents::write(logs + u'/' + name, earlierRun + name.toUtf8() + '\n'));

        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        const QString program = app.sessionBusName();
        QVERIFY(!program.isEmpty());

        MainThreadPinger pinger(program, QString::fromLatin1(StatusNotifierItem::itemPath),
            u"org.kde.StatusNotifierItem"_s, u"Status"_s, 20);
        QTest::qWait(1000);
        const std::vector<double> atRest = pinger.take();

        // The other user connects and lets go as fast as the program takes the connections.
        sockaddr_un address {};
        const socklen_t length = kernelAddress(SingleInstance::kernelName(app.runtimeDir()), address);
        StrangerProcess flood;
        QVERIFY(flood.start(*stranger(), [&] {
            for (int i = 0; i < floodConnections; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0)
                    return 1;
                ::close(fd);
            }
            return 0;
        }));
        const int floodStatus = flood.waitForExit(180000);
        const std::vector<double> flooded = pinger.take();
        QCOMPARE(floodStatus, 0);

        const double longestAtRest = atRest.empty() ? 0.0 : *std::max_element(atRest.begin(), atRest.end());
        QVERIFY(!flooded.empty());
        const double longestPing = *std::max_element(flooded.begin(), flooded.end());
        qInfo("pings during %d connections of another user: %zu, the longest %.2f ms (at rest before: %.2f ms)",
            floodConnections, flooded.size(), longestPing, longestAtRest);
        // As the other ping tests allow: a frame, or twice what the same pings met at rest in this run.
        QVERIFY2(longestPing < 16 || longestPing < 2 * longestAtRest + 8,
            qPrintable(u"%1 ms (at rest: %2 ms)"_s.arg(longestPing).arg(longestAtRest)));

        // One line for the whole flood; the history of earlier runs stays where it was.
        const QByteArray log = FileContents::read(app.logPath());
        QCOMPARE(log.count("Refused a single-copy request from another user"), 1);
        QVERIFY(log.size() < 64 * 1024);
        for (const QString& name : names.mid(1))
            QVERIFY2(FileContents::read(logs + u'/' + name).startsWith(QByteArray(earlierRun + name.toUtf8())),
                qPrintable(name));
        QVERIFY(!QFileInfo::exists(logs + u"/veyra.log.4"_s));

        // A later copy of the user's own still brings it forward.
        VeyraAppRun later;
        later.environment() = app.environment();
        QVERIFY(later.start());
        QVERIFY(later.waitForExit(10000));
        QCOMPARE(later.process().exitCode(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return FileContents::read(app.logPath()).contains("A second copy was started; coming forward"); },
            10000));
        QVERIFY(app.stop());
    }

    // Without a runtime folder the copy's folder is under the temporary folder, whose name anyone can take first,
    // with the socket name that goes with it.
    void aStrangersFolderAndNameLeaveOneCopyThatALaterLaunchHandsOverTo()
    {
        // A temporary folder every user reaches, as /tmp is (the rig's own is this user's only).
        QTemporaryDir temporary(u"/tmp/veyra-stranger-XXXXXX"_s);
        QVERIFY(temporary.isValid());
        QVERIFY(::chmod(QFile::encodeName(temporary.path()).constData(), 01777) == 0);
        const QString taken = temporary.path() + u"/veyra-"_s + QString::number(::getuid());
        const QByteArray takenNative = QFile::encodeName(taken);
        sockaddr_un address {};
        const socklen_t length = kernelAddress(SingleInstance::kernelName(taken), address);
        int ready[2] { -1, -1 };
        QVERIFY(::pipe2(ready, O_CLOEXEC) == 0);
        StrangerProcess holder;
        QVERIFY(holder.start(*stranger(), [&] {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::mkdir(takenNative.constData(), 0755) != 0 || fd < 0
                || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 16) != 0)
                return 1;
            const char one = '1';
            if (::write(ready[1], &one, 1) != 1)
                return 1;
            for (;;)
                ::pause();
        }));
        ::close(ready[1]);
        char said = 0;
        QCOMPARE(::read(ready[0], &said, 1), ssize_t(1));
        ::close(ready[0]);

        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        app.environment().remove(u"XDG_RUNTIME_DIR"_s);
        app.environment().insert(u"TMPDIR"_s, temporary.path());
        app.environment().insert(u"XDG_CACHE_HOME"_s, app.home() + u"/cache"_s);
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        QVERIFY(app.waitForOutput(u"is not a private folder of this user; using "_s));

        // A second launch finds the first and ends; so does a third.
        for (int launch = 0; launch < 2; ++launch) {
            const auto handOvers
                = [&] { return FileContents::read(app.logPath()).count("A second copy was started; coming forward"); };
            const qsizetype before = handOvers();
            VeyraAppRun later;
            later.environment() = app.environment();
            QVERIFY(later.start());
            QVERIFY2(later.waitForExit(10000), "a second copy runs");
            QCOMPARE(later.process().exitCode(), 0);
            QVERIFY(QTest::qWaitFor([&] { return handOvers() > before; }, 10000));
        }
        QVERIFY(app.isRunning());
        QVERIFY(app.stop());
    }
};

QTEST_MAIN(tst_AppSingleCopyStranger)
#include "tst_AppSingleCopyStranger.moc"
