#include "app/AppDesktopDriver.h"
#include "app/AppObjectionPings.h"
#include "app/AppReadings.h"
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/desktop/StatusNotifierItem.h"
#include "model/ObjectionRecord.h"
#include "state/ObjectionTemplates.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace AccessibilityReading;
using namespace AppReadings;
using namespace AppObjectionPings;

namespace {

// How many notifications of Veyra's with this title the rig's notification server was asked to show, in the whole
// session of the rig: earlier rows and runs count too.
qsizetype notifiedCount(const QString& title)
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(notificationServer, u"/control"_s, notificationControl, u"Calls"_s));
    const QJsonArray list = QJsonDocument::fromJson(calls.value().toUtf8()).array();
    return std::count_if(list.begin(), list.end(), [&](const QJsonValue& call) {
        const QJsonObject object = call.toObject();
        return object.value(u"method"_s) == u"Notify"_s && object.value(u"app_name"_s) == u"Veyra"_s
            && object.value(u"summary"_s) == title;
    });
}

// The accessible name of the popover's objection toast while it shows ("Objection Filed, …").
QString toastName(AtspiAccessibilityApi& api, qint64 pid)
{
    api.beginScan();
    const AXElement window = findWindow(api, qint32(pid), u"Veyra"_s);
    if (window.isNull())
        return {};
    QList<AXElement> pending { window };
    for (int visited = 0; !pending.isEmpty() && visited < 3000; ++visited) {
        const AXElement element = pending.takeFirst();
        const QString name = stringAttribute(api, element, u"AXTitle"_s);
        if (name.startsWith(u"Objection Filed, "_s))
            return name;
        pending.append(elements(api, element, u"AXChildren"_s));
    }
    return {};
}

// Whether the process has a library of that name mapped (/proc/<pid>/maps).
bool mapsLibrary(qint64 pid, const char* name)
{
    QFile maps(u"/proc/%1/maps"_s.arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}
} // namespace

