#include "app/AppReadings.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/calendar/CalendarAccess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// The unique names on the session bus of the connections process `pid` holds.
QStringList connectionsOf(qint64 pid)
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QStringList names;
    for (const QString& name : bus->registeredServiceNames().value()) {
        if (name.startsWith(u':') && bus->servicePid(name).value() == uint(pid))
            names.append(name);
    }
    return names;
}
} // namespace

// Another program may call any connection on the session bus (a Ping, an introspection): each connection the
// running program holds answers or refuses at once, none leaves its caller waiting for the call's timeout.
class tst_AppBusConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(AccessibilityRig::setAccessibilityEnabled(true));
    }

    void everyConnectionOfTheProgramAnswersAtOnce()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        // The calendar client and the accessibility checks hold connections of their own.
        QVERIFY(CalendarAccess(app.configDir() + u"/Veyra/calendar-access.json"_s)
                    .setAnswer(CalendarAccess::Answer::fullAccess));
        QVERIFY(AppReadings::startMonitoring(app));
        QTRY_VERIFY_WITH_TIMEOUT(!app.sessionBusName().isEmpty(), 10000);
        const QStringList connections = connectionsOf(app.pid());
        QVERIFY2(connections.contains(app.sessionBusName()), qPrintable(connections.join(u", "_s)));

        for (const QString& name : connections) {
            QDBusMessage ping = QDBusMessage::createMethodCall(name, u"/"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
            QElapsedTimer timer;
            timer.start();
            const QDBusMessage reply = QDBusConnection::sessionBus().call(ping, QDBus::Block, 3000);
            const qint64 ms = timer.elapsed();
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage
                    || reply.errorName() != u"org.freedesktop.DBus.Error.NoReply"_s,
                qPrintable(u"%1 of %2 connections did not answer: %3"_s.arg(name)
                               .arg(connections.size())
                               .arg(reply.errorMessage())));
            QVERIFY2(ms < 1000, qPrintable(u"%1 answered after %2 ms"_s.arg(name).arg(ms)));
        }
        QVERIFY(app.stop());
    }
};

QTEST_MAIN(tst_AppBusConnections)
#include "tst_AppBusConnections.moc"
