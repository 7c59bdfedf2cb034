#include "fakes/FakeUserDefaults.h"
#include "platform/NotificationCenter.h"
#include "platform/linux/PackageKitUpdateSource.h"
#include "state/Updater.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// One transaction of the fake package manager: answers Resolve and GetUpdates from its daemon's tables.
class FakeTransaction : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit.Transaction")

public:
    FakeTransaction(QStringList installed, QStringList updates, QStringList* calls, QObject* parent)
        : QObject(parent)
        , m_installed(std::move(installed))
        , m_updates(std::move(updates))
        , m_calls(calls)
    { }

public Q_SLOTS:
    void Resolve(qulonglong filter, const QStringList& packages)
    {
        m_calls->append(u"Resolve "_s + QString::number(filter) + u' ' + packages.join(u','));
        answer(m_installed);
    }
    void GetUpdates(qulonglong filter)
    {
        m_calls->append(u"GetUpdates "_s + QString::number(filter));
        answer(m_updates);
    }
    void RefreshCache(bool force)
    {
        Q_UNUSED(force);
        m_calls->append(u"RefreshCache"_s);
        answer({});
    }

Q_SIGNALS:
    void Package(uint info, const QString& packageId, const QString& summary);
    void Finished(uint exit, uint runtime);

private:
    void answer(const QStringList& packageIds)
    {
        QTimer::singleShot(0, this, [this, packageIds] {
            for (const QString& id : packageIds)
                Q_EMIT Package(1, id, u"a package"_s);
            Q_EMIT Finished(1, 5);
        });
    }

    QStringList m_installed;
    QStringList m_updates;
    QStringList* m_calls;
};

// A package manager daemon of our own on the test bus, under PackageKit's name.
class FakePackageKit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit")

public:
    explicit FakePackageKit(QDBusConnection bus)
        : m_bus(std::move(bus))
    { }

    QStringList installed;
    QStringList updates;
    QStringList calls;

public Q_SLOTS:
    QDBusObjectPath CreateTransaction()
    {
        const QString path = u"/org/freedesktop/PackageKit/transaction"_s + QString::number(++m_count);
        auto* transaction = new FakeTransaction(installed, updates, &calls, this);
        m_bus.registerObject(path, transaction, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
    int m_count = 0;
};

// Only what the update check needs of a notification center.
class RecordingNotifications final : public NotificationCenter {
public:
    void add(const NotificationRequest& request) override { added.append(request); }
    void removeDeliveredNotifications(const QStringList&) override { }
    void requestNotificationSettings() override { }
    QList<NotificationRequest> added;
};

// A second client connection's own name for PackageKit, so the daemon side and the client side are separate peers.
QDBusConnection serverConnection()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-packagekit"_s);
}

} // namespace

// The update check asks the package manager over D-Bus, from its cached metadata only, and says what it found.
class tst_PackageKitUpdates : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the test rig's session bus (scripts/rig)");
    }

    void cleanup()
    {
        auto bus = serverConnection();
        bus.unregisterService(u"org.freedesktop.PackageKit"_s);
        bus.unregisterObject(u"/org/freedesktop/PackageKit"_s, QDBusConnection::UnregisterTree);
        m_daemon.reset();
    }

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
        RecordingNotifications notifications;
        Updater updater(source, defaults, notifications);
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.checkForUpdates();
        QVERIFY(updater.isChecking());
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.first().first().toString(), message);
        QVERIFY(!updater.isChecking());
        if (m_daemon)
            QVERIFY2(!m_daemon->calls.join(u'\n').contains(u"RefreshCache"_s), "the check must not refresh the cache");
        QVERIFY(notifications.added.isEmpty());
    }

    void theAutomaticCheckNotifiesOnlyAnAvailableUpdate()
    {
        startDaemon({ u"veyra;0.1.0;amd64;installed:debian"_s }, { u"veyra;0.3.0;amd64;debian"_s });
        PackageKitUpdateSource source(QDBusConnection::sessionBus(), u"veyra"_s);
        FakeUserDefaults defaults;
        RecordingNotifications notifications;
        Updater updater(source, defaults, notifications, std::chrono::milliseconds(50), std::chrono::milliseconds(1));
        QSignalSpy finished(&updater, &Updater::checkFinished);
        updater.setAutomaticallyChecksForUpdates(true);
        QTRY_VERIFY_WITH_TIMEOUT(!notifications.added.isEmpty(), 10000);
        QCOMPARE(notifications.added.first().title, u"Veyra 0.3.0 is available"_s);
        QVERIFY2(finished.isEmpty(), "the automatic check shows no dialog");
        QCOMPARE(defaults.object(Updater::automaticChecksKey), QVariant(true));
    }

private:
    void startDaemon(const QStringList& installed, const QStringList& updates)
    {
        auto bus = serverConnection();
        QVERIFY(bus.isConnected());
        m_daemon = std::make_unique<FakePackageKit>(bus);
        m_daemon->installed = installed;
        m_daemon->updates = updates;
        QVERIFY(bus.registerObject(u"/org/freedesktop/PackageKit"_s, m_daemon.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.freedesktop.PackageKit"_s));
    }

    std::unique_ptr<FakePackageKit> m_daemon;
};

QTEST_GUILESS_MAIN(tst_PackageKitUpdates)
#include "tst_PackageKitUpdates.moc"
