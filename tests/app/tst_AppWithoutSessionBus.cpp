#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
QString logText(const VeyraAppRun& app)
{
    QFile file(app.logPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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
};

QTEST_GUILESS_MAIN(tst_AppWithoutSessionBus)
#include "tst_AppWithoutSessionBus.moc"
