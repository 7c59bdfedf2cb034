// The tests' own freedesktop notification server: takes org.freedesktop.Notifications on a bus, records every
// call, and on request emits the server's signals, also from a second connection that does not own the name.
//
//   veyra_test_notification_server [--address BUS] [--capabilities actions,body-markup,sound]
//
// Prints "ready" once the name is taken. Its control interface, com.orvane.VeyraTest.NotificationServer at
// /control: Calls() gives the recorded calls as JSON (a Notify with the milliseconds since the server started at which
// it was served); EmitActionInvoked, EmitNotificationClosed and EmitForeignActionInvoked (broadcast, or to one
// destination) send the signals. SetAnswering(false) makes the server stall as a hung one does: calls of the
// notification interface are held unanswered (Held() names them) until SetAnswering(true) works through them in order;
// only then do they count as received. SetAnswerDelay(ms) makes it slow: each Notify is served and answered that long
// after it came.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const QString serviceName = u"org.freedesktop.Notifications"_s;
const QString objectPath = u"/org/freedesktop/Notifications"_s;

QJsonValue plain(const QVariant& value)
{
    if (value.canConvert<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    if (value.typeId() == QMetaType::UChar)
        return int(value.value<uchar>());
    return QJsonValue::fromVariant(value);
}
} // namespace

// The notification interface itself.
class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    Server(QStringList capabilities, QDBusConnection connection, QDBusConnection foreign)
        : m_capabilities(std::move(capabilities))
        , m_connection(std::move(connection))
        , m_foreign(std::move(foreign))
    {
        m_uptime.start();
    }

    QJsonArray calls;

public Q_SLOTS:
    QStringList GetCapabilities()
    {
        if (hold())
            return {};
        calls.append(QJsonObject { { u"method"_s, u"GetCapabilities"_s } });
        return m_capabilities;
    }

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        if (hold())
            return {};
        vendor = u"Veyra tests"_s;
        version = u"1"_s;
        specVersion = u"1.2"_s;
        return u"veyra-test-notification-server"_s;
    }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        if (hold())
            return 0;
        if (m_notifyDelayMs > 0 && calledFromDBus()) {
            // A slow server: the notice is served (and answered) a while after it came.
            setDelayedReply(true);
            QTimer::singleShot(m_notifyDelayMs, this, [this, call = message()] { m_connection.send(answer(call)); });
            return 0;
        }
        const uint id = replacesId != 0 && m_open.contains(replacesId) ? replacesId : ++m_lastId;
        m_open.insert(id);
        QJsonObject hintObject;
        for (auto it = hints.cbegin(); it != hints.cend(); ++it)
            hintObject.insert(it.key(), plain(it.value()));
        calls.append(QJsonObject { { u"method"_s, u"Notify"_s }, { u"app_name"_s, appName },
            { u"replaces_id"_s, qint64(replacesId) }, { u"app_icon"_s, appIcon }, { u"summary"_s, summary },
            { u"body"_s, body }, { u"actions"_s, QJsonArray::fromStringList(actions) }, { u"hints"_s, hintObject },
            { u"expire_timeout"_s, expireTimeout }, { u"id"_s, qint64(id) }, { u"received_ms"_s, m_uptime.elapsed() },
            { u"received_utc_ms"_s, QDateTime::currentMSecsSinceEpoch() } });
        return id;
    }

    void CloseNotification(uint id)
    {
        if (hold())
            return;
        calls.append(QJsonObject { { u"method"_s, u"CloseNotification"_s }, { u"id"_s, qint64(id) } });
        if (m_open.remove(id))
            emitSignal(m_connection, u"NotificationClosed"_s, { id, 3u });
    }

Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString& actionKey);

