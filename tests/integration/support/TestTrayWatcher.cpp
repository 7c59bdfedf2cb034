#include "integration/support/TestTrayWatcher.h"

#include "linux/desktop/StatusNotifierItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class TestTrayWatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit TestTrayWatcherAdaptor(TestTrayWatcher* watcher)
        : QDBusAbstractAdaptor(watcher)
        , m_watcher(watcher)
    { }
    QStringList items() const { return m_watcher->items(); }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // For the watcher itself, not a method on the bus.
    void announceUnregistered(const QString& service) { Q_EMIT StatusNotifierItemUnregistered(service); }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message)
    {
        m_watcher->registerItem(service, message.service());
        Q_EMIT StatusNotifierItemRegistered(service);
    }
    void RegisterStatusNotifierHost(const QString&) { Q_EMIT StatusNotifierHostRegistered(); }

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    TestTrayWatcher* m_watcher;
};

TestTrayWatcher::TestTrayWatcher(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<QList<StatusNotifierPixmap>>();
    new TestTrayWatcherAdaptor(this);
}

TestTrayWatcher::~TestTrayWatcher()
{
    if (m_started) {
        m_bus.unregisterObject(QString::fromLatin1(StatusNotifierItem::watcherPath));
        m_bus.unregisterService(QString::fromLatin1(StatusNotifierItem::watcherService));
    }
}

bool TestTrayWatcher::start()
{
    if (!m_bus.registerObject(
            QString::fromLatin1(StatusNotifierItem::watcherPath), this, QDBusConnection::ExportAdaptors))
        return false;
    m_started = m_bus.registerService(QString::fromLatin1(StatusNotifierItem::watcherService));
    return m_started;
}

void TestTrayWatcher::registerItem(const QString& service, const QString& sender)
{
    // An item may pass its object path instead of a bus name; then the caller's own name is the service.
    const QString name = service.startsWith(u'/') ? sender : service;
    m_items.append(name);
    Q_EMIT itemRegistered(name);
}

void TestTrayWatcher::drop(const QString& service)
{
    m_items.removeAll(service);
    announceUnregistered(service);
}

void TestTrayWatcher::announceUnregistered(const QString& service)
{
    findChild<TestTrayWatcherAdaptor*>()->announceUnregistered(service);
}

QString TestTrayWatcher::waitForItem(int timeoutMs)
{
    if (m_items.isEmpty()) {
        QSignalSpy spy(this, &TestTrayWatcher::itemRegistered);
        spy.wait(timeoutMs);
    }
    return m_items.isEmpty() ? QString() : m_items.constLast();
}

QImage TestTrayWatcher::icon(const QString& service) const
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(StatusNotifierItem::itemPath), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierItem"_s << u"IconPixmap"_s;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    const QDBusArgument argument
        = reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
    QList<StatusNotifierPixmap> pixmaps;
    argument >> pixmaps;
    QImage largest;
    for (const StatusNotifierPixmap& pixmap : std::as_const(pixmaps)) {
        if (pixmap.width > largest.width())
            largest = pixmap.toImage();
    }
    return largest;
}

bool TestTrayWatcher::activate(const QString& service, QPoint point) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, QString::fromLatin1(StatusNotifierItem::itemPath), u"org.kde.StatusNotifierItem"_s, u"Activate"_s);
    call << point.x() << point.y();
    return m_bus.call(call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

#include "TestTrayWatcher.moc"
