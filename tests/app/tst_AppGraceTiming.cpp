#include "integration/support/NotificationServerRig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// When (milliseconds since the epoch) the server was handed the first notification with this summary.
std::optional<qint64> servedAt(const NotificationServerRig& server, const QString& summary)
{
    for (const QJsonObject& call : server.calls(u"Notify"_s)) {
        if (call.value(u"summary"_s).toString() == summary)
            return call.value(u"received_utc_ms"_s).toInteger();
    }
    return std::nullopt;
}

// When the program logged a line holding `text`: its file log stamps each line to the millisecond.
std::optional<qint64> loggedAt(const VeyraAppRun& app, const QString& text)
{
    QFile log(app.logPath());
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (!QString::fromUtf8(line).contains(text))
            continue;
        const QDateTime time = QDateTime::fromString(QString::fromLatin1(line.left(24)), Qt::ISODateWithMs);
        if (time.isValid())
            return time.toMSecsSinceEpoch();
    }
    return std::nullopt;
}
} // namespace

// How long the running program holds a process bot after it ended, read from outside: monitoring starts with a
// scan (its log line follows it at once), then scans every 3 s; the "Stopped" notice follows the scan that drops
// the bot.
class tst_AppGraceTiming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
    }

    void aBotIsGoneAtTheFirstScanAfterItsGrace_data()
    {
        QTest::addColumn<int>("runsFor"); // milliseconds after monitoring started
        QTest::addColumn<int>("goneAfter"); // the scan that ends the grace, after monitoring started
        // Seen by the scan at start only; its grace of 9 s ends at the third timer scan, not the fourth at 12 s.
        QTest::newRow("a bot seen once is gone 9 s after its only sighting") << 0 << 9000;
        // Seen at 0, 3 and 6 s (three sightings confirm it) and ended at 7.5 s: 15 s after its last sighting.
        QTest::newRow("a bot seen three times is gone 15 s after its last sighting") << 7500 << 21000;
    }
    void aBotIsGoneAtTheFirstScanAfterItsGrace()
    {
        QFETCH(int, runsFor);
        QFETCH(int, goneAfter);
        NotificationServerRig server;
        QVERIFY(server.startServer());
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // The program's notifications go to this test's own server.
        app.environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, server.address());

        // A process named like a bot, running before the program starts: the scan at start finds it.
        const QString otterPath = app.home() + u"/bin/otter"_s;
        QVERIFY(QDir().mkpath(app.home() + u"/bin"_s));
        QVERIFY(QFile::copy(u"/bin/sleep"_s, otterPath));
        QProcess otter;
        otter.start(otterPath, { u"600"_s });
        QVERIFY(otter.waitForStarted(5000));

        QVERIFY(app.start());
        QVERIFY2(QTest::qWaitFor([&] { return servedAt(server, u"AI Recorder Found"_s).has_value(); }, 20000),
            "no notice of the bot");
        std::optional<qint64> started;
        QVERIFY2(QTest::qWaitFor(
                     [&] { return (started = loggedAt(app, u"startMonitoring: process=on"_s)).has_value(); }, 10000),
            "no log line of monitoring's start");
        if (runsFor > 0) {
            const qint64 wait = *started + runsFor - QDateTime::currentMSecsSinceEpoch();
            QVERIFY2(wait > 500, "the test came too late to stop the bot between two scans");
            QTest::qWait(int(wait)); // the bot goes on running through more scans
        }
        otter.kill();
        QVERIFY(otter.waitForFinished(5000));

        std::optional<qint64> stopped;
        QVERIFY2(QTest::qWaitFor([&] { return (stopped = servedAt(server, u"Otter.ai Stopped"_s)).has_value(); },
                     goneAfter + 15000),
            "no notice that the bot stopped");
        // The scan that ends the grace, give or take a coarse timer's early firing and the notice's way; the next
        // scan would be 3 s later.
        const qint64 gone = *stopped - *started;
        qInfo("gone %lld ms after monitoring started", static_cast<long long>(gone));
        QVERIFY2(gone >= goneAfter - 500 && gone <= goneAfter + 700,
            qPrintable(u"gone %1 ms after monitoring started"_s.arg(gone)));
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppGraceTiming)
#include "tst_AppGraceTiming.moc"
