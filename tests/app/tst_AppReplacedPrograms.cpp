#include "app/AppReadings.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/FileContents.h"
#include "integration/support/LoopbackPageServer.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using AppReadings::startMonitoring;

namespace {
struct Notice {
    QString body;
    qint64 receivedAt = 0; // milliseconds since the epoch
};

// The notifications of Veyra's with this summary that the rig's notification server was asked to show in the whole
// session of the rig, oldest first.
QList<Notice> notices(const QString& summary)
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, u"Calls"_s));
    QList<Notice> found;
    for (const QJsonValue& call : QJsonDocument::fromJson(calls.value().toUtf8()).array()) {
        const QJsonObject object = call.toObject();
        if (object.value(u"method"_s) == u"Notify"_s && object.value(u"app_name"_s) == u"Veyra"_s
            && object.value(u"summary"_s) == summary)
            found.append(Notice { object.value(u"body"_s).toString(), object.value(u"received_utc_ms"_s).toInteger() });
    }
    return found;
}

QString executableOf(qint64 pid)
{
    return QFile::symLinkTarget(u"/proc/%1/exe"_s.arg(pid));
}

} // namespace

// Programs are often started by a launcher that waits and then replaces itself by the program (a wrapper script in
// /usr/bin that ends in `exec`): the process keeps its id and start time, and the running program must still see
// the new program at its next scan.
class tst_AppReplacedPrograms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void aLauncherThatBecomesANoteTakerIsAnnouncedByTheNextScan()
    {
        const QString summary = u"AI Recorder Found"_s;
        const qsizetype before = notices(summary).size(); // earlier runs in this rig count too
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        NamedProcess otter(app);
        QVERIFY(!otter.path().isEmpty());
        QVERIFY2(startMonitoring(app), "monitoring did not start");

        // Listed by two scans or more as a shell, then the note-taker.
        QVERIFY(otter.startThrough(u"/bin/sh"_s, { u"-c"_s, u"sleep 8; exec ./otter 600"_s }));
        QVERIFY(!executableOf(otter.pid()).endsWith(u"/otter"_s));
        QVERIFY2(QTest::qWaitFor([&] { return executableOf(otter.pid()) == otter.path(); }, 15000),
            "the launcher did not become the note-taker");
        const qint64 replacedAt = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(notices(summary).size(), before);

        // One scan every 3 s, and the notice's way to the server.
        QVERIFY2(QTest::qWaitFor([&] { return notices(summary).size() > before; }, 10000),
            "the note-taker was not announced");
        const Notice notice = notices(summary).at(before);
        const qint64 after = notice.receivedAt - replacedAt;
        qInfo("announced %lld ms after the launcher became the note-taker", static_cast<long long>(after));
        QVERIFY2(after <= 4000, qPrintable(u"announced %1 ms after the launcher became the note-taker"_s.arg(after)));
        QVERIFY2(notice.body.contains(u"Otter.ai"_s), qPrintable(notice.body));
        QVERIFY(app.stop());
    }

    // The browser is known by the program it runs: a launcher that becomes Chromium with a meeting page open gets its
    // page read as a browser started directly does (the same bound as there).
    void aLauncherThatBecomesABrowserHasItsMeetingPageRead()
    {
        LoopbackPageServer server; // served on loopback under the meeting's real host
        QVERIFY(server.startWithFile(u"meet.google.com"_s, u"/abc-defg-hij?rows=20"_s,
            QStringLiteral(VEYRA_TEST_DATA_DIR "/web/meet-commands.html")));
        const QString chromium = QStandardPaths::findExecutable(u"chromium"_s);
        QVERIFY2(!chromium.isEmpty(), "chromium is not installed");
        const QString summary = u"AI Recorder Found in Google Meet"_s;
        const qsizetype before = notices(summary).size();
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        QVERIFY2(startMonitoring(app), "participant monitoring did not start");

        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        const QStringList arguments = QStringList { u"-c"_s, u"sleep 8; exec \"$0\" \"$@\""_s, chromium }
            + AccessibilityRig::chromiumArguments(profile.filePath(u"profile"_s)) + server.chromiumArguments()
            + QStringList { server.url().toString(QUrl::FullyEncoded) };
        // Registered on the accessibility bus under the launcher's process id once it has become the browser.
        const std::unique_ptr<AccessibilityRig::TestProgram> browser
            = AccessibilityRig::startProgram(u"/bin/sh"_s, arguments, 60000);
        QVERIFY2(browser, "the launcher did not become a browser");
        QVERIFY2(server.sendCommand(u"add Otter.ai Notetaker|3"_s, 60000), "the meeting page never loaded");
        // As for a browser started directly: the first scan after the page holds the bot starts the window's fill,
        // the scan after it finds the bot (two intervals of 5 s), and 20 s leaves two more for a loaded machine.
        QVERIFY2(QTest::qWaitFor([&] { return notices(summary).size() > before; }, 20000),
            "the bot on the page was not announced");
        QVERIFY2(notices(summary).at(before).body.contains(u"Otter.ai Notetaker"_s),
            qPrintable(notices(summary).at(before).body));
        QVERIFY(app.stop());
    }
};

QTEST_GUILESS_MAIN(tst_AppReplacedPrograms)
#include "tst_AppReplacedPrograms.moc"
