#include "app/AppDesktopDriver.h"
#include "app/AppReadings.h"
#include "app/SingleInstance.h"
#include "integration/support/FileContents.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "model/ObjectionRecord.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace AppReadings;

namespace {
// Fills a small file system until no byte more fits.
void fill(const QString& folder)
{
    QFile filler(folder + u"/filler"_s);
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) { }
}

// The store of the program with these folders holds exactly one objection, to the note-taker, within the time.
bool holdsTheOneObjection(const VeyraAppRun& app, int timeoutMs)
{
    std::optional<QList<ObjectionRecord>> stored;
    return QTest::qWaitFor(
        [&] {
            return (stored = storedObjections(app)).has_value() && stored->size() == 1
                && stored->first().botName == u"Otter.ai";
        },
        timeoutMs);
}

// A later copy with the first one's folders: true when it ended at once, having handed over to the first (which
// says so in its log when it can write one).
bool laterCopyHandsOver(VeyraAppRun& app, bool firstLogs = true)
{
    const auto handOvers
        = [&] { return FileContents::read(app.logPath()).count("A second copy was started; coming forward"); };
    const qsizetype before = handOvers();
    VeyraAppRun later;
    later.environment() = app.environment();
    if (!later.start() || !later.waitForExit(10000) || later.process().exitCode() != 0) {
        qWarning("the later copy ran on: %s", qPrintable(later.output()));
        return false;
    }
    return !firstLogs || QTest::qWaitFor([&] { return handOvers() > before; }, 10000);
}
} // namespace

