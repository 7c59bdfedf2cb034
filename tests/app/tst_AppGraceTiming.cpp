#include "integration/support/NamedProcess.h"
#include "integration/support/NotificationServerRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// When (milliseconds since the epoch) the server was handed each notification with this summary, oldest first.
QList<qint64> servedAt(const NotificationServerRig& server, const QString& summary)
{
    QList<qint64> times;
    for (const QJsonObject& call : server.calls(u"Notify"_s)) {
        if (call.value(u"summary"_s).toString() == summary)
            times.append(call.value(u"received_utc_ms"_s).toInteger());
    }
    return times;
}

// When (milliseconds since the epoch) each finding of the stored detection log was made, oldest first: the time of
// the scan that saw it.
QList<qint64> detectionTimes(const VeyraAppRun& app)
{
    QFile file(app.defaultsPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object().value(u"detectionLog"_s).toObject();
    const QJsonArray log
        = QJsonDocument::fromJson(QByteArray::fromBase64(stored.value(u"value"_s).toString().toLatin1())).array();
    QList<qint64> times;
    for (const QJsonValue& event : log) {
        const double sinceReferenceDate = event.toObject().value(u"detectedAt"_s).toDouble();
        times.append(qRound64((sinceReferenceDate + 978307200.0) * 1000.0)); // from 2001-01-01T00:00:00Z
    }
    return times;
}
} // namespace

// How long the running program holds a process bot after it ended, read from outside: the stored detection log
// has the time of the scan that first saw the bot, and the "Stopped" notice follows the scan that drops it.
class tst_AppGraceTiming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
    }

    void aBotIsGoneAtTheFirstScanAfterItsGrace_data()
    {
        QTest::addColumn<int>("runsFor"); // milliseconds after its first sighting
        QTest::addColumn<int>("goneAfter"); // the scan that ends the grace, after the first sighting
        QTest::addColumn<int>("rounds");
        // Seen by one scan only: its grace of 9 s ends at the third scan after, not the fourth at 12 s. First by the
        // scan at start (the timer's first firing may come early), then by timer scans (either of two scans may run
        // a little late).
        QTest::newRow("a bot seen once is gone 9 s after its only sighting") << 0 << 9000 << 4;
        // Seen at 0, 3 and 6 s (three sightings confirm it) and ended at 7.5 s: gone 15 s after its last sighting.
        QTest::newRow("a bot seen three times is gone 15 s after its last sighting") << 7500 << 21000 << 1;
    }
    void aBotIsGoneAtTheFirstScanAfterItsGrace()
    {
        QFETCH(int, runsFor);
        QFETCH(int, goneAfter);
        QFETCH(int, rounds);
        NotificationServerRig server;
        QVERIFY(server.startServer());
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // The program's notifications go to this test's own server.
        app.environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, server.address());

        // A process named like a bot, running before the program starts: the scan at start finds it.
        NamedProcess otter(app);
        QVERIFY(otter.start());
        QVERIFY(app.start());

        for (int round = 0; round < rounds; ++round) {
            if (round > 0)
                QVERIFY(otter.start());
            QVERIFY2(QTest::qWaitFor([&] { return servedAt(server, u"AI Recorder Found"_s).size() > round; }, 20000),
                "no notice of the bot");
            std::optional<qint64> seen;
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QList<qint64> times = detectionTimes(app);
                             if (times.size() > round)
                                 seen = times.at(round);
                             return seen.has_value();
                         },
                         10000),
                "the finding is not in the stored detection log");
            if (runsFor > 0) {
                const qint64 wait = *seen + runsFor - QDateTime::currentMSecsSinceEpoch();
                QVERIFY2(wait > 500, "the test came too late to stop the bot between two scans");
                QTest::qWait(int(wait)); // the bot goes on running through more scans
            }
            otter.end();
            QVERIFY(!otter.isRunning());

            QVERIFY2(QTest::qWaitFor(
                         [&] { return servedAt(server, u"Otter.ai Stopped"_s).size() > round; }, goneAfter + 15000),
                "no notice that the bot stopped");
            // The scan that ends the grace, give or take a coarse timer's early firing and the notices' way; the
            // next scan would come 3 s later.
            const qint64 gone = servedAt(server, u"Otter.ai Stopped"_s).at(round) - *seen;
            qInfo("round %d: gone %lld ms after its first sighting", round, static_cast<long long>(gone));
            QVERIFY2(gone >= goneAfter - 500 && gone <= goneAfter + 700,
                qPrintable(u"round %1: gone %2 ms after its first sighting"_s.arg(round).arg(gone)));
        }
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppGraceTiming)
#include "tst_AppGraceTiming.moc"