// The objection as a user files it from a notification of the running program: spoken into the sound server,
// copied, stored and confirmed with what really happened.
class tst_AppObjection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
        QVERIFY2(!run(u"pactl"_s, { u"list"_s, u"short"_s, u"sinks"_s }).isEmpty(), "the rig has no sound server");
    }

    // "Object Now" on the note-taker's notification: the California statement is heard on the null sink to its
    // end without a failure, the clipboard holds its formal text, the record says copied, and the toast says so.
    // With a client that keeps the clipboard to itself, the record says not copied and the toast says so.
    void objectNowFromTheNotification_data()
    {
        QTest::addColumn<bool>("keeperHoldsClipboard");
        QTest::addColumn<QString>("toast");
        QTest::newRow("copied") << false << u"Objection Filed, Statement spoken \u00b7 full text copied to clipboard"_s;
        QTest::newRow("the clipboard is kept by another client")
            << true << u"Objection Filed, Statement spoken \u00b7 copy to clipboard failed"_s;
    }
    void objectNowFromTheNotification()
    {
        QFETCH(bool, keeperHoldsClipboard);
        QFETCH(QString, toast);
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        NamedProcess otter(app);
        QVERIFY(otter.start());
        QProcess keeper;
        const auto endKeeper = qScopeGuard([&] {
            keeper.kill();
            keeper.waitForFinished(3000);
        });
        if (keeperHoldsClipboard) {
            keeper.start(QStringLiteral(VEYRA_TEST_APPS_DIR) + u"/app_clipboard_keeper"_s, {});
            QVERIFY(keeper.waitForReadyRead(5000));
        } else {
            run(u"xclip"_s, { u"-i"_s, u"-selection"_s, u"clipboard"_s, u"/dev/null"_s });
        }

        const uint before = newestObjectNotification();
        const qsizetype notCopiedBefore = notifiedCount(u"Statement Not Copied"_s);
        AppDesktopDriver::TrayDesktop desktop;
        QVERIFY2(desktop.launch(app), qPrintable(desktop.failure()));
        uint notification = 0;
        QTRY_VERIFY_WITH_TIMEOUT((notification = newestObjectNotification()) != before, 15000);
        // The popover stays open, so that its toast can be read.
        QVERIFY(desktop.activate());
        AtspiAccessibilityApi api;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                api.beginScan();
                return !findWindow(api, qint32(app.pid()), u"Veyra"_s).isNull();
            }(),
            10000);

        // Speech is not loaded before the first objection.
        QVERIFY(!mapsLibrary(app.pid(), "libveyra-speech.so"));
        QVERIFY(!mapsLibrary(app.pid(), "libflite"));
        QVERIFY(!mapsLibrary(app.pid(), "libQt6Multimedia"));

        // The main thread answers another program's pings every 20 ms while the statement is copied, read back
        // and its speech set up (the speech module loaded), as at rest.
        QString failure;
        const std::optional<Pings> measured = objectUnderPings(app, notification, failure);
        QVERIFY2(measured, qPrintable(failure));
        QCOMPARE(measured->failures, 0);
        const std::vector<double>& atRest = measured->atRest;
        const std::vector<double>& pings = measured->objecting;
        QVERIFY(!atRest.empty());
        const double longestAtRest = *std::max_element(atRest.begin(), atRest.end());
        QVERIFY(!pings.empty());
        const double longestPing = *std::max_element(pings.begin(), pings.end());
        qInfo("pings while the objection was filed: %zu, the longest %.2f ms (at rest before: %.2f ms)", pings.size(),
            longestPing, longestAtRest);
        // On a loaded machine every ping is slower, and the slowest more so: the objection may add no more than a
        // frame's worth to twice what the same pings met at rest in this run (the fault held the thread up to 92 ms).
        QVERIFY2(longestPing < 16 || longestPing < 2 * longestAtRest + 8,
            qPrintable(u"%1 ms (at rest: %2 ms)"_s.arg(longestPing).arg(longestAtRest)));

        QString shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = toastName(api, app.pid())).isEmpty(), 2500);
        QCOMPARE(shown, toast);
        QTRY_VERIFY_WITH_TIMEOUT(streamsIntoNullSink(app.pid()) == 1, 5000);
        QVERIFY(mapsLibrary(app.pid(), "libveyra-speech.so"));
        // The statement takes several seconds to say; the stream goes when it has been said.
        QTest::qWait(3000);
        QCOMPARE(streamsIntoNullSink(app.pid()), 1);
        QTRY_COMPARE_WITH_TIMEOUT(streamsIntoNullSink(app.pid()), 0, 30000);
        QFile log(app.logPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        QVERIFY2(!logged.contains(u"Speech failed"_s), qPrintable(logged));
        QCOMPARE(logged.contains(u"The display server did not take the clipboard text"_s), keeperHoldsClipboard);

        std::optional<QList<ObjectionRecord>> stored;
        QTRY_VERIFY_WITH_TIMEOUT((stored = storedObjections(app)).has_value() && stored->size() == 1, 5000);
        QCOMPARE(stored->first().templateUsed, u"California (PC 632)"_s);
        QCOMPARE(stored->first().botName, u"Otter.ai"_s);
        QCOMPARE(stored->first().copiedToClipboard, !keeperHoldsClipboard);
        const QString clipboard = run(u"xclip"_s, { u"-o"_s, u"-selection"_s, u"clipboard"_s });
        if (keeperHoldsClipboard)
            QVERIFY(!clipboard.contains(u"consent"_s));
        else
            QCOMPARE(clipboard, objectionTemplateTexts(ObjectionTemplate::california).formalText);
        // The statement's notification is where the user chose Object Now: a refused copy is told there too.
        if (keeperHoldsClipboard)
            QTRY_VERIFY_WITH_TIMEOUT(notifiedCount(u"Statement Not Copied"_s) > notCopiedBefore, 5000);
        else
            QCOMPARE(notifiedCount(u"Statement Not Copied"_s), notCopiedBefore);
        QVERIFY(app.stop());
    }
};

QTEST_MAIN(tst_AppObjection)
#include "tst_AppObjection.moc"