// One copy per user, also where its lock file cannot be written or something sits where its socket goes, and what a
// copy killed while it saved left behind is cleared by the next start.
class tst_AppSingleCopyLock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    // A full runtime folder: the lock file takes no byte, so the first copy holds it, a later one hands over, and
    // the objection the first stored stays stored.
    void aFullRuntimeFolderStillKeepsOneCopyAndEveryObjection()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        if (::mount("tmpfs", QFile::encodeName(app.runtimeDir()).constData(), "tmpfs", 0, "size=64k,mode=0700") != 0)
            QSKIP("cannot mount a small tmpfs here (needs the rig's own mount namespace as root)");
        const Unmount unmount(app.runtimeDir());
        fill(app.runtimeDir());
        NamedProcess otter(app);
        QVERIFY(otter.start());

        const uint before = newestObjectNotification();
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        uint notification = 0;
        QTRY_VERIFY_WITH_TIMEOUT((notification = newestObjectNotification()) != before, 15000);
        chooseObjectNow(notification);
        QVERIFY(holdsTheOneObjection(app, 10000));

        QVERIFY2(laterCopyHandsOver(app), "the later copy did not hand over to the first");
        QVERIFY(app.isRunning());
        QVERIFY(!app.output().contains(u"Could not take the single-copy lock"_s));
        QVERIFY(app.stop());
        QVERIFY(holdsTheOneObjection(app, 5000));
    }

    // A first copy under a file size limit (`ulimit -f 0`, SIGXFSZ ignored) still holds the lock: a later copy
    // without the limit hands over to it instead of running beside it.
    void aFileSizeLimitStillKeepsOneCopy()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        app.process().setChildProcessModifier([] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit none { 0, RLIM_INFINITY };
            ::setrlimit(RLIMIT_FSIZE, &none);
        });
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        // The first copy writes no log under the limit: the later one ending at once, quietly, is the hand-over.
        QVERIFY2(laterCopyHandsOver(app, false), "the later copy did not hand over to the first");
        QVERIFY(app.isRunning());
        QVERIFY(!app.output().contains(u"Could not take the single-copy lock"_s));
        QVERIFY(app.stop());
    }

    // Where the lock file cannot be opened at all, two copies started at the same instant still leave one running:
    // the socket name the kernel holds for it keeps the other out, and carries the hand-over where no socket file
    // can be made either. The objection the running copy stored stays stored.
    void twoCopiesAtOnceWithoutALockFileLeaveOneRunningAndEveryObjection_data()
    {
        QTest::addColumn<bool>("noInodeLeft");
        QTest::newRow("a folder where the lock file goes") << false;
        QTest::newRow("a runtime folder with no file left to make") << true;
    }
    void twoCopiesAtOnceWithoutALockFileLeaveOneRunningAndEveryObjection()
    {
        QFETCH(bool, noInodeLeft);
        VeyraAppRun first;
        QVERIFY(first.isValid());
        first.writeOnboardingDone();
        std::optional<Unmount> unmount;
        if (noInodeLeft) {
            if (::mount("tmpfs", QFile::encodeName(first.runtimeDir()).constData(), "tmpfs", 0,
                    "size=64k,nr_inodes=8,mode=0700")
                != 0)
                QSKIP("cannot mount a small tmpfs here (needs the rig's own mount namespace as root)");
            unmount.emplace(first.runtimeDir());
            for (int i = 0; QFile(first.runtimeDir() + u"/taken-"_s + QString::number(i)).open(QIODevice::WriteOnly);)
                ++i;
        } else {
            QVERIFY(QDir().mkpath(first.runtimeDir() + u"/com.orvane.VeyraApp.lock/inside"_s));
        }
        NamedProcess otter(first);
        QVERIFY(otter.start());

        const uint before = newestObjectNotification();
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY(desktop.watcher().start());
        // The second copy right after the first, with nothing (not even a focus listener) started in between.
        QVERIFY(first.start());
        QProcess second;
        second.setProcessEnvironment(first.environment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(VeyraAppRun::binary());
        QVERIFY(second.waitForStarted(5000));
        const auto endSecond = qScopeGuard([&] {
            second.kill();
            second.waitForFinished(3000);
        });
        const auto secondRuns = [&] { return second.state() != QProcess::NotRunning; };
        QTRY_VERIFY_WITH_TIMEOUT(first.isRunning() != secondRuns(), 15000);
        const bool firstRuns = first.isRunning();
        const auto running = [&] { return firstRuns ? first.isRunning() : secondRuns(); };
        const auto output = [&] { return firstRuns ? first.output() : QString::fromUtf8(second.readAll()); };
        QCOMPARE(firstRuns ? second.exitCode() : first.process().exitCode(), 0);
        QVERIFY(QTest::qWaitFor(
            [&] { return FileContents::read(first.logPath()).contains("A second copy was started; coming forward"); },
            10000));
        QVERIFY(!desktop.watcher().waitForItem(10000).isEmpty());
        const QString said = output();
        QVERIFY2(said.contains(u"the kernel's socket name keeps this the only copy"_s), qPrintable(said));
        QVERIFY(!FileContents::read(first.logPath()).contains("cannot make sure"));

        QVERIFY(otter.isRunning());
        uint notification = 0;
        QTRY_VERIFY_WITH_TIMEOUT((notification = newestObjectNotification()) != before, 15000);
        chooseObjectNow(notification);
        QVERIFY(holdsTheOneObjection(first, 10000));

        QVERIFY2(laterCopyHandsOver(first), "the later copy did not hand over to the running one");
        QVERIFY(running());
        if (firstRuns) {
            QVERIFY(first.stop());
        } else {
            second.terminate();
            QVERIFY(second.waitForFinished(5000));
            QCOMPARE(second.exitCode(), 0);
        }
        QVERIFY(holdsTheOneObjection(first, 5000));
    }

    // Neither the lock file nor the kernel's socket name to be had (something that takes no connection holds the
    // name): the copy runs, says that it cannot make sure it is the only one, and saves nothing over a store that
    // another copy saved meanwhile.
    void aCopyThatCannotMakeSureItIsAloneSavesNothingOverAnotherCopysStore()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        QVERIFY(QDir().mkpath(app.runtimeDir() + u"/com.orvane.VeyraApp.lock/inside"_s));
        const QByteArray name = SingleInstance::kernelName(app.runtimeDir());
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(squatter >= 0);
        const auto endSquatter = qScopeGuard([&] { ::close(squatter); });
        QVERIFY(::bind(squatter, reinterpret_cast<const sockaddr*>(&address),
                    socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size())))
            == 0);

        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        QVERIFY2(app.output().contains(u"this copy cannot make sure that no other runs"_s), qPrintable(app.output()));
        QTRY_VERIFY_WITH_TIMEOUT(
            FileContents::read(app.logPath()).contains("This copy cannot make sure that it is the only one running"),
            10000);

        // Another copy saves the store, as its saves do: a new file in its place.
        const QByteArray othersStore = "{\n\"savedByAnotherCopy\": {\"type\":\"bool\",\"value\":true}\n}\n";
        QSaveFile save(app.defaultsPath());
        QVERIFY(save.open(QIODevice::WriteOnly));
        save.write(othersStore);
        QVERIFY(save.commit());
        // A note-taker starts: this copy finds it, and keeps its finding to itself.
        NamedProcess otter(app);
        QVERIFY(otter.start());
        QTRY_VERIFY_WITH_TIMEOUT(
            FileContents::read(app.logPath()).contains("was saved by another copy of Veyra"), 15000);
        QCOMPARE(FileContents::read(app.defaultsPath()), othersStore);
        QVERIFY(app.stop());
        QCOMPARE(FileContents::read(app.defaultsPath()), othersStore);
    }

    // Something left where the socket goes (a folder, here one that holds a file) is moved aside by the copy that
    // holds the lock, so that later copies reach it.
    void aFolderWhereTheSocketGoesIsMovedAside()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        const QString socketPath = app.runtimeDir() + u"/com.orvane.VeyraApp.socket"_s;
        QVERIFY(QDir().mkpath(socketPath));
        QFile inside(socketPath + u"/something"_s);
        QVERIFY(inside.open(QIODevice::WriteOnly));
        inside.close();
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        QVERIFY2(laterCopyHandsOver(app), "the later copy did not reach the first");
        const QStringList aside = QDir(app.runtimeDir()).entryList({ u"com.orvane.VeyraApp.socket.moved-*"_s });
        QCOMPARE(aside.size(), 1);
        QVERIFY(QFile::exists(app.runtimeDir() + u'/' + aside.first() + u"/something"_s));
        QVERIFY(app.stop());
    }

    // A copy killed while it saved leaves its temporary file beside the settings: the next start removes this user's
    // files of that name and nothing else.
    void temporariesOfSavesCutShortAreRemovedAtStart()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        const QString folder = app.configDir() + u"/Veyra"_s;
        const QStringList left { u"defaults.json.tmp-a1B2c3"_s, u"defaults.json.tmp-ZZZZZZ"_s,
            u"calendar-access.json.tmp-9x8y7z"_s };
        const QStringList kept { u"defaults.json.tmp-short"_s, u"defaults.json.tmp-toolong1"_s,
            u"other.json.tmp-a1B2c3"_s, u"defaults.json.damaged-20260101T000000000Z"_s };
        for (const QString& name : left + kept) {
            QFile file(folder + u'/' + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1024, 'x'));
        }
        // Named like a temporary, but a link: not a file a save of ours made.
        QVERIFY(QFile::link(folder + u"/defaults.json"_s, folder + u"/defaults.json.tmp-link00"_s));

        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app, 15000), qPrintable(desktop.failure()));
        for (const QString& name : left)
            QVERIFY2(!QFile::exists(folder + u'/' + name), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(folder + u'/' + name), qPrintable(name));
        QVERIFY(QFileInfo(folder + u"/defaults.json.tmp-link00"_s).isSymLink());
        QVERIFY(FileContents::read(app.logPath()).contains("Removed 2 temporary files of"));
        QVERIFY(app.stop());
    }
};

QTEST_MAIN(tst_AppSingleCopyLock)
#include "tst_AppSingleCopyLock.moc"
