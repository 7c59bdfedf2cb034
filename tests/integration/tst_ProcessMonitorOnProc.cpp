#include "fakes/FakeClock.h"
#include "integration/support/Rig.h"
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "monitors/ProcessMonitor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// A process table that passes every call on to another and notes the threads the calls came from.
class ThreadNotingTable final : public ProcessTable {
public:
    explicit ThreadNotingTable(ProcessTable& table)
        : m_table(table)
    { }
    QList<qint32> allProcessIdentifiers() override
    {
        note();
        return m_table.allProcessIdentifiers();
    }
    bool isRunning(qint32 pid) override
    {
        note();
        return m_table.isRunning(pid);
    }
    std::optional<QString> executablePath(qint32 pid) override
    {
        note();
        return m_table.executablePath(pid);
    }
    std::optional<QString> processName(qint32 pid) override
    {
        note();
        return m_table.processName(pid);
    }
    QSet<QThread*> threads() const
    {
        const std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    void note()
    {
        const std::lock_guard lock(m_mutex);
        m_threads.insert(QThread::currentThread());
    }
    ProcessTable& m_table;
    mutable std::mutex m_mutex;
    QSet<QThread*> m_threads;
};
} // namespace

// The monitor over the real stand-ins and real processes; only time is driven by the test.
class tst_ProcessMonitorOnProc : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tools;
    QList<QProcess*> m_started;

    QString copyOf(const QString& program, const QString& folder, const QString& name)
    {
        QDir().mkpath(m_tools.path() + u'/' + folder);
        const QString path = m_tools.path() + u'/' + folder + u'/' + name;
        QFile::remove(path);
        if (!QFile::copy(program, path))
            return {};
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }
    QProcess* start(const QString& program, const QStringList& arguments)
    {
        auto* process = new QProcess(this);
        process->start(program, arguments);
        if (!process->waitForStarted())
            return nullptr;
        m_started.append(process);
        return process;
    }
    static void end(QProcess* process)
    {
        process->kill();
        process->waitForFinished();
    }
    static std::optional<DetectedBot> botOf(const ProcessMonitor& monitor, const QString& signatureId)
    {
        for (const auto& bot : monitor.detectedBots()) {
            if (bot.signatureId == signatureId)
                return bot;
        }
        return std::nullopt;
    }

    // What a monitor finds now that lists on this thread with tables of its own.
    static QList<DetectedBot> foundWithTablesOfItsOwn(const Clock& clock)
    {
        LinuxRunningApplications applications;
        ProcfsProcessTable processes;
        ProcessMonitor monitor(applications, processes, clock);
        monitor.scan();
        return monitor.detectedBots();
    }

