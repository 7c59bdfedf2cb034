#include "app/AppReadings.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/HangingMount.h"
#include "integration/support/LoopbackPageServer.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <csignal>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using AppReadings::startMonitoring;

namespace {
// The names of the process's threads, as the kernel shows them.
QStringList threadNames(qint64 pid)
{
    QStringList names;
    const QString tasks = u"/proc/%1/task"_s.arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + u"/comm"_s);
        if (comm.open(QIODevice::ReadOnly))
            names.append(QString::fromUtf8(comm.readAll().trimmed()));
    }
    return names;
}

// The sockets the process holds, by inode.
QSet<QString> socketsOf(qint64 pid)
{
    QSet<QString> inodes;
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] {};
        const ssize_t size = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof(target) - 1);
        const QByteArray link(target, size > 0 ? size : 0);
        if (link.startsWith("socket:[") && link.endsWith(']'))
            inodes.insert(QString::fromLatin1(link.mid(8, link.size() - 9)));
    }
    return inodes;
}

// The process holds a connection to the socket an accessibility bridge serves (at-spi2's "…/at-spi2-…/socket" or
// "at-spi2-socket-<pid>"), beside the accessibility bus: the kernel's list of connected local sockets pairs the
// bridge's end, named by the socket's path, with the reader's.
bool holdsBridgeConnection(qint64 pid)
{
    QProcess ss;
    ss.start(u"ss"_s, { u"-x"_s, u"-n"_s, u"state"_s, u"established"_s });
    if (!ss.waitForFinished(10000))
        return false;
    const QSet<QString> own = socketsOf(pid);
    for (const QString& line : QString::fromUtf8(ss.readAllStandardOutput()).split(u'\n')) {
        // Netid Recv-Q Send-Q Local-Address Port Peer-Address Port
        const QStringList fields = line.simplified().split(u' ');
        if (fields.size() >= 7 && fields.at(3).contains(u"/at-spi2-"_s) && own.contains(fields.at(6)))
            return true;
    }
    return false;
}

qsizetype loggedCount(const VeyraAppRun& app, const QString& text)
{
    QFile log(app.logPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return QString::fromUtf8(log.readAll()).count(text);
}

// The bodies of the notifications of Veyra's with this summary the rig's notification server was asked to show in
// the whole session of the rig, oldest first.
QStringList notifiedBodies(const QString& summary)
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, u"Calls"_s));
    QStringList bodies;
    for (const QJsonValue& call : QJsonDocument::fromJson(calls.value().toUtf8()).array()) {
        const QJsonObject object = call.toObject();
        if (object.value(u"method"_s) == u"Notify"_s && object.value(u"app_name"_s) == u"Veyra"_s
            && object.value(u"summary"_s) == summary)
            bodies.append(object.value(u"body"_s).toString());
    }
    return bodies;
}

// Sends one command to a commanded fixture window; true once it answered "ok".
bool command(QProcess& window, const QString& line)
{
    window.write(line.toUtf8() + '\n');
    if (!QTest::qWaitFor([&window] { return window.canReadLine(); }, 10000))
        return false;
    return window.readLine().trimmed() == "ok";
}

// A fixture window of this build, to be started under a meeting client's name.
QString fixture(const char* name)
{
    return QStringLiteral(VEYRA_TEST_APPS_DIR "/") + QString::fromUtf8(name);
}

// A meeting client started; true once it is on the accessibility bus.
bool startClient(NamedProcess& client, const QStringList& arguments)
{
    return client.start(arguments) && AccessibilityRig::waitForRegistration(client.pid());
}

} // namespace

