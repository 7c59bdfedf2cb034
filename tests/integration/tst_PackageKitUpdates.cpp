#include "fakes/FakeNotificationCenter.h"
#include "fakes/FakeUserDefaults.h"
#include "integration/support/FakePackageKit.h"
#include "linux/system/PackageKitUpdateSource.h"
#include "state/Updater.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// The update check asks the package manager over D-Bus, from its cached metadata only, and says what it found.
class tst_PackageKitUpdates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the test rig's session bus (scripts/rig)");
    }

    void cleanup() { m_daemon.reset(); }

    void answersFromThePackageManager_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<bool>("daemonRuns");
        QTest::addColumn<QString>("message");
        QTest::newRow("a newer version is waiting")
            << QStringList { u"veyra;0.1.0;amd64;installed:debian"_s }
            << QStringList { u"bash;5.2;amd64;debian"_s, u"veyra;0.2.0;amd64;debian"_s } << true
            << u"Veyra 0.2.0 is available: update it with your software updater"_s;
        QTest::newRow("nothing newer") << QStringList { u"veyra;0.1.0;amd64;installed:debian"_s }
                                       << QStringList { u"bash;5.2;amd64;debian"_s } << true
                                       << u"Veyra is up to date"_s;
        QTest::newRow("a package whose name only starts the same is not ours")
            << QStringList { u"veyra;0.1.0;amd64;installed:debian"_s }
            << QStringList { u"veyra-extras;9.0;amd64;debian"_s } << true << u"Veyra is up to date"_s;
        QTest::newRow("not installed as a package") << QStringList {} << QStringList { u"veyra;0.2.0;amd64;debian"_s }
                                                    << true << u"Updates come from your package manager"_s;
        QTest::newRow("no package manager daemon")
            << QStringList {} << QStringList {} << false << u"Updates come from your package manager"_s;
    }

    void answersFromThePackageManager()
    {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, updates);
        QFETCH(bool, daemonRuns);
        QFETCH(QString, message);
        if (daemonRuns)
            startDaemon(installed, updates);

        PackageKitUpdateSource source(QDBusConnection::sessionBus(), u"veyra"_s);
        FakeUserDefaults defaults;
        FakeNotificationCenter notifications;
        Updater updater(source, defaults, notifications);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(updater.isChecking());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toString(), message);
        QVERIFY(!updater.isChecking());
        if (m_daemon)
            QVERIFY2(
                !m_daemon->calls().join(u'\n').contains(u"RefreshCache"_s), "the check must not refresh the cache");
        QVERIFY(notifications.added().isEmpty());
    }

    void theAutomaticCheckNotifiesOnlyAnAvailableUpdate()
    {
        startDaemon({ u"veyra;0.1.0;amd64;installed:debian"_s }, { u"veyra;0.3.0;amd64;debian"_s });
        PackageKitUpdateSource source(QDBusConnection::sessionBus(), u"veyra"_s);
        FakeUserDefaults defaults;
        FakeNotificationCenter notifications;
        Updater updater(source, defaults, notifications, std::chrono::milliseconds(50), std::chrono::milliseconds(1));
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setAutomaticallyChecksForUpdates(true);
        QTRY_VERIFY_WITH_TIMEOUT(!notifications.added().isEmpty(), 10000);
        QCOMPARE(notifications.added().first().title, u"Veyra 0.3.0 is available"_s);
        QVERIFY2(finished.isEmpty(), "the automatic check shows no dialog");
        QCOMPARE(defaults.object(Updater::automaticChecksKey), QVariant(true));
    }

private:
    void startDaemon(const QStringList& installed, const QStringList& updates)
    {
        m_daemon = std::make_unique<FakePackageKit>(installed, updates);
        QVERIFY(m_daemon->isRunning());
    }

    std::unique_ptr<FakePackageKit> m_daemon;
};

QTEST_GUILESS_MAIN(tst_PackageKitUpdates)
#include "tst_PackageKitUpdates.moc"
