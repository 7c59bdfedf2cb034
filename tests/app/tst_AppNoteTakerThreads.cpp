#include "integration/support/NamedProcess.h"
#include "integration/support/NotificationServerRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDateTime>
#include <QFile>
#include <QTest>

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

// True when the process's first thread has ended and left a zombie in its place.
bool firstThreadEnded(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
}
} // namespace

// A note-taker that ends its first thread (pthread_exit) and records on in another runs while any thread does: the
// running program finds it and tells of no end until its last thread ends.
class tst_AppNoteTakerThreads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
    }

    void aNoteTakerRunsWhileAnyOfItsThreadsDoes_data()
    {
        QTest::addColumn<int>("firstThreadMs");
        QTest::newRow("started with its first thread ended at once") << 0;
        QTest::newRow("its first thread ends after it was found") << 4500;
    }
    void aNoteTakerRunsWhileAnyOfItsThreadsDoes()
    {
        QFETCH(int, firstThreadMs);
        NotificationServerRig server;
        QVERIFY(server.startServer());
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        app.environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, server.address());
        QVERIFY(app.start());
        // Its start-up scan done: what follows is found by the timer's scans, 3 s apart.
        QTest::qWait(4000);

        NamedProcess otter(app, u"otter"_s, QStringLiteral(VEYRA_TEST_APPS_DIR) + u"/app_first_thread_ends"_s);
        const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(otter.start({ QString::number(firstThreadMs) }));
        QVERIFY2(QTest::qWaitFor([&] { return !servedAt(server, u"AI Recorder Found"_s).isEmpty(); }, 10000),
            "no notice of the note-taker");
        const qint64 foundAfter = servedAt(server, u"AI Recorder Found"_s).constFirst() - startedAt;
        qInfo("found %lld ms after it started", static_cast<long long>(foundAfter));
        // Within one scan, give or take the notice's way.
        QVERIFY2(foundAfter < 3000 + 1000, qPrintable(QString::number(foundAfter)));

        QVERIFY(QTest::qWaitFor([&] { return firstThreadEnded(otter.pid()); }, firstThreadMs + 5000));
        // Longer than the longest grace after a last sighting (15 s): no end is told while a thread runs.
        QTest::qWait(18000);
        QVERIFY(otter.isRunning());
        QVERIFY2(servedAt(server, u"Otter.ai Stopped"_s).isEmpty(), "told it stopped while a thread runs");
        QCOMPARE(servedAt(server, u"AI Recorder Found"_s).size(), 1);

        // Its last thread ends: it goes as any note-taker does.
        otter.process().closeWriteChannel();
        QVERIFY(otter.process().waitForFinished(5000));
        QVERIFY2(QTest::qWaitFor([&] { return !servedAt(server, u"Otter.ai Stopped"_s).isEmpty(); }, 30000),
            "no notice that it stopped");
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppNoteTakerThreads)
#include "tst_AppNoteTakerThreads.moc"