private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void cleanup()
    {
        for (QProcess* process : std::as_const(m_started)) {
            end(process);
            delete process;
        }
        m_started.clear();
    }

    void aRealOtterIsFoundAndReportedGoneOnce_data()
    {
        QTest::addColumn<int>("sightings");
        QTest::addColumn<double>("grace");
        QTest::newRow("seen once, it is gone 9 s after") << 1 << 9.0;
        QTest::newRow("seen three times, it is gone 15 s after") << 3 << 15.0;
    }
    void aRealOtterIsFoundAndReportedGoneOnce()
    {
        QFETCH(int, sightings);
        QFETCH(double, grace);
        LinuxRunningApplications applications;
        ProcfsProcessTable processes;
        FakeClock clock;
        ProcessMonitor monitor(applications, processes, clock);
        monitor.scan();
        if (botOf(monitor, u"otter"_s))
            QSKIP("another program named otter runs on this machine");
        QList<DetectedBot> detected;
        QList<DetectedBot> disappeared;
        monitor.onBotDetected = [&](const DetectedBot& bot) {
            if (bot.signatureId == u"otter"_s)
                detected.append(bot);
        };
        monitor.onBotDisappeared = [&](const DetectedBot& bot) {
            if (bot.signatureId == u"otter"_s)
                disappeared.append(bot);
        };

        QProcess* otter = start(copyOf(u"/bin/sleep"_s, u"bin"_s, u"otter"_s), { u"600"_s });
        QVERIFY(otter);
        clock.advance(3.0);
        monitor.scan();
        const auto bot = botOf(monitor, u"otter"_s);
        QVERIFY(bot);
        QCOMPARE(bot->processIdentifier, qint32(otter->processId()));
        QCOMPARE(bot->method, DetectionMethod::processName);
        QCOMPARE(bot->confidence, 95);
        QCOMPARE(bot->matchedValue, u"otter"_s);
        QCOMPARE(bot->id, u"otter-"_s + QString::number(otter->processId()));
        for (int i = 1; i < sightings; ++i) {
            clock.advance(3.0);
            monitor.scan();
        }
        QCOMPARE(monitor.seenCounts().value(u"otter"_s), sightings);
        QCOMPARE(detected.size(), 1);

        end(otter);
        for (double after = 3.0; after < grace; after += 3.0) {
            clock.advance(3.0);
            monitor.scan();
            QVERIFY2(botOf(monitor, u"otter"_s), qPrintable(u"dropped %1 s after its last sighting"_s.arg(after)));
            QVERIFY(disappeared.isEmpty());
        }
        clock.advance(3.0);
        monitor.scan();
        QVERIFY(!botOf(monitor, u"otter"_s));
        QCOMPARE(disappeared.size(), 1);
        QCOMPARE(disappeared.first().processIdentifier, bot->processIdentifier);
        clock.advance(3.0);
        monitor.scan();
        QCOMPARE(disappeared.size(), 1);
        QCOMPARE(detected.size(), 1);
    }

    void anOtterWhosePathIsLongerThanAPageIsFoundByItsName()
    {
        // Folders of 200 characters, 24 deep: the executable's path is over 4,800 bytes, more than a link read holds.
        const QByteArray component(200, 'o');
        int folder = ::open(QFile::encodeName(m_tools.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(folder >= 0);
        for (int depth = 0; depth < 24; ++depth) {
            QVERIFY(::mkdirat(folder, component.constData(), 0700) == 0 || errno == EEXIST);
            const int inner = ::openat(folder, component.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = inner;
            QVERIFY(folder >= 0);
        }
        QFile sleep(u"/bin/sleep"_s);
        QVERIFY(sleep.open(QIODevice::ReadOnly));
        const QByteArray program = sleep.readAll();
        const int copy = ::openat(folder, "otter", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
        QVERIFY(copy >= 0);
        QCOMPARE(::write(copy, program.constData(), size_t(program.size())), ssize_t(program.size()));
        ::close(copy);
        const pid_t otter = ::fork();
        if (otter == 0) {
            if (::fchdir(folder) == 0)
                ::execl("./otter", "otter", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(folder);
        QVERIFY(otter > 0);
        const auto reap = qScopeGuard([otter] {
            ::kill(otter, SIGKILL);
            ::waitpid(otter, nullptr, 0);
        });

        ProcfsProcessTable processes;
        QTRY_COMPARE(processes.processName(qint32(otter)), std::optional(u"otter"_s));
        QVERIFY(!processes.executablePath(qint32(otter)));
        LinuxRunningApplications applications(processes);
        FakeClock clock;
        ProcessMonitor monitor(applications, processes, clock);
        monitor.scan();
        const auto bot = botOf(monitor, u"otter"_s);
        QVERIFY(bot);
        QCOMPARE(bot->processIdentifier, qint32(otter));
        QCOMPARE(bot->method, DetectionMethod::processName);
        QCOMPARE(bot->matchedValue, u"otter"_s);
    }

    // The application list and the process list of a scan, and the meeting-window scan after it, read one
    // listing of /proc; what they find is what tables of their own find.
    void oneListingServesBothMonitorsOfACycle()
    {
        QProcess* zoom = start(copyOf(u"/bin/sleep"_s, u"zoom-client"_s, u"zoom"_s), { u"600"_s });
        QProcess* otter = start(copyOf(u"/bin/sleep"_s, u"bin"_s, u"otter"_s), { u"600"_s });
        QVERIFY(zoom && otter);
        ProcfsProcessTable processes;
        LinuxRunningApplications applications(processes);
        FakeClock clock;
        ProcessMonitor monitor(applications, processes, clock);
        monitor.scan();
        QCOMPARE(processes.listings(), quint64(1));
        const QList<RunningApplication> meetingScan = applications.runningApplications();
        QCOMPARE(processes.listings(), quint64(1));

        QCOMPARE(monitor.detectedBots(), foundWithTablesOfItsOwn(clock));
        QVERIFY(botOf(monitor, u"otter"_s));
        const auto isZoom = [zoom](const RunningApplication& application) {
            return application.processIdentifier == qint32(zoom->processId());
        };
        const auto found = std::find_if(meetingScan.cbegin(), meetingScan.cend(), isZoom);
        QVERIFY(found != meetingScan.cend());
        QCOMPARE(found->bundleIdentifier, std::optional(u"us.zoom.xos"_s));
        const QList<RunningApplication> own = LinuxRunningApplications().runningApplications();
        QVERIFY(std::any_of(own.cbegin(), own.cend(), isZoom));

        // A program that ended since the cycle's listing is not reported by the meeting scan.
        end(zoom);
        const QList<RunningApplication> afterEnd = applications.runningApplications();
        QVERIFY(std::none_of(afterEnd.cbegin(), afterEnd.cend(), isZoom));
        QCOMPARE(processes.listings(), quint64(1));
    }

    // Where the applications list on a thread of their own, the monitor lists and matches the processes there: it
    // finds what a monitor on the caller's thread finds, announces on the caller's thread, and a scan asked for
    // while one is under way follows it.
    void aMonitorWhoseApplicationsListApartFindsTheSame()
    {
        QProcess* otter = start(copyOf(u"/bin/sleep"_s, u"bin"_s, u"otter"_s), { u"600"_s });
        QVERIFY(otter);
        ProcfsProcessTable processes;
        LinuxRunningApplications applications(processes);
        applications.readOnOwnThread();
        QVERIFY(applications.readerContext());
        QThread* lister = applications.readerContext()->thread();
        QVERIFY(lister != QThread::currentThread());
        QCOMPARE(lister->objectName(), u"process reader"_s);
        ThreadNotingTable noted(processes);
        FakeClock clock;
        ProcessMonitor monitor(applications, noted, clock);
        QList<QThread*> announcedOn;
        monitor.onBotDetected = [&announcedOn](const DetectedBot&) { announcedOn.append(QThread::currentThread()); };
        QSignalSpy scans(&monitor, &ProcessMonitor::lastScanDateChanged);
        monitor.scan();
        QVERIFY(monitor.isScanning());
        QVERIFY(scans.isEmpty());
        monitor.scan();
        QTRY_VERIFY(scans.size() >= 2);
        QVERIFY(!monitor.isScanning());
        QCOMPARE(noted.threads(), QSet<QThread*> { lister });

        QCOMPARE(monitor.detectedBots(), foundWithTablesOfItsOwn(clock));
        QVERIFY(botOf(monitor, u"otter"_s));
        QVERIFY(!announcedOn.isEmpty());
        QVERIFY(std::all_of(announcedOn.cbegin(), announcedOn.cend(),
            [](QThread* thread) { return thread == QThread::currentThread(); }));

        // A monitor that ends during its listing waits for it; what was found goes with it.
        {
            ProcessMonitor gone(applications, noted, clock);
            gone.scan();
            QVERIFY(gone.isScanning());
        }
        QCoreApplication::processEvents();
        clock.advance(3.0);
        scans.clear();
        monitor.scan();
        QVERIFY(scans.wait());
        QVERIFY(botOf(monitor, u"otter"_s));
    }

    void theExcludedRevIsNeverReported()
    {
        LinuxRunningApplications applications;
        ProcfsProcessTable processes;
        FakeClock clock;
        ProcessMonitor monitor(applications, processes, clock);
        QList<qint32> reported;
        monitor.onBotDetected = [&](const DetectedBot& bot) { reported.append(bot.processIdentifier); };
        QProcess* rev = start(u"/usr/bin/rev"_s, {}); // waits for input
        QVERIFY(rev);
        const qint32 pid = qint32(rev->processId());
        QCOMPARE(processes.executablePath(pid), std::optional(u"/usr/bin/rev"_s));
        for (int i = 0; i < 3; ++i) {
            monitor.scan();
            clock.advance(3.0);
        }
        QVERIFY(!reported.contains(pid));
        for (const auto& bot : monitor.detectedBots())
            QVERIFY(bot.processIdentifier != pid);

        // Only that exact path is excluded: the same program elsewhere is taken by its name.
        QProcess* copy = start(copyOf(u"/usr/bin/rev"_s, u"elsewhere"_s, u"rev"_s), {});
        QVERIFY(copy);
        monitor.scan();
        QVERIFY(reported.contains(qint32(copy->processId())));
    }

    void oddRealPathsAreReportedByTheirFileName_data()
    {
        QTest::addColumn<QByteArray>("folder"); // file-name bytes, not necessarily UTF-8
        QTest::addColumn<bool>("deleteIt");
        QTest::newRow("an executable deleted while it runs") << "gone"_ba << true;
        QTest::newRow("a folder name with a newline") << "new\nline"_ba << false;
        QTest::newRow("a folder name that is not UTF-8") << "bad\xff\xfe"_ba << false;
    }
    void oddRealPathsAreReportedByTheirFileName()
    {
        QFETCH(QByteArray, folder);
        QFETCH(bool, deleteIt);
        LinuxRunningApplications applications;
        ProcfsProcessTable processes;
        FakeClock clock;
        ProcessMonitor monitor(applications, processes, clock);
        const QString copy = copyOf(u"/bin/sleep"_s, u"staging"_s, u"granola"_s);
        const QByteArray folderPath = QFile::encodeName(m_tools.path()) + '/' + folder;
        const QByteArray path = folderPath + "/granola";
        QVERIFY(::mkdir(folderPath.constData(), 0700) == 0 || errno == EEXIST);
        QVERIFY(::rename(QFile::encodeName(copy).constData(), path.constData()) == 0);
        // Started through its raw bytes, as QProcess would re-encode a file name that is not UTF-8.
        const pid_t pid = ::fork();
        if (pid == 0) {
            char* const arguments[] = { const_cast<char*>(path.constData()), const_cast<char*>("600"), nullptr };
            ::execv(path.constData(), arguments);
            ::_exit(127);
        }
        QVERIFY(pid > 0);
        const auto reap = qScopeGuard([&] {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            ::unlink(path.constData());
            ::rmdir(folderPath.constData()); // Qt cannot name it to remove it
        });
        QTRY_VERIFY(processes.executablePath(qint32(pid)).value_or(QString()).endsWith(u"/granola"_s));
        if (deleteIt)
            QVERIFY(::unlink(path.constData()) == 0);
        monitor.scan();
        const auto bot = botOf(monitor, u"granola"_s);
        QVERIFY(bot);
        QCOMPARE(bot->processIdentifier, qint32(pid));
        QCOMPARE(bot->matchedValue, u"granola"_s);
    }
};

QTEST_GUILESS_MAIN(tst_ProcessMonitorOnProc)
#include "tst_ProcessMonitorOnProc.moc"
