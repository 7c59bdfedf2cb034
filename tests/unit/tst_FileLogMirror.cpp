#include "fakes/FakeClock.h"
#include "logging/FileLogMirror.h"
#include "platform/BundleInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <atomic>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int generousMs = 30'000;

// Collects the mirror's console messages, which arrive on its worker thread.
class ConsoleLines {
public:
    FileLogMirror::Console sink()
    {
        return [this](const QString& line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        };
    }
    QStringList lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// A scratch log folder with its clock and console; the mirror under test is declared after it.
struct Scratch {
    QTemporaryDir root;
    FakeClock clock;
    ConsoleLines console;
    QString logDir = root.path() + u"/state/Veyra/Logs"_s;

    QString path(const QString& name) const { return logDir + u'/' + name; }
    QByteArray read(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& content) const
    {
        QDir().mkpath(logDir);
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(content), content.size());
    }
    qint64 size(const QString& name) const { return QFileInfo(path(name)).size(); }
    bool exists(const QString& name) const { return QFileInfo::exists(path(name)); }
};

QByteArray bootLine(const Clock& clock)
{
    return VeyraLog::timestamp(clock.now()) + " [info] [boot] VeyraApp v" + BundleInfo::shortVersionString().toUtf8()
        + " (build " + BundleInfo::buildNumber().toUtf8() + ") PID "
        + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

QByteArray lineOfLength(qsizetype length, char fill = 'x')
{
    QByteArray line(length - 1, fill);
    return line + '\n';
}

// veyra.log as a FIFO whose reader takes nothing until `startDraining`: once the pipe is full, every write of the
// mirror blocks. Declared after the mirror, so that a failing test closes the reader first and the mirror's writes end.
class StalledFifo {
public:
    explicit StalledFifo(const Scratch& scratch)
    {
        QDir().mkpath(scratch.logDir);
        const QByteArray path = QFile::encodeName(scratch.path(u"veyra.log"_s));
        if (::mkfifo(path.constData(), 0600) == 0)
            m_reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    }
    ~StalledFifo()
    {
        m_stop = true;
        if (m_drain.joinable())
            m_drain.join();
        if (m_reader >= 0)
            ::close(m_reader);
    }
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;

    bool isValid() const { return m_reader >= 0; }
    void startDraining()
    {
        m_drain = std::thread([this] {
            std::array<char, 65536> buffer {};
            for (;;) {
                pollfd ready { m_reader, POLLIN, 0 };
                if (::poll(&ready, 1, 50) == 0) {
                    if (m_stop)
                        return;
                    continue;
                }
                const ssize_t n = ::read(m_reader, buffer.data(), buffer.size());
                if (n > 0)
                    m_total += n;
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    return; // the writer closed its end
            }
        });
    }
    // Every byte read until the mirror closed the file.
    qint64 drained()
    {
        if (m_drain.joinable())
            m_drain.join();
        return m_total;
    }

private:
    int m_reader = -1;
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_total { 0 };
    std::thread m_drain;
};

int permissions(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Makes `folder` refuse renames and new entries: immutable as root, read-only otherwise.
bool makeFolderRefuseMoves(const QString& folder, bool refuse)
{
    if (::geteuid() == 0)
        return QProcess::execute(u"chattr"_s, { refuse ? u"+i"_s : u"-i"_s, folder }) == 0;
    return ::chmod(QFile::encodeName(folder).constData(), refuse ? 0500 : 0700) == 0;
}
} // namespace

class tst_FileLogMirror : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Opening and the boot line

    void openingCreatesAPrivateFolderAndFileAndWritesTheBootLine()
    {
        Scratch scratch;
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        QVERIFY(mirror.flush(generousMs));

        QCOMPARE(scratch.read(u"veyra.log"_s), bootLine(scratch.clock));
        QCOMPARE(permissions(scratch.logDir), 0700);
        QCOMPARE(permissions(scratch.root.path() + u"/state"_s), 0700);
        QCOMPARE(permissions(scratch.path(u"veyra.log"_s)), 0600);
        QCOMPARE(mirror.currentSize(), bootLine(scratch.clock).size());
        QVERIFY(scratch.console.lines().isEmpty());
    }

    void openingAnExistingFileAppendsAndCountsItsSize()
    {
        Scratch scratch;
        const QByteArray earlier = "2024-12-31T23:59:59.999Z [info] [appState] from the last run (x.cpp:1)\n";
        scratch.write(u"veyra.log"_s, earlier);
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        mirror.log(VeyraLogLevel::info, u"calendar", u"this run", "/a/b.cpp", 7);
        QVERIFY(mirror.flush(generousMs));

        const QByteArray line
            = VeyraLog::fileLine(scratch.clock.now(), VeyraLogLevel::info, u"calendar", u"this run", "/a/b.cpp", 7);
        QCOMPARE(scratch.read(u"veyra.log"_s), earlier + bootLine(scratch.clock) + line);
        QCOMPARE(mirror.currentSize(), earlier.size() + bootLine(scratch.clock).size() + line.size());
    }

    void linesBeforeTheStartAreDropped()
    {
        Scratch scratch;
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.log(VeyraLogLevel::error, u"appState", u"too early", "e.cpp", 1);
        mirror.start();
        QVERIFY(mirror.flush(generousMs));
        QCOMPARE(scratch.read(u"veyra.log"_s), bootLine(scratch.clock));
    }

    void theTimeOfALineIsTakenWhenItIsLogged()
    {
        Scratch scratch;
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        mirror.log(VeyraLogLevel::notice, u"participant", u"first", "p.cpp", 1);
        const TimePoint first = scratch.clock.now();
        scratch.clock.advance(1.5);
        mirror.log(VeyraLogLevel::notice, u"participant", u"second", "p.cpp", 2);
        QVERIFY(mirror.flush(generousMs));
        const QList<QByteArray> lines = scratch.read(u"veyra.log"_s).split('\n');
        QVERIFY(lines.value(1).startsWith(VeyraLog::timestamp(first)));
        QVERIFY(lines.value(2).startsWith(VeyraLog::timestamp(first.addingSeconds(1.5))));
    }

    void linesFromSeveralThreadsKeepEachThreadsOrder()
    {
        Scratch scratch;
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        constexpr int threads = 4;
        constexpr int perThread = 2000;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&mirror, t] {
                for (int i = 0; i < perThread; ++i)
                    mirror.log(VeyraLogLevel::debug, u"appState",
                        QString(QString::number(t) + u' ' + QString::number(i)), "t.cpp", 1);
            });
        }
        for (std::thread& writer : writers)
            writer.join();
        QVERIFY(mirror.flush(generousMs));

        QList<int> next(threads, 0);
        const QList<QByteArray> lines = scratch.read(u"veyra.log"_s).split('\n');
        for (const QByteArray& line : lines.mid(1)) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> words = line.split(' ');
            const int thread = words.value(3).toInt();
            QCOMPARE(words.value(4).toInt(), next[thread]);
            ++next[thread];
        }
        QCOMPARE(next, QList<int>(threads, perThread));
    }

    void linesLoggedRightBeforeTheMirrorEndsAreWritten()
    {
        Scratch scratch;
        {
            FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
            mirror.start();
            for (int i = 0; i < 10'000; ++i)
                mirror.enqueue(lineOfLength(100));
        }
        QCOMPARE(scratch.size(u"veyra.log"_s), bootLine(scratch.clock).size() + 10'000 * 100);
    }

    // Rotation

    void rotationAtTheThreshold_data()
    {
        QTest::addColumn<qint64>("beyond");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("a line that brings the file to exactly 5,242,880 bytes rotates") << qint64(0) << true;
        QTest::newRow("a line that brings it to 5,242,879 bytes does not") << qint64(-1) << false;
        QTest::newRow("a line that passes the threshold rotates, staying with the old file") << qint64(500) << true;
    }
    void rotationAtTheThreshold()
    {
        QFETCH(qint64, beyond);
        QFETCH(bool, rotates);
        Scratch scratch;
        const QByteArray earlier = lineOfLength(FileLogMirror::maxBytes - 1000, 'e');
        scratch.write(u"veyra.log"_s, earlier);
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        QVERIFY(mirror.flush(generousMs));
        const qint64 counted = mirror.currentSize();
        QCOMPARE(counted, earlier.size() + bootLine(scratch.clock).size());

        const QByteArray last = lineOfLength(FileLogMirror::maxBytes - counted + beyond, 'l');
        mirror.enqueue(last);
        QVERIFY(mirror.flush(generousMs));

        if (rotates) {
            QCOMPARE(scratch.read(u"veyra.log.1"_s), earlier + bootLine(scratch.clock) + last);
            QCOMPARE(scratch.size(u"veyra.log"_s), 0);
            QCOMPARE(mirror.currentSize(), 0);
        } else {
            QVERIFY(!scratch.exists(u"veyra.log.1"_s));
            QCOMPARE(scratch.size(u"veyra.log"_s), FileLogMirror::maxBytes - 1);
        }

        mirror.enqueue("next\n");
        QVERIFY(mirror.flush(generousMs));
        // One byte short, so any further line rotates.
        if (rotates)
            QCOMPARE(scratch.read(u"veyra.log"_s), "next\n");
        else
            QVERIFY(scratch.read(u"veyra.log.1"_s).endsWith(QByteArray(last + "next\n")));
        QVERIFY(scratch.console.lines().isEmpty());
    }

    void theBootLineIsNotFollowedByARotation()
    {
        Scratch scratch;
        scratch.write(u"veyra.log"_s, lineOfLength(FileLogMirror::maxBytes - 5));
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        QVERIFY(mirror.flush(generousMs));
        QVERIFY(mirror.currentSize() > FileLogMirror::maxBytes);
        QVERIFY(!scratch.exists(u"veyra.log.1"_s));

        mirror.enqueue("the next line rotates\n");
        QVERIFY(mirror.flush(generousMs));
        QVERIFY(scratch.read(u"veyra.log.1"_s).endsWith("the next line rotates\n"));
    }

    void rotationShiftsTheCopiesAndRemovesAStrayFourth()
    {
        Scratch scratch;
        scratch.write(u"veyra.log.1"_s, "one\n");
        scratch.write(u"veyra.log.2"_s, "two\n");
        scratch.write(u"veyra.log.3"_s, "three\n");
        scratch.write(u"veyra.log.4"_s, "stray\n");
        scratch.write(u"veyra.log"_s, lineOfLength(FileLogMirror::maxBytes - 200));
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        mirror.enqueue(lineOfLength(200));
        QVERIFY(mirror.flush(generousMs));

        QVERIFY(scratch.size(u"veyra.log.1"_s) >= FileLogMirror::maxBytes);
        QCOMPARE(scratch.read(u"veyra.log.2"_s), "one\n");
        QCOMPARE(scratch.read(u"veyra.log.3"_s), "two\n");
        QVERIFY(!scratch.exists(u"veyra.log.4"_s));
        QCOMPARE(scratch.size(u"veyra.log"_s), 0);
        QCOMPARE(permissions(scratch.path(u"veyra.log"_s)), 0600);
    }

    void everyFiveMebibytesRotateOnce()
    {
        Scratch scratch;
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        const QByteArray line = lineOfLength(1024);
        const qint64 lines = 4 * FileLogMirror::maxBytes / line.size() + 10;
        for (qint64 i = 0; i < lines; ++i)
            mirror.enqueue(line);
        QVERIFY(mirror.flush(generousMs));

        QStringList names = QDir(scratch.logDir).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, QStringList({ u"veyra.log"_s, u"veyra.log.1"_s, u"veyra.log.2"_s, u"veyra.log.3"_s }));
        for (const QString& copy : { u"veyra.log.1"_s, u"veyra.log.2"_s, u"veyra.log.3"_s }) {
            QVERIFY2(scratch.size(copy) >= FileLogMirror::maxBytes, qPrintable(copy));
            QVERIFY2(scratch.size(copy) < FileLogMirror::maxBytes + line.size(), qPrintable(copy));
        }
        QVERIFY(scratch.size(u"veyra.log"_s) < FileLogMirror::maxBytes);
    }

    void aFailedRotationKeepsAppendingToTheCurrentFile_data()
    {
        QTest::addColumn<bool>("immutableFolder");
        QTest::newRow("a copy that cannot be replaced by the next older one") << false;
        QTest::newRow("a folder that refuses every move") << true;
    }
    void aFailedRotationKeepsAppendingToTheCurrentFile()
    {
        QFETCH(bool, immutableFolder);
        Scratch scratch;
        const QByteArray earlier = lineOfLength(FileLogMirror::maxBytes - 100);
        scratch.write(u"veyra.log"_s, earlier);
        if (!immutableFolder) {
            scratch.write(u"veyra.log.2"_s, "two\n");
            QVERIFY(QDir().mkpath(scratch.path(u"veyra.log.3/kept"_s)));
        }
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        QVERIFY(mirror.flush(generousMs));
        if (immutableFolder && !makeFolderRefuseMoves(scratch.logDir, true))
            QSKIP("cannot make a folder refuse moves here");
        const auto restore = qScopeGuard([&] {
            if (immutableFolder)
                makeFolderRefuseMoves(scratch.logDir, false);
        });

        QByteArray after;
        for (int i = 0; i < 20; ++i) {
            const QByteArray line = "after the failed rotation " + QByteArray::number(i) + '\n';
            mirror.enqueue(line);
            after += line;
        }
        QVERIFY(mirror.flush(generousMs));

        const QByteArray content = scratch.read(u"veyra.log"_s);
        QCOMPARE(content, earlier + bootLine(scratch.clock) + after);
        QCOMPARE(mirror.currentSize(), content.size());
        const QStringList console = scratch.console.lines();
        QCOMPARE(console.size(), 1);
        QVERIFY2(console.first().startsWith(u"[Veyra] FileLogMirror.write failed: could not move "_s),
            qPrintable(console.first()));
        if (!immutableFolder) {
            QVERIFY(QFileInfo::exists(scratch.path(u"veyra.log.3/kept"_s)));
            QCOMPARE(scratch.read(u"veyra.log.2"_s), "two\n");
        }
    }

    // Bad input and faults

    void anUnusableLogLocationIsReportedOnce_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("failure");
        QTest::newRow("a file where a folder of the log path belongs")
            << u"file:state"_s << u"could not create the folder %root/state/Veyra: Not a directory"_s;
        QTest::newRow("a current file that is a folder")
            << u"folder:state/Veyra/Logs/veyra.log"_s
            << u"could not open %root/state/Veyra/Logs/veyra.log: Is a directory"_s;
        QTest::newRow("a current file that is a FIFO nobody reads, which must not hang the opening")
            << u"fifo:state/Veyra/Logs/veyra.log"_s
            << u"could not open %root/state/Veyra/Logs/veyra.log: No such device or address"_s;
    }
    void anUnusableLogLocationIsReportedOnce()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, failure);
        Scratch scratch;
        const QString kind = obstacle.section(u':', 0, 0);
        const QString path = scratch.root.path() + u'/' + obstacle.section(u':', 1);
        QVERIFY(QDir().mkpath(kind == u"folder"_s ? path : QFileInfo(path).path()));
        if (kind == u"file"_s) {
            QFile blocker(path);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        } else if (kind == u"fifo"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }

        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        for (int i = 0; i < 100; ++i)
            mirror.log(VeyraLogLevel::error, u"appState", u"goes nowhere", "x.cpp", 1);
        QVERIFY(mirror.flush(generousMs));

        QCOMPARE(scratch.console.lines(),
            QStringList(
                u"[Veyra] FileLogMirror.start failed: "_s + QString(failure).replace(u"%root"_s, scratch.root.path())));
        QCOMPARE(QFileInfo(path).isDir(), kind == u"folder"_s);
    }

    void aPlantedLinkOrAnOpenFolderIsRefusedAndReportedOnce_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("failure");
        QTest::newRow("veyra.log as a link to another file")
            << u"file-link"_s << u"refused %logs/veyra.log: it is a symbolic link"_s;
        QTest::newRow("the log folder as a link to another folder")
            << u"folder-link"_s << u"refused the log folder %logs: it is a symbolic link"_s;
        QTest::newRow("a log folder every user may write to")
            << u"open-folder"_s << u"refused the log folder %logs: other users may write to it"_s;
        QTest::newRow("veyra.log of another user")
            << u"foreign-file"_s << u"refused %logs/veyra.log: it belongs to another user"_s;
    }
    void aPlantedLinkOrAnOpenFolderIsRefusedAndReportedOnce()
    {
        QFETCH(QString, plant);
        QFETCH(QString, failure);
        Scratch scratch;
        const QString elsewhere = scratch.root.path() + u"/elsewhere"_s;
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QDir().mkpath(QFileInfo(scratch.logDir).path()));
        const QString target = elsewhere + u"/victim"_s;
        {
            QFile victim(target);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("precious\n");
        }
        if (plant == u"file-link"_s) {
            QVERIFY(QDir().mkpath(scratch.logDir));
            QVERIFY(QFile::link(target, scratch.path(u"veyra.log"_s)));
        } else if (plant == u"folder-link"_s) {
            QVERIFY(QFile::link(elsewhere, scratch.logDir));
        } else if (plant == u"open-folder"_s) {
            QVERIFY(QDir().mkpath(scratch.logDir));
            QCOMPARE(::chmod(QFile::encodeName(scratch.logDir).constData(), 0777), 0);
        } else {
            if (::geteuid() != 0)
                QSKIP("only the superuser can give a file to another user");
            QVERIFY(QDir().mkpath(scratch.logDir));
            scratch.write(u"veyra.log"_s, "planted\n");
            QCOMPARE(::chown(QFile::encodeName(scratch.path(u"veyra.log"_s)).constData(), 65534, 65534), 0);
        }

        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        for (int i = 0; i < 20; ++i)
            mirror.log(VeyraLogLevel::info, u"calendar", u"must not reach the planted file", "x.cpp", 1);
        QVERIFY(mirror.flush(generousMs));

        QFile victim(target);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), "precious\n");
        if (plant == u"foreign-file"_s)
            QCOMPARE(scratch.read(u"veyra.log"_s), "planted\n");
        QCOMPARE(scratch.console.lines(),
            QStringList(
                u"[Veyra] FileLogMirror.start failed: "_s + QString(failure).replace(u"%logs"_s, scratch.logDir)));
    }

    void anExistingFileIsMadePrivate()
    {
        Scratch scratch;
        scratch.write(u"veyra.log"_s, "earlier\n");
        QCOMPARE(::chmod(QFile::encodeName(scratch.path(u"veyra.log"_s)).constData(), 0644), 0);
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        QVERIFY(mirror.flush(generousMs));
        QCOMPARE(permissions(scratch.path(u"veyra.log"_s)), 0600);
        QVERIFY(scratch.console.lines().isEmpty());
    }

    void aRotationThatKeepsFailingStopsTheFileAtItsHardLimit()
    {
        Scratch scratch;
        scratch.write(u"veyra.log.2"_s, "two\n");
        QVERIFY(QDir().mkpath(scratch.path(u"veyra.log.3/kept"_s)));
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        const QByteArray line = lineOfLength(4096);
        for (qint64 written = 0; written < FileLogMirror::hardMaxBytes + 5 * FileLogMirror::maxBytes;
             written += line.size()) {
            mirror.enqueue(line);
            if (written % (1024 * 1024) < line.size())
                QVERIFY(mirror.flush(generousMs));
        }
        QVERIFY(mirror.flush(generousMs));

        QVERIFY2(scratch.size(u"veyra.log"_s) <= FileLogMirror::hardMaxBytes,
            qPrintable(QString::number(scratch.size(u"veyra.log"_s))));
        QVERIFY(scratch.size(u"veyra.log"_s) > FileLogMirror::hardMaxBytes - line.size());
        const QStringList console = scratch.console.lines();
        QCOMPARE(console.size(), 2);
        QVERIFY2(console.at(0).startsWith(u"[Veyra] FileLogMirror.write failed: could not move "_s),
            qPrintable(console.at(0)));
        QVERIFY2(console.at(1).contains(u"cannot be rotated"_s), qPrintable(console.at(1)));

        // Once the obstacle is gone the next batch rotates and the file takes lines again.
        QVERIFY(QDir(scratch.path(u"veyra.log.3"_s)).removeRecursively());
        mirror.enqueue("after the obstacle\n");
        QVERIFY(mirror.flush(generousMs));
        QVERIFY(scratch.read(u"veyra.log"_s).endsWith("after the obstacle\n"));
        QVERIFY(scratch.size(u"veyra.log"_s) < FileLogMirror::maxBytes);
    }

    void aFullDiskIsReportedOnce()
    {
        if (!QFileInfo::exists(u"/dev/full"_s))
            QSKIP("no /dev/full");
        Scratch scratch;
        QVERIFY(QDir().mkpath(scratch.logDir));
        QVERIFY(QFile::link(u"/dev/full"_s, scratch.path(u"veyra.log"_s)));
        FileLogMirror mirror(
            scratch.logDir, scratch.clock, scratch.console.sink(), FileLogMirror::FileChecks::allowSpecialFiles);
        mirror.start();
        for (int i = 0; i < 100; ++i) {
            mirror.log(VeyraLogLevel::info, u"appState", u"no room", "x.cpp", 1);
            if (i % 10 == 0)
                QVERIFY(mirror.flush(generousMs));
        }
        QVERIFY(mirror.flush(generousMs));

        const QStringList console = scratch.console.lines();
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.first(),
            u"[Veyra] FileLogMirror.write failed: could not write to "_s + scratch.path(u"veyra.log"_s)
                + u": No space left on device"_s);
    }

    void aVanishedFolderIsReportedAndMadeAgain()
    {
        Scratch scratch;
        FileLogMirror mirror(scratch.logDir, scratch.clock, scratch.console.sink());
        mirror.start();
        mirror.enqueue("before\n");
        QVERIFY(mirror.flush(generousMs));
        QVERIFY(QDir(scratch.root.path() + u"/state"_s).removeRecursively());

        mirror.enqueue("after\n");
        mirror.enqueue("and more\n");
        QVERIFY(mirror.flush(generousMs));

        QCOMPARE(scratch.read(u"veyra.log"_s), "after\nand more\n");
        QCOMPARE(permissions(scratch.logDir), 0700);
        const QStringList console = scratch.console.lines();
        QCOMPARE(console.size(), 1);
        QCOMPARE(console.first(),
            u"[Veyra] FileLogMirror.write failed: "_s + scratch.path(u"veyra.log"_s) + u" was removed; reopened it"_s);
    }

    void logCallsReturnAtOnceWhileTheFileStalls()
    {
        Scratch scratch;
        auto mirror = std::make_unique<FileLogMirror>(
            scratch.logDir, scratch.clock, scratch.console.sink(), FileLogMirror::FileChecks::allowSpecialFiles);
        StalledFifo fifo(scratch);
        QVERIFY(fifo.isValid());
        mirror->start();

        QElapsedTimer timer;
        timer.start();
        constexpr int lines = 20'000; // about 2 MB, far more than a pipe holds
        for (int i = 0; i < lines; ++i)
            mirror->log(VeyraLogLevel::info, u"participant", QString(60, u'p'), "stall.cpp", quint32(i));
        QVERIFY2(timer.elapsed() < 10'000, "log calls waited for the stalled file");
        QVERIFY(!mirror->flush(200));
        QVERIFY(scratch.console.lines().isEmpty());

        qint64 expected = bootLine(scratch.clock).size();
        for (int i = 0; i < lines; ++i)
            expected += VeyraLog::fileLine(
                scratch.clock.now(), VeyraLogLevel::info, u"participant", QString(60, u'p'), "stall.cpp", quint32(i))
                            .size();
        fifo.startDraining();
        QVERIFY(mirror->flush(generousMs));
        mirror.reset();
        QCOMPARE(fifo.drained(), expected);
    }

    void aStalledFileCannotMakeTheQueueGrowWithoutBound()
    {
        Scratch scratch;
        auto mirror = std::make_unique<FileLogMirror>(
            scratch.logDir, scratch.clock, scratch.console.sink(), FileLogMirror::FileChecks::allowSpecialFiles);
        StalledFifo fifo(scratch);
        QVERIFY(fifo.isValid());
        mirror->start();

        const QByteArray mebibyte = lineOfLength(1024 * 1024);
        for (qsizetype i = 0; i < FileLogMirror::maxPendingBytes / mebibyte.size() + 10; ++i)
            mirror->enqueue(mebibyte);
        const QStringList console = scratch.console.lines();
        QCOMPARE(console.size(), 1);
        QVERIFY2(console.first().startsWith(u"[Veyra] FileLogMirror.write failed: the log file is not keeping up"_s),
            qPrintable(console.first()));

        fifo.startDraining();
        QVERIFY(mirror->flush(generousMs));
        mirror.reset();
        QVERIFY(fifo.drained() <= FileLogMirror::maxPendingBytes + bootLine(scratch.clock).size());
    }
};

QTEST_GUILESS_MAIN(tst_FileLogMirror)
#include "tst_FileLogMirror.moc"
