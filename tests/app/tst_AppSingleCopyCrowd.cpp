#include "app/AppDesktopDriver.h"
#include "integration/support/FileContents.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int idleConnections = 1000;

int openDescriptors(qint64 pid)
{
    return int(
        QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Clock ticks of CPU the process used so far (utime + stime).
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = FileContents::read(u"/proc/%1/stat"_s.arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// One connection that says nothing; -1 when it could not be made before the deadline.
int idleConnection(const QString& path, const QDeadlineTimer& deadline)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    while (!deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        if (error != EAGAIN)
            return -1;
        // Its queue is full: let it take what is waiting.
        QTest::qWait(2);
    }
    return -1;
}

// All of these were closed by their peer (or never got any data) within the time.
bool allClosedByPeer(const std::vector<int>& fds, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            std::vector<pollfd> polls;
            for (const int fd : fds)
                polls.push_back({ fd, POLLIN, 0 });
            if (::poll(polls.data(), polls.size(), 0) < 0)
                return false;
            for (const pollfd& p : polls) {
                if (!(p.revents & (POLLHUP | POLLIN)))
                    return false;
            }
            return true;
        },
        timeoutMs);
}
} // namespace

class tst_AppSingleCopyCrowd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        // Room for the test's own thousand connections, whatever the application gets.
        rlimit files {};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (files.rlim_cur < rlim_t(idleConnections + 200))
            QSKIP("this process may not open enough files");
    }

    void aThousandIdleConnectionsNeitherStarveNorBreakTheRunningCopy()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // The usual open-file limit of a desktop session.
        app.process().setChildProcessModifier([] {
            rlimit files {};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        const QString socketPath = app.runtimeDir() + u"/com.orvane.VeyraApp.socket"_s;
        QVERIFY(QFileInfo::exists(socketPath));
        const int descriptorsBefore = openDescriptors(app.pid());

        std::vector<int> connections;
        const QDeadlineTimer deadline(30000);
        for (int i = 0; i < idleConnections; ++i) {
            const int fd = idleConnection(socketPath, deadline);
            QVERIFY2(fd >= 0, qPrintable(u"connection %1 could not be made"_s.arg(i)));
            connections.push_back(fd);
        }
        const auto closeAll = qScopeGuard([&] {
            for (const int fd : connections)
                ::close(fd);
        });

        // The connections it holds are few, so the files it saves to still open.
        const int descriptorsWhileCrowded = openDescriptors(app.pid());
        QVERIFY2(descriptorsWhileCrowded <= descriptorsBefore + 64,
            qPrintable(u"%1 descriptors before, %2 with the connections open"_s.arg(descriptorsBefore)
                           .arg(descriptorsWhileCrowded)));
        QVERIFY(QFileInfo::exists(socketPath));

        // A note-taker starts meanwhile: its finding is saved.
        NamedProcess noteTaker(app);
        QVERIFY(noteTaker.start());
        QVERIFY2(
            QTest::qWaitFor([&] { return FileContents::read(app.defaultsPath()).contains("\"detectionLog\""); }, 15000),
            FileContents::read(app.logPath()).right(2000).constData());

        // No busy loop: over a few seconds it stays far below a core (the fault ran at 86 %).
        const qint64 ticksBefore = cpuTicks(app.pid());
        QElapsedTimer window;
        window.start();
        QTest::qWait(3000);
        const double seconds = double(window.elapsed()) / 1000.0;
        const qint64 used = cpuTicks(app.pid()) - ticksBefore;
        const double core = seconds * double(::sysconf(_SC_CLK_TCK));
        QVERIFY2(ticksBefore >= 0 && double(used) < 0.4 * core,
            qPrintable(u"%1 of %2 clock ticks of one core"_s.arg(used).arg(core)));

        // Idle connections are closed by the running copy, the ones it let go of at once, the rest in time.
        QVERIFY(allClosedByPeer(connections, 15000));
        QVERIFY(QFileInfo::exists(socketPath));

        // A later copy still brings the first one forward, and ends.
        VeyraAppRun later;
        later.environment() = app.environment();
        QVERIFY(later.start());
        QVERIFY(later.waitForExit(10000));
        QCOMPARE(later.process().exitCode(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return FileContents::read(app.logPath()).contains("A second copy was started; coming forward"); },
            10000));
        QVERIFY(app.isRunning());
        QVERIFY(QFileInfo::exists(socketPath));
        QVERIFY(app.stop());
        QVERIFY(!QFileInfo::exists(socketPath));
    }
};

QTEST_MAIN(tst_AppSingleCopyCrowd)
#include "tst_AppSingleCopyCrowd.moc"
