#include "fakes/FakeClock.h"
#include "fakes/FakeSystemLog.h"
#include "integration/support/NotificationServerRig.h"
#include "integration/support/Rig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "logging/VeyraLog.h"

#include <QScopeGuard>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;

// A session without an accessibility bus: a session bus on which no accessibility bus launcher can be started.
class tst_AtspiWithoutAccessibilityBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    // The reader is asked at every scan (5 s apart) for ten minutes: what it cannot have is said once, and it asks
    // the session bus less and less often.
    void tenMinutesWithoutAnAccessibilityBusAddAtMostTwoLines()
    {
        NotificationServerRig session;
        QVERIFY(session.isReady());
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
        FakeSystemLog log;
        VeyraLog::setSystemLog(&log);
        const auto restore = qScopeGuard([&] {
            VeyraLog::setSystemLog(nullptr);
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        });

        FakeClock clock;
        AtspiAccessibilityApi api(clock);
        constexpr int scans = 10 * 60 / 5;
        for (int scan = 0; scan < scans; ++scan) {
            api.beginScan();
            QVERIFY(api.AXUIElementCreateApplication(qint32(::getpid())).isNull());
            clock.advance(5);
        }
        QStringList lines;
        for (const auto& entry : log.entries())
            lines.append(entry.message);
        QVERIFY2(lines.size() <= 2, qPrintable(lines.join(u'\n')));
        QVERIFY2(lines.join(u'\n').contains(u"Accessibility bus launcher did not answer GetAddress"_s),
            qPrintable(lines.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(tst_AtspiWithoutAccessibilityBus)
#include "tst_AtspiWithoutAccessibilityBus.moc"
