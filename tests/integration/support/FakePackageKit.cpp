#include "integration/support/FakePackageKit.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString serviceName = u"org.freedesktop.PackageKit"_s;
const QString daemonPath = u"/org/freedesktop/PackageKit"_s;

} // namespace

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

FakePackageKit::FakePackageKit(QStringList installed, QStringList updates)
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"fake-packagekit"_s))
    , m_installed(std::move(installed))
    , m_updates(std::move(updates))
{
    m_running = m_bus.isConnected() && m_bus.registerObject(daemonPath, this, QDBusConnection::ExportAllSlots)
        && m_bus.registerService(serviceName);
}

FakePackageKit::~FakePackageKit()
{
    m_bus.unregisterService(serviceName);
    m_bus.unregisterObject(daemonPath, QDBusConnection::UnregisterTree);
}

QDBusObjectPath FakePackageKit::CreateTransaction()
{
    const QString path = daemonPath + u"/transaction"_s + QString::number(++m_count);
    auto* transaction = new FakeTransaction(m_installed, m_updates, &m_calls, this);
    m_bus.registerObject(path, transaction, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    return QDBusObjectPath(path);
}

#include "FakePackageKit.moc"
