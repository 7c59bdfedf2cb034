#include "app/AppReadings.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/FileContents.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
// The process's resident memory in KiB, as the kernel counts it; -1 once it is gone.
qint64 residentKib(qint64 pid)
{
    const QByteArray status = FileContents::read(u"/proc/%1/status"_s.arg(pid));
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// How many notifications of Veyra's with this summary the rig's notification server was asked to show.
qsizetype notifiedCount(const QString& summary)
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, u"Calls"_s));
    qsizetype count = 0;
    for (const QJsonValue& call : QJsonDocument::fromJson(calls.value().toUtf8()).array()) {
        const QJsonObject object = call.toObject();
        count += object.value(u"method"_s) == u"Notify"_s && object.value(u"app_name"_s) == u"Veyra"_s
            && object.value(u"summary"_s) == summary;
    }
    return count;
}

QString fixture(const char* name)
{
    return QStringLiteral(VEYRA_TEST_APPS_DIR "/") + QString::fromUtf8(name);
}
} // namespace

// Windows that send change events without pause do not hold up the reading of the others, nor make the running
// program's memory grow.
class tst_AppFloodingWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void aBotBesideThreeFloodingWindowsIsFoundWithinTwoScans()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        QVERIFY2(AppReadings::startMonitoring(app), "participant monitoring did not start");
        // Two scans, and the program's memory once settled.
        QTest::qWait(11000);
        const qint64 baseline = residentKib(app.pid());
        QVERIFY(baseline > 0);

        // Three clients that send children-changed events as fast as the bus takes them.
        std::vector<std::unique_ptr<NamedProcess>> flooding;
        for (const QString& name : { u"zoom"_s, u"webex"_s, u"slack"_s }) {
            flooding.push_back(std::make_unique<NamedProcess>(app, name, fixture("app_atspi_peer")));
            QVERIFY(flooding.back()->start({ u"--flood"_s, u"bus"_s }));
            QVERIFY2(AccessibilityRig::waitForRegistration(flooding.back()->pid()), qPrintable(name));
        }
        qint64 highest = baseline;
        const auto sample = [&] { highest = std::max(highest, residentKib(app.pid())); };
        const auto watch = [&](int milliseconds) {
            QElapsedTimer watched;
            watched.start();
            while (watched.elapsed() < milliseconds) {
                sample();
                QTest::qWait(250);
            }
        };
        // A scan reads them, and their events keep coming.
        watch(6000);

        NamedProcess teams(app, u"teams"_s, fixture("app_meeting_window"));
        const QString summary = u"AI Recorder Found in Teams"_s;
        const qsizetype before = notifiedCount(summary); // earlier runs in this rig count too
        QVERIFY(teams.start({ u"--meeting-title"_s, u"Microsoft Teams meeting"_s, u"--elements"_s, u"300"_s,
            u"--participant"_s, u"Fathom Notetaker"_s }));
        QVERIFY(AccessibilityRig::waitForRegistration(teams.pid()));
        QElapsedTimer waited;
        waited.start();
        // Scans run every 5 s: two of them, and 2 s more for a loaded machine.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         sample();
                         return notifiedCount(summary) > before;
                     },
                     12000),
            qPrintable(u"the bot beside the flooding windows was not announced; the program's log ends with:\n"_s
                + QString::fromUtf8(FileContents::read(app.logPath()).right(3000))));
        qInfo("the bot was announced %lld ms after its window opened", qint64(waited.elapsed()));

        // The floods go on for a few more scans.
        watch(15000);
        for (const auto& client : flooding)
            QVERIFY2(client->isRunning(), "a flooding client ended");
        qInfo("resident memory %lld KiB before the floods, at most %lld KiB during them", baseline, highest);
        QVERIFY2(highest - baseline <= 20 * 1024,
            qPrintable(u"resident memory grew by %1 KiB"_s.arg(highest - baseline)));
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppFloodingWindows)
#include "tst_AppFloodingWindows.moc"
