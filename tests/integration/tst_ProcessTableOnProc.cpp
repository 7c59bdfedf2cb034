#include "integration/support/Rig.h"
#include "platform/linux/ProcfsProcessTable.h"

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
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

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

    void aLongLivedProcessIsReadOnceWhileItsEntryStaysTheSame()
    {
        QProcess sleeper;
        sleeper.start(u"/bin/sleep"_s, { u"600"_s });
        QVERIFY(sleeper.waitForStarted());
        const qint32 pid = qint32(sleeper.processId());
        ProcfsProcessTable table;
        QString first;
        const quint64 before = table.linkReads();
        for (int listing = 0; listing < 12; ++listing) {
            QVERIFY(table.allProcessIdentifiers().contains(pid));
            const QString path = table.executablePath(pid).value_or(QString());
            QVERIFY(path.endsWith(u"/sleep"_s));
            QCOMPARE(table.ownerOf(pid), std::optional(::geteuid()));
            QCOMPARE(table.processName(pid), std::optional(u"sleep"_s));
        }
        // Read at its first and second listing, and at most once more in turn.
        QVERIFY2(table.linkReads() - before <= 3, qPrintable(QString::number(table.linkReads() - before)));
        sleeper.kill();
        sleeper.waitForFinished();
    }

    // A process that replaces its program right after its start is read again at its next listing; one that
    // replaces it later, within a round of listings (each reads a share of the processes again, also when the
    // folder was not read because no task came or went).
    void aReplacedProgramIsReadAgain_data()
    {
        QTest::addColumn<int>("listingsBefore");
        QTest::addColumn<int>("listingsToFind");
        QTest::newRow("right after the start") << 1 << 1;
        QTest::newRow("later") << 3 << int(ProcfsProcessTable::recheckShare);
    }
    void aReplacedProgramIsReadAgain()
    {
        QFETCH(int, listingsBefore);
        QFETCH(int, listingsToFind);
        QProcess shell;
        shell.start(u"/bin/sh"_s, { u"-c"_s, u"read line; exec /bin/sleep 600"_s });
        QVERIFY(shell.waitForStarted());
        const qint32 pid = qint32(shell.processId());
        ProcfsProcessTable table;
        for (int listing = 0; listing < listingsBefore; ++listing) {
            table.allProcessIdentifiers();
            QVERIFY(!table.executablePath(pid).value_or(QString()).endsWith(u"/sleep"_s));
        }
        shell.write("go\n");
        QTRY_VERIFY(ProcfsProcessTable().executablePath(pid).value_or(QString()).endsWith(u"/sleep"_s));
        bool found = false;
        for (int listing = 0; listing < listingsToFind && !found; ++listing) {
            table.allProcessIdentifiers();
            found = table.executablePath(pid).value_or(QString()).endsWith(u"/sleep"_s);
        }
        QVERIFY(found);
        QCOMPARE(table.processName(pid), std::optional(u"sleep"_s));
        shell.kill();
        shell.waitForFinished();
    }

    // A listing made without reading the folder must still be the folder's: each process started between two listings
    // shows in the second, also when another was reaped meanwhile (as many tasks as before); one reaped leaves it, or,
    // when the listing was kept because no process came into this namespace, is no longer running.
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
            QVERIFY(!listed.contains(qint32(next)));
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
