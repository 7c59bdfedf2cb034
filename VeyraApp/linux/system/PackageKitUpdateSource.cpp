#include "linux/system/PackageKitUpdateSource.h"

#include "logging/VeyraLog.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString service = u"org.freedesktop.PackageKit"_s;
const QString daemonPath = u"/org/freedesktop/PackageKit"_s;
const QString daemonInterface = u"org.freedesktop.PackageKit"_s;
const QString transactionInterface = u"org.freedesktop.PackageKit.Transaction"_s;
constexpr quint64 filterNone = quint64(1) << 1;
constexpr quint64 filterInstalled = quint64(1) << 2;

} // namespace

// One check: find the installed package, then look for an update of it among the cached updates.
class PackageKitCheck : public QObject {
    Q_OBJECT

public:
    PackageKitCheck(QDBusConnection bus, QString packageName, std::function<void(UpdateSource::Answer)> completion)
        : m_bus(std::move(bus))
        , m_packageName(std::move(packageName))
        , m_completion(std::move(completion))
    {
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(PackageKitUpdateSource::deadline);
        connect(&m_deadline, &QTimer::timeout, this, [this] { fail(u"PackageKit did not answer in time"_s); });
        m_deadline.start();
        startTransaction(u"Resolve"_s, { QVariant::fromValue(filterInstalled), QStringList { m_packageName } });
    }

public Q_SLOTS:
    void package(uint info, const QString& packageId, const QString& summary)
    {
        Q_UNUSED(info);
        Q_UNUSED(summary);
        const auto [name, version] = PackageKitUpdateSource::nameAndVersion(packageId);
        if (name != m_packageName)
            return;
        if (m_stage == Stage::resolving)
            m_installedVersion = version;
        else
            m_newerVersion = version;
    }

    void finished(uint exit, uint runtime)
    {
        Q_UNUSED(exit);
        Q_UNUSED(runtime);
        disconnectTransaction();
        if (m_stage == Stage::resolving) {
            if (m_installedVersion.isEmpty()) {
                VeyraLog::appState().info(u"Update check: "_s + m_packageName + u" is not an installed package"_s);
                finish({});
                return;
            }
            m_stage = Stage::listingUpdates;
            startTransaction(u"GetUpdates"_s, { QVariant::fromValue(filterNone) });
            return;
        }
        if (m_newerVersion.isEmpty())
            finish({ UpdateSource::Answer::Kind::upToDate, {} });
        else
            finish({ UpdateSource::Answer::Kind::updateAvailable, m_newerVersion });
    }

    void errorCode(uint code, const QString& details)
    {
        fail(u"PackageKit error "_s + QString::number(code) + u": "_s + details);
    }

private:
    enum class Stage { resolving, listingUpdates };

    void startTransaction(const QString& method, const QVariantList& arguments)
    {
        const auto create
            = QDBusMessage::createMethodCall(service, daemonPath, daemonInterface, u"CreateTransaction"_s);
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(create), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method, arguments](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusObjectPath> reply = *call;
                if (reply.isError()) {
                    fail(u"PackageKit is not available: "_s + reply.error().message());
                    return;
                }
                m_transaction = reply.value().path();
                m_bus.connect(service, m_transaction, transactionInterface, u"Package"_s, this,
                    SLOT(package(uint, QString, QString)));
                m_bus.connect(
                    service, m_transaction, transactionInterface, u"Finished"_s, this, SLOT(finished(uint, uint)));
                m_bus.connect(
                    service, m_transaction, transactionInterface, u"ErrorCode"_s, this, SLOT(errorCode(uint, QString)));
                auto call2 = QDBusMessage::createMethodCall(service, m_transaction, transactionInterface, method);
                call2.setArguments(arguments);
                auto* started = new QDBusPendingCallWatcher(m_bus.asyncCall(call2), this);
                connect(started, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    if (done->isError())
                        fail(u"PackageKit refused the query: "_s + done->error().message());
                });
            });
    }

    void disconnectTransaction()
    {
        if (m_transaction.isEmpty())
            return;
        m_bus.disconnect(
            service, m_transaction, transactionInterface, u"Package"_s, this, SLOT(package(uint, QString, QString)));
        m_bus.disconnect(service, m_transaction, transactionInterface, u"Finished"_s, this, SLOT(finished(uint, uint)));
        m_bus.disconnect(
            service, m_transaction, transactionInterface, u"ErrorCode"_s, this, SLOT(errorCode(uint, QString)));
        m_transaction.clear();
    }

    void fail(const QString& reason)
    {
        VeyraLog::appState().info(u"Update check: "_s + reason);
        finish({});
    }

    void finish(UpdateSource::Answer answer)
    {
        if (!m_completion)
            return;
        disconnectTransaction();
        m_deadline.stop();
        auto completion = std::exchange(m_completion, {});
        completion(std::move(answer));
        deleteLater();
    }

    QDBusConnection m_bus;
    QString m_packageName;
    std::function<void(UpdateSource::Answer)> m_completion;
    QTimer m_deadline;
    QString m_transaction;
    Stage m_stage = Stage::resolving;
    QString m_installedVersion;
    QString m_newerVersion;
};

PackageKitUpdateSource::PackageKitUpdateSource(QDBusConnection bus, QString packageName, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_packageName(std::move(packageName))
{ }

void PackageKitUpdateSource::checkForUpdate(std::function<void(Answer)> completion)
{
    if (!m_bus.isConnected()) {
        VeyraLog::appState().info(u"Update check: no system bus"_s);
        QTimer::singleShot(0, this, [completion = std::move(completion)] { completion({}); });
        return;
    }
    auto* check = new PackageKitCheck(m_bus, m_packageName, std::move(completion));
    check->setParent(this);
}

std::pair<QString, QString> PackageKitUpdateSource::nameAndVersion(const QString& packageId)
{
    const auto parts = packageId.split(u';');
    if (parts.size() < 2)
        return {};
    return { parts.at(0), parts.at(1) };
}

#include "PackageKitUpdateSource.moc"
