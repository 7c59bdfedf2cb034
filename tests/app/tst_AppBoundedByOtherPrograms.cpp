#include "integration/support/NamedProcess.h"
#include "integration/support/NotificationServerRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "support/MainThreadPinger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
qsizetype logLines(const VeyraAppRun& app)
{
    QFile log(app.logPath());
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    return log.readAll().count('\n');
}

QString logText(const VeyraAppRun& app)
{
    QFile log(app.logPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The program started, with a connection on the session bus; its unique name there.
QString startToIdle(VeyraAppRun& app)
{
    app.writeOnboardingDone();
    if (!app.start())
        return {};
    QString name;
    if (!QTest::qWaitFor([&] { return !(name = app.sessionBusName()).isEmpty(); }, 10000))
        return {};
    QTest::qWait(3000); // its start-up done
    return name;
}
} // namespace

// The running program stays responsive, and its log readable, whatever another program on the bus sends it.
class tst_AppBoundedByOtherPrograms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
    }

    // A program that is not the tray sends the menu groups of 20,000 clicks: each is refused at once, the main
    // thread answers pings meanwhile as at rest, and the log says so in a line or two, not one per click.
    void hugeMenuEventGroupsFromAnotherProgramAreRefusedAtOnce()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        const QString program = startToIdle(app);
        QVERIFY2(!program.isEmpty(), "the program has no connection on the session bus");
        QDBusConnection stranger = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"stranger"_s);
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(u"stranger"_s); });
        QList<DBusMenuEvent> clicks;
        for (int i = 0; i < 20000; ++i)
            clicks.append({ 1, u"clicked"_s, QDBusVariant(0), uint(i) });
        const qsizetype linesBefore = logLines(app);
        MainThreadPinger pinger(program, QString::fromLatin1(StatusNotifierItem::itemPath),
            u"org.kde.StatusNotifierItem"_s, u"Status"_s, 20);
        QTest::qWait(1000);
        const std::vector<double> atRest = pinger.take();
        // Each group to the menu, and the same to a method the program does not have, which its bus thread refuses
        // without the main thread: what the group's 640 KB cost on their way (the bus daemon, the bus thread) is
        // the floor of what a ping meets meanwhile.
        double longestCall = 0;
        double longestPing = 0;
        double longestFloorPing = 0;
        QStringList answers;
        for (int group = 0; group < 12; ++group) {
            const bool toMenu = group % 2 == 0;
            QDBusMessage call
                = QDBusMessage::createMethodCall(program, QString::fromLatin1(StatusNotifierItem::menuPath),
                    u"com.canonical.dbusmenu"_s, toMenu ? u"EventGroup"_s : u"NoSuchMethod"_s);
            call << QVariant::fromValue(clicks);
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = stranger.call(call, QDBus::Block, 20000);
            if (toMenu) {
                longestCall = std::max(longestCall, double(timer.nsecsElapsed()) / 1e6);
                answers.append(reply.errorName());
            }
            QTest::qWait(100);
            const std::vector<double> pings = pinger.take();
            double& longest = toMenu ? longestPing : longestFloorPing;
            for (const double ping : pings)
                longest = std::max(longest, ping);
        }
        qInfo("six groups of 20,000 clicks: the longest call took %.1f ms; pings at rest max %.2f ms, during the "
              "groups max %.2f ms, during as many to a method the program lacks max %.2f ms",
            longestCall, atRest.empty() ? 0.0 : *std::max_element(atRest.begin(), atRest.end()), longestPing,
            longestFloorPing);
        QCOMPARE(answers, QStringList(6, u"org.freedesktop.DBus.Error.InvalidArgs"_s));
        // A loaded machine stretches the floor's slowest pings too: a frame over twice the floor (the fault held the
        // main thread 11 s).
        QVERIFY2(longestPing < 16 || longestPing < 2 * longestFloorPing + 8,
            qPrintable(u"%1 ms (transport alone: %2 ms)"_s.arg(longestPing).arg(longestFloorPing)));
        QCOMPARE(pinger.failures(), 0);

        // Single clicks of the stranger, as many: nothing opens, one line says so.
        for (int i = 0; i < 50; ++i) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                program, QString::fromLatin1(StatusNotifierItem::menuPath), u"com.canonical.dbusmenu"_s, u"Event"_s);
            call << 1 << u"clicked"_s << QVariant::fromValue(QDBusVariant(0)) << uint(i);
            QCOMPARE(stranger.call(call, QDBus::Block, 5000).type(), QDBusMessage::ReplyMessage);
        }
        QTest::qWait(500);
        const qsizetype grown = logLines(app) - linesBefore;
        QVERIFY2(grown <= 3, qPrintable(logText(app)));
        QCOMPARE(logText(app).count(u"Ignored a click on the tray menu"_s), 1);
        QVERIFY(app.stop());
    }

    // A notification server that answers each notice only after the program stopped waiting for it (just over its
    // 3 s), and answers everything else at once: the program keeps telling it notices and says in the log once
    // that it does not answer, not at every stall and recovery (at most two lines a minute).
    void aSlowNotificationServerIsLoggedOnce()
    {
        NotificationServerRig server;
        QVERIFY(server.isReady());
        QVERIFY(server.startServer());
        server.setAnswerDelay(3200);
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // The program's notifications go to this test's own server.
        app.environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, server.address());
        NamedProcess otter(app);
        QVERIFY(!otter.path().isEmpty());
        QVERIFY(app.start());
        // A note-taker that starts and, past its grace, ends, again and again: a notice each time.
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 60000) {
            QVERIFY(otter.start());
            QTest::qWait(5000);
            otter.end();
            QTest::qWait(11000);
        }
        const QString logged = logText(app);
        const qsizetype lines = logged.count(u"The notification server does not answer"_s)
            + logged.count(u"The notification server answers again"_s);
        const qsizetype notices = server.calls(u"Notify"_s).size();
        qInfo("%lld notices in %lld s, %lld lines about the server", qint64(notices), qint64(elapsed.elapsed() / 1000),
            qint64(lines));
        QVERIFY2(notices >= 4, "the program stopped telling the server notices");
        QVERIFY2(logged.contains(u"The notification server does not answer"_s), qPrintable(logged));
        QVERIFY2(lines <= 2, qPrintable(logged));
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppBoundedByOtherPrograms)
#include "tst_AppBoundedByOtherPrograms.moc"
