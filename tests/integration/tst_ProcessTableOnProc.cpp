#include "integration/support/Rig.h"
#include "linux/processes/ProcfsProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr int cannotRun = 77;

// The check's result, run by the first process of a new PID namespace with a /proc of that namespace mounted in a
// mount namespace of its own; cannotRun when the namespaces cannot be had. The namespace ends with its first process.
int inOwnPidNamespace(const std::function<int()>& check)
{
    const pid_t outer = ::fork();
    if (outer == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0
            || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(cannotRun);
        const pid_t inner = ::fork();
        if (inner == 0) {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(cannotRun);
            ::_exit(check());
        }
        int status = 0;
        if (inner < 0 || ::waitpid(inner, &status, 0) != inner)
            ::_exit(cannotRun);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
    }
    int status = 0;
    if (outer < 0 || ::waitpid(outer, &status, 0) != outer)
        return cannotRun;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}
// What a listed process does to itself.
enum class Change { replaced, renamed, renamedByAnotherThread };
} // namespace

class tst_ProcessTableOnProc : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void onlyNumericProcessFoldersAreProcesses()
    {
        QTemporaryDir proc;
        for (const auto& name : { u"1"_s, u"812"_s, u"self"_s, u"0"_s, u"007"_s, u"2147483648"_s, u"12a"_s })
            QDir(proc.path()).mkdir(name);
        QFile file(proc.path() + u"/990"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        ProcfsProcessTable table(proc.path());
        QList<qint32> ids = table.allProcessIdentifiers();
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint32> { 1, 812 }));
    }

    void executablePaths_data()
    {
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("path");
        QTest::newRow("a plain path") << "/usr/bin/otter"_ba << u"/usr/bin/otter"_s;
        QTest::newRow("a deleted executable loses the kernel's mark")
            << "/opt/otter/otter (deleted)"_ba << u"/opt/otter/otter"_s;
        QTest::newRow("only the last mark goes") << "/opt/a (deleted) (deleted)"_ba << u"/opt/a (deleted)"_s;
        QTest::newRow("a newline stays in the path") << "/opt/new\nline/otter"_ba << u"/opt/new\nline/otter"_s;
        QTest::newRow("invalid UTF-8 is replaced") << "/opt/\xff/otter"_ba << u"/opt/\uFFFD/otter"_s;
        QTest::newRow("the longest path a link can hold")
            << QByteArray("/" + QByteArray(4094, 'o')) << QString(u"/"_s + QString(4094, u'o'));
        QTest::newRow("nothing but the mark") << " (deleted)"_ba << QString();
    }
    void executablePaths()
    {
        QFETCH(QByteArray, target);
        QFETCH(QString, path);
        QTemporaryDir proc;
        QDir(proc.path()).mkdir(u"42"_s);
        QVERIFY(::symlink(target.constData(), QFile::encodeName(proc.path() + u"/42/exe"_s).constData()) == 0);
        ProcfsProcessTable table(proc.path());
        QCOMPARE(table.executablePath(42).value_or(QString()), path);
    }

    void missingEntriesGiveNothing()
    {
        QTemporaryDir proc;
        QDir(proc.path()).mkdir(u"42"_s);
        ProcfsProcessTable table(proc.path());
        QVERIFY(!table.executablePath(42));
        QVERIFY(!table.executablePath(43));
        QVERIFY(!table.executablePath(0));
        QVERIFY(!table.executablePath(-1));
        QVERIFY(!table.readEntry(42, "cgroup", 100));
        ProcfsProcessTable nowhere(proc.path() + u"/none"_s);
        QVERIFY(nowhere.allProcessIdentifiers().isEmpty());
        QVERIFY(!nowhere.executablePath(42));
    }

    // A process whose entry has no executable link of its own: its first thread has ended while others run on (a
    // zombie leader), it has ended altogether, or it is a kernel thread.
    void aProcessWithoutALinkOfItsOwnRunsTheProgramOfALivingThread_data()
    {
        QTest::addColumn<QByteArray>("state");
        QTest::addColumn<quint64>("flags");
        QTest::addColumn<QByteArray>("ownLink");
        QTest::addColumn<QByteArray>("threadLink");
        QTest::addColumn<QString>("path");
        constexpr quint64 kernelThread = 0x00200000;
        QTest::newRow("a leader gone with a thread running")
            << "Z"_ba << quint64(0x400000) << QByteArray() << "/opt/otter/otter"_ba << u"/opt/otter/otter"_s;
        QTest::newRow("a leader gone with its last thread")
            << "Z"_ba << quint64(0x400000) << QByteArray() << QByteArray() << QString();
        QTest::newRow("a kernel thread has no program whatever its folder holds")
            << "S"_ba << kernelThread << QByteArray() << "/opt/otter/otter"_ba << QString();
        QTest::newRow("a running leader's own link is its program") << "S"_ba << quint64(0x400000) << "/usr/bin/zoom"_ba
                                                                    << "/opt/otter/otter"_ba << u"/usr/bin/zoom"_s;
    }
    void aProcessWithoutALinkOfItsOwnRunsTheProgramOfALivingThread()
    {
        QFETCH(QByteArray, state);
        QFETCH(quint64, flags);
        QFETCH(QByteArray, ownLink);
        QFETCH(QByteArray, threadLink);
        QFETCH(QString, path);
        QTemporaryDir proc;
        const QString process = proc.path() + u"/42"_s;
        QVERIFY(QDir().mkpath(process + u"/task/42"_s));
        QVERIFY(QDir().mkpath(process + u"/task/43"_s));
        const auto write = [](const QString& file, const QByteArray& contents) {
            QFile out(file);
            return out.open(QIODevice::WriteOnly) && out.write(contents) == contents.size();
        };
        QVERIFY(write(process + u"/stat"_s,
            "42 (otter) " + state + " 1 42 42 0 -1 " + QByteArray::number(flags) + " 0 0 0 0 0 0 0 0 20 0 2 0 100\n"));
        QVERIFY(write(process + u"/comm"_s, "otter\n"));
        if (!ownLink.isEmpty())
            QVERIFY(::symlink(ownLink.constData(), QFile::encodeName(process + u"/exe"_s).constData()) == 0);
        if (!threadLink.isEmpty())
            QVERIFY(::symlink(threadLink.constData(), QFile::encodeName(process + u"/task/43/exe"_s).constData()) == 0);
        ProcfsProcessTable table(proc.path());
        QCOMPARE(table.allProcessIdentifiers(), QList<qint32> { 42 });
        QCOMPARE(table.executablePath(42).value_or(QString()), path);
        QCOMPARE(table.processName(42), path.isEmpty() ? std::nullopt : std::optional(u"otter"_s));
        // The next listing says the same.
        QCOMPARE(table.allProcessIdentifiers(), QList<qint32> { 42 });
        QCOMPARE(table.executablePath(42).value_or(QString()), path);
    }

    // The real thing: a program that ended its first thread with pthread_exit() runs on in its second, and is gone
    // once that one ends.
    void aProcessWhoseFirstThreadEndedRunsUntilItsLastThreadEnds()
    {
        const QString program = QStringLiteral(VEYRA_TEST_APPS_DIR) + u"/app_first_thread_ends"_s;
        QProcess process;
        process.start(program, { u"0"_s });
        QVERIFY(process.waitForStarted(5000));
        const qint32 pid = qint32(process.processId());
        ProcfsProcessTable table;
        QVERIFY(QTest::qWaitFor(
            [&] { return table.readEntry(pid, "stat", 1024).value_or(QByteArray()).contains(") Z "); }, 5000));
        for (int listing = 0; listing < 3; ++listing) {
            QVERIFY(table.allProcessIdentifiers().contains(pid));
            QCOMPARE(table.executablePath(pid), std::optional(program));
            QCOMPARE(table.processName(pid), std::optional(u"app_first_threa"_s));
        }
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(5000));
        // A listing kept from the last one may still hold it, and says it no longer runs.
        QVERIFY(!table.allProcessIdentifiers().contains(pid) || !table.isRunning(pid));
        QVERIFY(!table.executablePath(pid));
    }

    void theRealTableHoldsThisProcessAndItsExecutable()
    {
        ProcfsProcessTable table;
        const qint32 self = qint32(::getpid());
        QVERIFY(table.allProcessIdentifiers().contains(self));
        QCOMPARE(table.executablePath(self), std::optional(QCoreApplication::applicationFilePath()));
        QCOMPARE(table.ownerOf(self), std::optional(::geteuid()));
    }

    void anotherUsersExecutableCannotBeRead()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to become another user");
        ProcfsProcessTable table;
        const qint32 rootsProcess = qint32(::getpid());
        const pid_t child = ::fork();
        if (child == 0) {
            // As nobody, this (root's) process is another user's: its executable link answers EACCES.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const bool listed = table.allProcessIdentifiers().contains(rootsProcess);
            ::_exit(!listed ? 3 : table.executablePath(rootsProcess) ? 1 : 0);
        }
        QVERIFY(child > 0);
        int status = -1;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void aProcessThatHasEndedHasNoPath()
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        ProcfsProcessTable table;
        // Until it is reaped it is a zombie without an executable; afterwards it is gone.
        QTRY_VERIFY(!table.executablePath(qint32(child)));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!table.executablePath(qint32(child)));
        QVERIFY(!table.readEntry(qint32(child), "stat", 100));
    }

    void aLongLivedProcessIsReadOnceWhileItDoesNotRun()
    {
        QProcess sleeper;
        sleeper.start(u"/bin/sleep"_s, { u"600"_s });
        QVERIFY(sleeper.waitForStarted());
        const qint32 pid = qint32(sleeper.processId());
        ProcfsProcessTable table;
        const quint64 before = table.linkReads();
        // Read at its first listing, then, once it sleeps, not again.
        QVERIFY(table.allProcessIdentifiers().contains(pid));
        QVERIFY(table.executablePath(pid));
        QTRY_VERIFY(table.readEntry(pid, "stat", 512).value_or(QByteArray()).contains(") S "));
        for (int listing = 0; listing < 12; ++listing) {
            QVERIFY(table.allProcessIdentifiers().contains(pid));
            // The readers of one listing (the applications, then the processes) share what it read.
            for (int reader = 0; reader < 2; ++reader) {
                QVERIFY(table.executablePath(pid).value_or(QString()).endsWith(u"/sleep"_s));
                QCOMPARE(table.ownerOf(pid), std::optional(::geteuid()));
                QCOMPARE(table.processName(pid), std::optional(u"sleep"_s));
            }
        }
        QVERIFY2(table.linkReads() - before <= 2, qPrintable(QString::number(table.linkReads() - before)));
        sleeper.kill();
        sleeper.waitForFinished();
    }

    // Whatever a listed process becomes without a task coming or going, the next listing shows it: a program that
    // replaces itself (exec) right after its start or long after, and a process that renames itself, by a call or
    // through its comm file from another of its threads.
    void aChangedProcessIsSeenByTheNextListing_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<int>("listingsBefore");
        QTest::newRow("a program replaced right after its start") << Change::replaced << 1;
        QTest::newRow("a program replaced after many listings") << Change::replaced << 70;
        QTest::newRow("a process renamed after many listings") << Change::renamed << 70;
        QTest::newRow("a process renamed by another of its threads") << Change::renamedByAnotherThread << 70;
    }
    void aChangedProcessIsSeenByTheNextListing()
    {
        QFETCH(Change, change);
        QFETCH(int, listingsBefore);
        const bool replacesItself = change == Change::replaced;
        int toChild[2] = { -1, -1 };
        int fromChild[2] = { -1, -1 };
        QVERIFY(::pipe2(toChild, O_CLOEXEC) == 0 && ::pipe2(fromChild, O_CLOEXEC) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            char word = 0;
            if (::read(toChild[0], &word, 1) != 1)
                ::_exit(1);
            if (change == Change::replaced) {
                ::execl("/bin/sleep", "sleep", "600", nullptr);
            } else if (change == Change::renamed) {
                ::prctl(PR_SET_NAME, "otter-renamed");
            } else {
                std::thread([] {
                    const int comm = ::open("/proc/self/comm", O_WRONLY | O_CLOEXEC);
                    if (comm < 0 || ::write(comm, "otter-renamed", 13) != 13)
                        ::_exit(1);
                    ::close(comm);
                }).join();
            }
            // A replaced program has closed the pipe by now.
            if (::write(fromChild[1], "x", 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        QVERIFY(child > 0);
        ::close(fromChild[1]);
        ::close(toChild[0]);
        const auto cleanUp = qScopeGuard([&] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(fromChild[0]);
            ::close(toChild[1]);
        });
        const std::optional<QString> ownPath = QCoreApplication::applicationFilePath();
        ProcfsProcessTable table;
        const std::optional<QString> ownName = table.processName(qint32(::getpid()));
        QVERIFY(ownName);
        for (int listing = 0; listing < listingsBefore; ++listing) {
            QVERIFY(table.allProcessIdentifiers().contains(qint32(child)));
            QCOMPARE(table.executablePath(qint32(child)), ownPath);
            QCOMPARE(table.processName(qint32(child)), ownName);
        }
        QCOMPARE(::write(toChild[1], "x", 1), ssize_t(1));
        char answer = 0;
        QCOMPARE(::read(fromChild[0], &answer, 1), ssize_t(replacesItself ? 0 : 1));
        // The kernel counts a process's time on a CPU when it leaves the CPU (or at its next tick): the change shows
        // once the child sleeps again.
        QTRY_VERIFY(table.readEntry(qint32(child), "stat", 512).value_or(QByteArray()).contains(") S "));

        QVERIFY(table.allProcessIdentifiers().contains(qint32(child)));
        if (replacesItself) {
            QVERIFY(table.executablePath(qint32(child)).value_or(QString()).endsWith(u"/sleep"_s));
            QCOMPARE(table.processName(qint32(child)), std::optional(u"sleep"_s));
        } else {
            QCOMPARE(table.executablePath(qint32(child)), ownPath);
            QCOMPARE(table.processName(qint32(child)), std::optional(u"otter-renamed"_s));
        }
    }

    // A process id handed out again (after the kernel's counter wrapped) belongs to another process: the next listing
    // shows its program, also when between the two listings one task ended and one came under the same last id, so
    // that the listing is kept without reading the folder. Run in a PID namespace of its own, with its own /proc, so
    // that no other test's processes or threads take the id first.
    void aProcessIdHandedOutAgainIsSeenByTheNextListing_data()
    {
        QTest::addColumn<bool>("zombieWhenListed");
        QTest::newRow("the earlier process ran its program when listed") << false;
        QTest::newRow("the earlier process was a zombie when listed") << true;
    }
    void aProcessIdHandedOutAgainIsSeenByTheNextListing()
    {
        QFETCH(bool, zombieWhenListed);
        // The second program is a copy of the first under another path.
        QTemporaryDir folder;
        const QString otter = folder.path() + u"/otter"_s;
        QVERIFY(QFile::copy(u"/bin/sleep"_s, otter));
        QVERIFY(QFile::setPermissions(otter, QFile::permissions(otter) | QFile::ExeOwner));
        const QByteArray otterPath = QFile::encodeName(otter);

        const int outcome = inOwnPidNamespace([&]() -> int {
            QFile lastIdentifier(u"/proc/sys/kernel/ns_last_pid"_s);
            if (!lastIdentifier.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
                return cannotRun;
            const auto startProgram = [](const char* path) {
                const pid_t child = ::fork();
                if (child == 0) {
                    ::execl(path, path, "600", nullptr);
                    ::_exit(127);
                }
                return child;
            };
            const auto runs = [](pid_t pid, const QString& name) {
                for (int wait = 0; wait < 500; ++wait) {
                    if (ProcfsProcessTable().executablePath(qint32(pid)).value_or(QString()).endsWith(name))
                        return true;
                    ::usleep(10 * 1000);
                }
                return false;
            };
            ProcfsProcessTable table;
            const pid_t first = startProgram("/bin/sleep");
            if (first <= 0 || !runs(first, u"/sleep"_s))
                return 10;
            if (zombieWhenListed) {
                // Ended, and left unreaped while it is listed.
                siginfo_t ended {};
                if (::kill(first, SIGKILL) != 0 || ::waitid(P_PID, id_t(first), &ended, WEXITED | WNOWAIT) != 0)
                    return 12;
            }
            for (int listing = 0; listing < 3; ++listing) {
                if (!table.allProcessIdentifiers().contains(qint32(first))
                    || table.executablePath(qint32(first)).value_or(QString()).endsWith(u"/sleep"_s)
                        == zombieWhenListed)
                    return 11;
            }
            ::kill(first, SIGKILL);
            if (::waitpid(first, nullptr, 0) != first)
                return 12;
            if (lastIdentifier.write(QByteArray::number(first - 1)) <= 0)
                return 13;
            const pid_t second = startProgram(otterPath.constData());
            if (second != first)
                return 14;
            if (!runs(second, u"/otter"_s))
                return 15;
            if (!table.allProcessIdentifiers().contains(qint32(second)))
                return 16;
            if (table.executablePath(qint32(second)) != std::optional(otter))
                return 17;
            if (table.processName(qint32(second)) != std::optional(u"otter"_s))
                return 18;
            return 0;
        });
        if (outcome == cannotRun)
            QSKIP("cannot make a PID namespace and choose its next process id (needs the rig, as root)");
        // 10/11: the first program did not show; 12/13: it was not reaped or the id not chosen; 14: the copy did not
        // get the id; 15: it did not run; 16-18: the next listing did not show it as the copy.
        QCOMPARE(outcome, 0);
    }

    // A listing made without reading the folder must still be the folder's: each process started between two listings
    // shows in the second, also when another was reaped meanwhile (as many tasks as before); one reaped leaves it, or,
    // when the listing was kept and only the processes that came since were added, is no longer running.
    void aStartedOrReapedProcessShowsInTheNextListing()
    {
        const auto gone = [](ProcfsProcessTable& table, const QList<qint32>& listed, pid_t pid) {
            return !listed.contains(qint32(pid)) || !table.isRunning(qint32(pid));
        };
        const auto start = [] {
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            return child;
        };
        const auto reap = [](pid_t child) {
            ::kill(child, SIGKILL);
            int status = 0;
            return ::waitpid(child, &status, 0) == child;
        };
        ProcfsProcessTable table;
        pid_t running = start();
        QVERIFY(running > 0);
        for (int round = 0; round < 20; ++round) {
            QVERIFY(table.allProcessIdentifiers().contains(qint32(running)));
            const pid_t next = start();
            QVERIFY(next > 0);
            QVERIFY(table.allProcessIdentifiers().contains(qint32(next)));
            QVERIFY(table.listing(ProcfsProcessTable::cycleMilliseconds).contains(qint32(next)));
            QVERIFY(reap(running));
            QVERIFY(gone(table, table.allProcessIdentifiers(), running));
            // One in, one out, between two listings.
            running = start();
            QVERIFY(running > 0);
            QVERIFY(reap(next));
            const QList<qint32> listed = table.allProcessIdentifiers();
            QVERIFY(listed.contains(qint32(running)));
            QVERIFY(table.isRunning(qint32(running)));
            QVERIFY(gone(table, listed, next));
        }
        QVERIFY(reap(running));
        QVERIFY(table.folderReads() <= table.listings());
    }

    // Other programs start processes all the time, also between our two reads of the kernel's counts: a process
    // reaped since the last listing must still leave the next one, or be found not running.
    void aReapedProcessLeavesTheListingWhileOthersStartProcesses()
    {
        std::atomic<bool> stop = false;
        std::thread others([&stop] {
            while (!stop.load()) {
                const pid_t child = ::fork();
                if (child == 0)
                    ::_exit(0);
                int status = 0;
                if (child > 0)
                    ::waitpid(child, &status, 0);
                // Now and then: a busy stream of forks would rarely leave a moment without one, so that the
                // next one falls anywhere, also between our two reads.
                ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000)));
            }
        });
        const auto cleanUp = qScopeGuard([&] {
            stop = true;
            others.join();
        });
        ProcfsProcessTable table;
        for (int round = 0; round < 3000; ++round) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            QVERIFY(child > 0);
            const bool listedWhileRunning = table.allProcessIdentifiers().contains(qint32(child));
            ::kill(child, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(listedWhileRunning);
            const QList<qint32> listed = table.allProcessIdentifiers();
            QVERIFY2(!listed.contains(qint32(child)) || !table.isRunning(qint32(child)),
                qPrintable(u"round %1"_s.arg(round)));
        }
    }

    // While no process comes into this namespace the listing is kept, a process that ended meanwhile is found not
    // running until the folder is read again, which happens at least every few listings, and then it has left.
    void aKeptListingIsReadAgainWithinAFewListings()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        QVERIFY(child > 0);
        ProcfsProcessTable table;
        QVERIFY(table.allProcessIdentifiers().contains(qint32(child)));
        QVERIFY(table.isRunning(qint32(child)));
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        const quint64 readsBefore = table.folderReads();
        constexpr int rounds = ProcfsProcessTable::keptListingsInARow + 1;
        for (int listing = 0; listing < rounds; ++listing) {
            const QList<qint32> listed = table.allProcessIdentifiers();
            QVERIFY(!listed.contains(qint32(child)) || !table.isRunning(qint32(child)));
        }
        QVERIFY(table.folderReads() > readsBefore);
        QVERIFY(!table.allProcessIdentifiers().contains(qint32(child)));
        QVERIFY(table.keptListings() <= table.listings());
    }

    // Thousands of processes ending at once leave the very next listing: a kept one would go on holding them, each
    // asked about at every scan for as long as listings are kept.
    void manyProcessesEndingAtOnceLeaveTheNextListing()
    {
        constexpr int count = 2000;
        std::vector<pid_t> children;
        const auto endAll = [&children] {
            for (const pid_t child : children)
                ::kill(child, SIGKILL);
            for (const pid_t child : children) {
                int status = 0;
                ::waitpid(child, &status, 0);
            }
        };
        const auto cleanUp = qScopeGuard([&] {
            endAll();
            children.clear();
        });
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
            QVERIFY(child > 0);
            children.push_back(child);
        }
        ProcfsProcessTable table;
        QVERIFY(table.allProcessIdentifiers().contains(qint32(children.back())));
        endAll();
        const quint64 readsBefore = table.folderReads();
        const QList<qint32> listed = table.allProcessIdentifiers();
        QCOMPARE(table.folderReads(), readsBefore + 1);
        const auto stillListed = std::count_if(
            children.cbegin(), children.cend(), [&listed](pid_t child) { return listed.contains(qint32(child)); });
        QCOMPARE(stillListed, 0);
        children.clear();
    }

    // Where /proc hides other users' processes, a process that changes its user leaves the listing without any task
    // coming or going: each listing reads the folder.
    void aProcThatHidesProcessesIsReadForEveryListing()
    {
        QTemporaryDir mountPoint;
        const QByteArray where = QFile::encodeName(mountPoint.path());
        if (::mount("proc", where.constData(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0)
            QSKIP("cannot mount a proc file system here (needs the rig's own mount namespace as root)");
        {
            ProcfsProcessTable table(mountPoint.path());
            for (int listing = 0; listing < 5; ++listing)
                QVERIFY(table.allProcessIdentifiers().contains(qint32(::getpid())));
            QCOMPARE(table.folderReads(), quint64(5));
        }
        QCOMPARE(::umount2(where.constData(), MNT_DETACH), 0);
    }

    void aProcessIdUsedAgainIsReadAgain()
    {
        QTemporaryDir proc;
        const QString entry = proc.path() + u"/42"_s;
        QDir().mkpath(entry);
        QVERIFY(QFile::link(u"/opt/first/first"_s, entry + u"/exe"_s));
        ProcfsProcessTable table(proc.path());
        QCOMPARE(table.allProcessIdentifiers(), QList<qint32> { 42 });
        QCOMPARE(table.executablePath(42), std::optional(u"/opt/first/first"_s));
        QVERIFY(QDir(entry).removeRecursively());
        QDir().mkpath(entry);
        QVERIFY(QFile::link(u"/opt/second/second"_s, entry + u"/exe"_s));
        QCOMPARE(table.allProcessIdentifiers(), QList<qint32> { 42 });
        QCOMPARE(table.executablePath(42), std::optional(u"/opt/second/second"_s));
        QVERIFY(QDir(entry).removeRecursively());
        QVERIFY(table.allProcessIdentifiers().isEmpty());
        QVERIFY(!table.executablePath(42));
    }

    void aListingServesItsCycleAndTheProcessListIsAlwaysNew()
    {
        QTemporaryDir proc;
        QDir(proc.path()).mkdir(u"7"_s);
        ProcfsProcessTable table(proc.path());
        QCOMPARE(table.allProcessIdentifiers(), QList<qint32> { 7 });
        QCOMPARE(table.listings(), quint64(1));
        QDir(proc.path()).mkdir(u"8"_s);
        // The cycle's listing, as the process list of its start found it.
        QCOMPARE(table.listing(ProcfsProcessTable::cycleMilliseconds), QList<qint32> { 7 });
        QCOMPARE(table.listings(), quint64(1));
        // A listing older than the reader allows is made again.
        QList<qint32> ids = table.listing(0);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, (QList<qint32> { 7, 8 }));
        QDir(proc.path()).rmdir(u"7"_s);
        // The process list of a new cycle is always listed now.
        QCOMPARE(table.allProcessIdentifiers(), QList<qint32> { 8 });
        QCOMPARE(table.listings(), quint64(3));
    }
};

QTEST_GUILESS_MAIN(tst_ProcessTableOnProc)
#include "tst_ProcessTableOnProc.moc"