public:
    void emitSignal(QDBusConnection& connection, const QString& name, const QVariantList& arguments,
        const QString& destination = QString())
    {
        QDBusMessage message = destination.isEmpty()
            ? QDBusMessage::createSignal(objectPath, serviceName, name)
            : QDBusMessage::createTargetedSignal(destination, objectPath, serviceName, name);
        message.setArguments(arguments);
        connection.send(message);
    }

    // Stalls or wakes; on waking, the held calls are served and answered in the order they came.
    void setAnswering(bool answering)
    {
        m_answering = answering;
        if (!answering)
            return;
        const QList<QDBusMessage> held = std::exchange(m_held, {});
        for (const QDBusMessage& call : held)
            m_connection.send(answer(call));
    }
    // Each notice is served this long after it came (0: at once).
    void setNotifyDelay(int milliseconds) { m_notifyDelayMs = milliseconds; }
    // Serves a call that was kept to answer later; its reply.
    QDBusMessage answer(const QDBusMessage& call)
    {
        const QVariantList a = call.arguments();
        const QString member = call.member();
        if (member == u"Notify"_s) {
            const int delay = std::exchange(m_notifyDelayMs, 0); // this one waited already
            const uint id = Notify(a.value(0).toString(), a.value(1).toUInt(), a.value(2).toString(),
                a.value(3).toString(), a.value(4).toString(), a.value(5).toStringList(),
                qdbus_cast<QVariantMap>(a.value(6)), a.value(7).toInt());
            m_notifyDelayMs = delay;
            return call.createReply(id);
        }
        if (member == u"GetCapabilities"_s)
            return call.createReply(GetCapabilities());
        if (member == u"GetServerInformation"_s) {
            QString vendor;
            QString version;
            QString specVersion;
            const QString name = GetServerInformation(vendor, version, specVersion);
            return call.createReply(QVariantList { name, vendor, version, specVersion });
        }
        CloseNotification(a.value(0).toUInt());
        return call.createReply();
    }
    QStringList heldMethods() const
    {
        QStringList methods;
        for (const QDBusMessage& call : m_held)
            methods.append(call.member());
        return methods;
    }

    QDBusConnection& connection() { return m_connection; }
    QDBusConnection& foreign() { return m_foreign; }

private:
    // While stalled: keeps the call to answer later.
    bool hold()
    {
        if (m_answering || !calledFromDBus())
            return false;
        setDelayedReply(true);
        m_held.append(message());
        return true;
    }

    QStringList m_capabilities;
    QDBusConnection m_connection;
    QDBusConnection m_foreign;
    QSet<uint> m_open;
    uint m_lastId = 0;
    bool m_answering = true;
    int m_notifyDelayMs = 0;
    QElapsedTimer m_uptime;
    QList<QDBusMessage> m_held;
};

// What the tests ask of the server.
class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.orvane.VeyraTest.NotificationServer")

public:
    explicit Control(Server& server)
        : m_server(server)
    { }

public Q_SLOTS:
    QString Calls() { return QString::fromUtf8(QJsonDocument(m_server.calls).toJson(QJsonDocument::Compact)); }
    void SetAnswering(bool answering) { m_server.setAnswering(answering); }
    void SetAnswerDelay(int milliseconds) { m_server.setNotifyDelay(milliseconds); }
    QStringList Held() { return m_server.heldMethods(); }
    void EmitActionInvoked(uint id, const QString& actionKey)
    {
        m_server.emitSignal(m_server.connection(), u"ActionInvoked"_s, { id, actionKey });
    }
    void EmitNotificationClosed(uint id, uint reason)
    {
        m_server.emitSignal(m_server.connection(), u"NotificationClosed"_s, { id, reason });
    }
    void EmitForeignActionInvoked(uint id, const QString& actionKey, const QString& destination)
    {
        m_server.emitSignal(m_server.foreign(), u"ActionInvoked"_s, { id, actionKey }, destination);
        // A round trip on the same connection: the bus has routed the signal before this call returns.
        m_server.foreign().call(QDBusMessage::createMethodCall(
            u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus"_s, u"GetId"_s));
    }

private:
    Server& m_server;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption address(u"address"_s, u"The bus to serve on (default: the session bus)."_s, u"bus"_s);
    const QCommandLineOption capabilities(
        u"capabilities"_s, u"Comma-separated capabilities."_s, u"list"_s, u"actions,body,body-markup,sound"_s);
    parser.addOptions({ address, capabilities });
    parser.process(app);

    const auto open = [&](const QString& name) {
        return parser.isSet(address) ? QDBusConnection::connectToBus(parser.value(address), name)
                                     : QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    };
    QDBusConnection connection = open(u"server"_s);
    QDBusConnection foreign = open(u"foreign"_s);
    if (!connection.isConnected() || !foreign.isConnected()) {
        std::fprintf(stderr, "no bus: %s\n", qPrintable(connection.lastError().message()));
        return 1;
    }
    Server server(parser.value(capabilities).split(u',', Qt::SkipEmptyParts), connection, foreign);
    Control control(server);
    connection.registerObject(objectPath, &server, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
    connection.registerObject(u"/control"_s, &control, QDBusConnection::ExportAllSlots);
    if (!connection.registerService(serviceName)) {
        std::fprintf(
            stderr, "%s is taken: %s\n", qPrintable(serviceName), qPrintable(connection.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "veyra_test_notification_server.moc"
