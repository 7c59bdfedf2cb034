#include "app/AppDesktopDriver.h"
#include "app/AppReadings.h"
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
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/resource.h>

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

// A later copy with the first one's folders: true when it ended at once, having handed over to the first (which
// says so in its log when it can write one).
bool laterCopyHandsOver(VeyraAppRun& app, bool firstLogs = true)
{
    VeyraAppRun later;
    later.environment() = app.environment();
    if (!later.start() || !later.waitForExit(10000) || later.process().exitCode() != 0) {
        qWarning("the later copy ran on: %s", qPrintable(later.output()));
        return false;
    }
    return !firstLogs
        || QTest::qWaitFor(
            [&] { return FileContents::read(app.logPath()).contains("A second copy was started; coming forward"); },
            10000);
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
        std::optional<QList<ObjectionRecord>> stored;
        QTRY_VERIFY_WITH_TIMEOUT((stored = storedObjections(app)).has_value() && stored->size() == 1, 10000);

        QVERIFY2(laterCopyHandsOver(app), "the later copy did not hand over to the first");
        QVERIFY(app.isRunning());
        QVERIFY(!app.output().contains(u"Could not take the single-copy lock"_s));
        QVERIFY(app.stop());
        QTRY_VERIFY_WITH_TIMEOUT((stored = storedObjections(app)).has_value() && stored->size() == 1, 5000);
        QCOMPARE(stored->first().botName, u"Otter.ai"_s);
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