// The running program reads meeting windows on a thread of its own, and a meeting client that stops answering
// is logged once rather than at every scan.
class tst_AppAccessibilityReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void aFrozenMeetingClientIsReadOffTheMainThreadAndLoggedOnce()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();

        NamedProcess zoom(app, u"zoom"_s, fixture("app_meeting_window"));
        QVERIFY(startClient(zoom, { u"--elements"_s, u"300"_s, u"--participant"_s, u"Fathom Notetaker"_s }));
        QVERIFY2(startMonitoring(app), "participant monitoring did not start");
        // The windows are read, and /proc is listed, each on a thread of its own.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList names = threadNames(app.pid());
                         return names.contains(u"accessibility r"_s) && names.contains(u"process reader"_s);
                     },
                     10000),
            qPrintable(threadNames(app.pid()).join(u", "_s)));

        // Frozen, the client lets every call run into its timeout, scan after scan.
        QTest::qWait(6000); // a scan reads it while it answers
        QCOMPARE(loggedCount(app, u"did not answer in time"_s), 0);
        ::kill(pid_t(zoom.pid()), SIGSTOP);
        QVERIFY2(QTest::qWaitFor([&] { return loggedCount(app, u"did not answer in time"_s) > 0; }, 20000),
            "the frozen client was never logged");
        QTest::qWait(11000); // two more scans
        QCOMPARE(loggedCount(app, u"did not answer in time"_s), 1);
        // Quitting does not wait for a read of the frozen client that may be under way.
        QVERIFY2(app.stop(1000), "SIGTERM did not end the program within 1 s");
    }

    // A meeting client that says it is Chromium offers a connection of its own at a path whose lookup never
    // returns: the reader goes on reading the other windows, and the program still quits at once when asked.
    void anOfferedSocketWhoseLookupHangsHoldsNothingUp()
    {
        HangingMount mount;
        if (!mount.isValid())
            QSKIP(qPrintable(u"no path whose lookup hangs can be made here: "_s + mount.error()));
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        NamedProcess zoom(app, u"zoom"_s, fixture("app_atspi_peer"));
        NamedProcess teams(app, u"teams"_s, fixture("app_meeting_window"));
        QVERIFY(startClient(zoom, { u"--offer"_s, u"unix:path="_s + mount.path(u"socket"_s) }));
        QVERIFY2(startMonitoring(app), "participant monitoring did not start");
        QVERIFY2(QTest::qWaitFor([&] { return mount.waitingLookups() > 0; }, 20000),
            "the program never looked the offered socket up");

        // A Teams window with a bot opens while the lookup hangs.
        const QString summary = u"AI Recorder Found in Teams"_s;
        const qsizetype before = notifiedBodies(summary).size(); // earlier runs in this rig count too
        QVERIFY(startClient(teams,
            { u"--meeting-title"_s, u"Microsoft Teams meeting"_s, u"--elements"_s, u"300"_s, u"--participant"_s,
                u"Fathom Notetaker"_s }));
        QElapsedTimer waited;
        waited.start();
        // Scans run every 5 s: two of them, and 2 s more for a loaded machine.
        QVERIFY2(QTest::qWaitFor([&] { return notifiedBodies(summary).size() > before; }, 12000),
            "the bot in the other window was not announced");
        qInfo("the other window's bot was announced %lld ms after the window opened", qint64(waited.elapsed()));
        QVERIFY(mount.waitingLookups() > 0); // still hanging

        waited.restart();
        QVERIFY2(app.stop(1000), "SIGTERM did not end the program within 1 s");
        qInfo("the program ended %lld ms after SIGTERM", qint64(waited.elapsed()));
    }

    // The running program keeps what it read of a meeting window between scans; a bot that joins the window
    // after that, one renamed into a bot and one added at the end are each announced by the scans that follow.
    void botsJoiningAWindowReadBeforeAreAnnounced()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        NamedProcess zoom(app, u"zoom"_s, fixture("app_changing_meeting")); // the commanded fixture window
        QVERIFY(startClient(zoom, { u"--kind"_s, u"widgets"_s, u"--rows"_s, u"40"_s }));
        QVERIFY2(startMonitoring(app), "participant monitoring did not start");
        QTest::qWait(7000); // two scans read the window with no bot in it
        const QString summary = u"AI Recorder Found in Zoom"_s;
        const qsizetype before = notifiedBodies(summary).size(); // earlier runs in this rig count too

        const QStringList joins { u"add Otter.ai Notetaker|20"_s, u"rename Participant 7|Fathom Notetaker"_s,
            u"add Fireflies.ai Notetaker"_s };
        for (qsizetype index = 0; index < joins.size(); ++index) {
            QVERIFY(command(zoom.process(), joins.at(index)));
            QVERIFY2(QTest::qWaitFor([&] { return notifiedBodies(summary).size() > before + index; }, 15000),
                qPrintable(
                    u"no notice after \""_s + joins.at(index) + u"\": "_s + notifiedBodies(summary).join(u" | "_s)));
        }
        const QStringList bodies = notifiedBodies(summary).mid(before);
        QCOMPARE(bodies.size(), 3);
        QVERIFY2(bodies.at(0).contains(u"Otter"_s), qPrintable(bodies.at(0)));
        QVERIFY2(bodies.at(1).contains(u"Fathom"_s), qPrintable(bodies.at(1)));
        QVERIFY2(bodies.at(2).contains(u"Fireflies"_s), qPrintable(bodies.at(2)));
        QVERIFY(app.stop());
    }

    void botsOnABrowserMeetingPageAreAnnounced_data()
    {
        QTest::addColumn<bool>("pageFirst");
        QTest::newRow("page open before the program starts") << true;
        QTest::newRow("page opened while the program runs") << false;
    }

    // A Google Meet page in Chromium holds a bot: the program's reader registers for the browser's change events
    // (or the browser, started later, learns of them) and fills the window once the browser surely knows of
    // them, and the bot is announced by one of the first scans; a bot that joins the page after that is
    // announced by a later scan.
    void botsOnABrowserMeetingPageAreAnnounced()
    {
        QFETCH(bool, pageFirst);
        LoopbackPageServer server; // served on loopback under the meeting's real host
        QVERIFY(server.startWithFile(u"meet.google.com"_s, u"/abc-defg-hij?rows=20"_s,
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-commands.html")));
        const QString summary = u"AI Recorder Found in Google Meet"_s;
        const qsizetype before = notifiedBodies(summary).size(); // earlier runs in this rig count too
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        std::unique_ptr<AccessibilityRig::TestProgram> chromium;
        // The page has loaded once it applied a command; nothing in this process reads the accessibility bus, so
        // the browser learns of change events only from the program.
        const auto openPage = [&] {
            chromium = server.startChromium();
            return chromium && server.sendCommand(u"add Otter.ai Notetaker|3"_s, 60000);
        };
        if (pageFirst)
            QVERIFY2(openPage(), "the meeting page never loaded");
        QVERIFY2(startMonitoring(app), "participant monitoring did not start");
        if (!pageFirst)
            QVERIFY2(openPage(), "the meeting page never loaded");
        QElapsedTimer waited;
        waited.start();
        // Scans run every 5 s. The first scan after the page holds the bot starts the window's fill, which waits
        // until the browser surely knows of the program's change events (some 3 s), and the scan after it finds
        // the bot: two intervals at most, and 20 s leaves two more for a loaded machine.
        QVERIFY2(QTest::qWaitFor([&] { return notifiedBodies(summary).size() > before; }, 20000),
            "the bot on the page was not announced");
        qInfo("first notification %lld ms after the program and the page with the bot were both there",
            qint64(waited.elapsed()));

        QVERIFY(server.sendCommand(u"add Fireflies.ai Notetaker|10"_s));
        waited.restart();
        // Announced by the browser's change events: read at the next scan, within three intervals.
        QVERIFY2(QTest::qWaitFor([&] { return notifiedBodies(summary).size() > before + 1; }, 15000),
            qPrintable(u"the bot that joined was not announced: "_s + notifiedBodies(summary).join(u" | "_s)));
        qInfo("second notification %lld ms after the bot joined", qint64(waited.elapsed()));

        const QStringList bodies = notifiedBodies(summary).mid(before);
        QCOMPARE(bodies.size(), 2);
        QVERIFY2(bodies.at(0).contains(u"Otter.ai Notetaker"_s), qPrintable(bodies.at(0)));
        QVERIFY2(bodies.at(1).contains(u"Fireflies.ai Notetaker"_s), qPrintable(bodies.at(1)));
        // The browser is read over the connection of its own it offers, not only through the bus daemon.
        QVERIFY(holdsBridgeConnection(app.pid()));
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppAccessibilityReader)
#include "tst_AppAccessibilityReader.moc"
