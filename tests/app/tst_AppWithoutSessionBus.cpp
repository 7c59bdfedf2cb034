#include "integration/support/NotificationServerRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QString logText(const VeyraAppRun& app)
{
    QFile file(app.logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString busLauncher()
{
    for (const QString& path :
        { u"/usr/libexec/at-spi-bus-launcher"_s, u"/usr/lib/at-spi2-core/at-spi-bus-launcher"_s })
        if (QFile::exists(path))
            return path;
    return {};
}
} // namespace

// A session without a bus (a bare X login, a broken session script): the program keeps running and says what
// it lacks once, not at every recheck.
class tst_AppWithoutSessionBus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void eachMissingServiceIsLoggedOnce()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        app.environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + app.runtimeDir() + u"/no-bus"_s);
        QVERIFY(app.start());
        QTRY_VERIFY_WITH_TIMEOUT(logText(app).contains(u"No session bus for accessibility"_s), 10000);
        // The accessibility recheck runs every 5 s: three of them pass in this wait, wherever the machine is.
        QTest::qWait(16000);
        QVERIFY(app.isRunning());

        // Every line of the log file, without its time stamp: none repeats.
        QHash<QString, int> seen;
        const QRegularExpression stamp(u"^\\S+ "_s);
        for (QString line : logText(app).split(u'\n', Qt::SkipEmptyParts))
            ++seen[line.remove(stamp)];
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QString::number(it.value()) + u" times: "_s + it.key()));
        QVERIFY(app.stop());
    }

    // The accessibility bus goes away under a running program (its launcher ended) and comes back: its absence is
    // said once while it stays away, and its return once.
    void theAccessibilityBusAwayIsSaidOnceAndItsReturnOnce()
    {
        const QString launcherPath = busLauncher();
        REQUIRE_INSTALLED(!launcherPath.isEmpty(), "at-spi-bus-launcher");
        // A session bus of this test's own, so that the rig's accessibility bus stays up for the other tests.
        NotificationServerRig session;
        QVERIFY(session.isReady());
        QProcess launcher;
        const auto startLauncher = [&] {
            // Without a display: it marks no X screen that the rig's other tests read.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
            environment.remove(u"DISPLAY"_s);
            environment.remove(u"WAYLAND_DISPLAY"_s);
            // Accessibility switched on in its own memory: the private bus has no settings service.
            environment.insert(u"GSETTINGS_BACKEND"_s, u"memory"_s);
            launcher.setProcessEnvironment(environment);
            launcher.setProcessChannelMode(QProcess::ForwardedChannels);
            launcher.start(launcherPath, { u"--launch-immediately"_s });
            const QDBusConnection bus = session.connect(u"accessibility-switch"_s);
            const auto switchOn = [&] {
                return bus.call(QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s,
                                    u"org.freedesktop.DBus.Properties"_s, u"Set"_s)
                              << u"org.a11y.Status"_s << u"IsEnabled"_s << QVariant::fromValue(QDBusVariant(true)))
                           .type()
                    == QDBusMessage::ReplyMessage;
            };
            return launcher.waitForStarted(5000) && QTest::qWaitFor(switchOn, 10000);
        };
        const auto endLauncher = [&] {
            launcher.terminate();
            if (!launcher.waitForFinished(3000))
                launcher.kill();
            launcher.waitForFinished(1000);
        };
        const auto ending = qScopeGuard(endLauncher);
        QVERIFY(startLauncher());

        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // A meeting client the program knows by its executable's name, so that every scan reads the bus.
        const QString zoomPath = app.home() + u"/bin/zoom"_s;
        QVERIFY(QDir().mkpath(app.home() + u"/bin"_s) && QFile::copy(u"/bin/sleep"_s, zoomPath));
        QProcess zoom;
        zoom.start(zoomPath, { u"600"_s });
        QVERIFY(zoom.waitForStarted(5000));
        const auto endZoom = qScopeGuard([&] {
            zoom.kill();
            zoom.waitForFinished(3000);
        });
        app.environment().insert(u"DBUS_SESSION_BUS_ADDRESS"_s, session.address());
        QVERIFY(app.start());
        const auto dumpLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning("%s", qPrintable(logText(app)));
        });
        QTRY_VERIFY2_WITH_TIMEOUT(
            logText(app).contains(u"Started participant list monitoring"_s), qPrintable(logText(app)), 20000);
        // A scan reads the bus while it is there.
        QTest::qWait(6000);

        endLauncher();
        const QString away = u"The accessibility bus is not available"_s;
        const QString back = u"The accessibility bus is reached again"_s;
        QTRY_VERIFY2_WITH_TIMEOUT(logText(app).contains(away), qPrintable(logText(app)), 15000);
        // The accessibility recheck runs every 5 s: three of them pass in this wait, wherever the machine is.
        QTest::qWait(16000);
        QCOMPARE(logText(app).count(away), 1);
        QVERIFY(!logText(app).contains(back));

        QVERIFY(startLauncher());
        QTRY_VERIFY2_WITH_TIMEOUT(logText(app).contains(back), qPrintable(logText(app)), 15000);
        QTest::qWait(11000);
        QCOMPARE(logText(app).count(away), 1);
        QCOMPARE(logText(app).count(back), 1);
        QVERIFY(app.stop());
    }
};

RIG_TEST_GUILESS_MAIN(tst_AppWithoutSessionBus)
#include "tst_AppWithoutSessionBus.moc"
