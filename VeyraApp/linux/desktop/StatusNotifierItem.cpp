#include "linux/desktop/StatusNotifierItem.h"

#include "logging/LastingCondition.h"
#include "logging/VeyraLog.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {
constexpr auto watcherInterface = "org.kde.StatusNotifierWatcher";
constexpr int hostQueryTimeoutMs = 500;
// The menu's items: the root (its children are the menu) and the one entry.
constexpr int menuRootId = 0;
constexpr int menuEntryId = 1;
// The layout never changes.
constexpr uint menuRevision = 1;
// A host sends a few events per item in one group (opened, clicked, closed): a group larger than this is refused
// unread.
constexpr qsizetype maxEventGroup = 16;
const QString invalidArgs = u"org.freedesktop.DBus.Error.InvalidArgs"_s;

// Asks the watcher for one of its properties.
QDBusMessage watcherPropertyQuery(const QString& property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(StatusNotifierItem::watcherService),
        QString::fromLatin1(StatusNotifierItem::watcherPath), u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << QString::fromLatin1(watcherInterface) << property;
    return get;
}
} // namespace

StatusNotifierPixmap StatusNotifierPixmap::fromImage(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap { argb.width(), argb.height(), QByteArray() };
    pixmap.data.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto* out = reinterpret_cast<quint32*>(pixmap.data.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

QImage StatusNotifierPixmap::toImage() const
{
    if (width <= 0 || height <= 0 || data.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const quint32*>(data.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qFromBigEndian(*in++);
    }
    return image;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.data;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.iconPixmaps << toolTip.title << toolTip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.iconPixmaps >> toolTip.title >> toolTip.description;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const DBusMenuLayoutItem& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children.append(qdbus_cast<DBusMenuLayoutItem>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// The events of an EventGroup call as far as they are read: a group longer than any host sends is not read past
// that length (a caller's 20,000 events cost nothing to refuse).
struct DBusMenuEventGroup {
    QList<DBusMenuEvent> events;
    bool oversized = false;
};
Q_DECLARE_METATYPE(DBusMenuEventGroup)

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEventGroup& group)
{
    argument << group.events;
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEventGroup& group)
{
    argument.beginArray();
    while (!argument.atEnd() && !group.oversized) {
        DBusMenuEvent event;
        argument >> event;
        group.events.append(event);
        group.oversized = group.events.size() > maxEventGroup;
    }
    argument.endArray(); // the rest is passed over unread
    return argument;
}

// The item's menu on the bus (com.canonical.dbusmenu), as tray hosts read it: a root whose one child is the
// entry. Ids and property names come from whoever calls, so unknown ones are answered with an error or left out.
class StatusNotifierMenu : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    explicit StatusNotifierMenu(StatusNotifierItem* item)
        : QObject(item)
        , m_item(item)
    { }

    uint version() const { return 3; }
    QString textDirection() const { return u"ltr"_s; }
    QString status() const { return u"normal"_s; }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames, DBusMenuLayoutItem& layout)
    {
        if (!knows(parentId))
            return 0;
        layout = item(parentId, propertyNames);
        if (parentId == menuRootId && recursionDepth != 0)
            layout.children.append(item(menuEntryId, propertyNames));
        return menuRevision;
    }

    QList<DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
    {
        QList<DBusMenuItemProperties> found;
        for (const int id : ids) {
            if ((id == menuRootId || id == menuEntryId)
                && std::none_of(found.cbegin(), found.cend(), [id](const auto& each) { return each.id == id; }))
                found.append({ id, item(id, propertyNames).properties });
        }
        return found;
    }

    QDBusVariant GetProperty(int id, const QString& name)
    {
        if (!knows(id))
            return {};
        const QVariantMap properties = item(id, { name }).properties;
        if (properties.isEmpty()) {
            sendErrorReply(invalidArgs, u"The menu item has no property of that name"_s);
            return {};
        }
        return QDBusVariant(properties.first());
    }

    void Event(int id, const QString& eventId, const QDBusVariant&, uint)
    {
        if (knows(id) && isClick(id, eventId))
            click();
    }

    // libdbusmenu's hosts (xfce4-panel) send their events and ask before showing in groups; the ids the menu does
    // not have come back as errors. The entry is chosen once per group however often the group clicks it.
    QList<int> EventGroup(const DBusMenuEventGroup& group)
    {
        if (group.oversized) {
            sendErrorReply(invalidArgs, u"The menu takes at most %1 events in a group"_s.arg(maxEventGroup));
            return {};
        }
        const QList<DBusMenuEvent>& events = group.events;
        QList<int> unknown;
        bool clicked = false;
        for (const DBusMenuEvent& event : events) {
            if (isItem(event.id))
                clicked = clicked || isClick(event.id, event.eventId);
            else
                unknown.append(event.id);
        }
        if (clicked)
            click();
        if (!events.isEmpty() && unknown.size() == events.size())
            sendErrorReply(invalidArgs, u"The menu has none of those items"_s);
        return unknown;
    }

    bool AboutToShow(int id)
    {
        (void)knows(id);
        return false;
    }

    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
    {
        for (const int id : ids) {
            if (!isItem(id))
                idErrors.append(id);
        }
        return {};
    }

private:
    static bool isItem(int id) { return id == menuRootId || id == menuEntryId; }

    bool knows(int id)
    {
        if (isItem(id))
            return true;
        sendErrorReply(invalidArgs, u"The menu has no item %1"_s.arg(id));
        return false;
    }

    static bool isClick(int id, const QString& eventId) { return id == menuEntryId && eventId == u"clicked"_s; }

    // The entry was clicked by the caller: chosen when that is the tray, else logged once per caller in a row.
    void click()
    {
        const QString sender = message().service();
        if (!m_item->isTrayPeer(sender)) {
            if (m_ignoredCaller.holds(sender))
                VeyraLog::appState().notice(
                    u"Ignored a click on the tray menu sent by a program that is not the tray"_s);
            return;
        }
        m_ignoredCaller.over();
        // After the reply: opening what the entry opens may take a moment.
        QTimer::singleShot(0, m_item, &StatusNotifierItem::emitMenuEntryChosen);
    }

    // The item's properties (those asked for; all when none are named), without children.
    DBusMenuLayoutItem item(int id, const QStringList& propertyNames) const
    {
        QVariantMap all;
        if (id == menuRootId) {
            all.insert(u"children-display"_s, u"submenu"_s);
        } else {
            all.insert(u"label"_s, m_item->menuEntry());
            all.insert(u"enabled"_s, true);
            all.insert(u"visible"_s, true);
        }
        if (propertyNames.isEmpty())
            return { id, all, {} };
        QVariantMap asked;
        for (const QString& name : propertyNames) {
            if (all.contains(name))
                asked.insert(name, all.value(name));
        }
        return { id, asked, {} };
    }

    StatusNotifierItem* m_item;
    LastingCondition m_ignoredCaller; // the last caller whose clicks were ignored, until the tray's click
};

// The item's face on the bus: the properties and methods that tray hosts read and call.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QList<StatusNotifierPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    { }

    QString category() const { return u"ApplicationStatus"_s; }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return u"Active"_s; }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    QList<StatusNotifierPixmap> iconPixmap() const { return m_item->iconPixmaps(); }
    QList<StatusNotifierPixmap> noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return m_item->toolTip(); }
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const
    {
        return QDBusObjectPath(
            m_item->menuEntry().isEmpty() ? u"/NO_DBUSMENU"_s : QString::fromLatin1(StatusNotifierItem::menuPath));
    }

public Q_SLOTS:
    void Activate(int x, int y) { m_item->emitActivated(QPoint(x, y)); }
    void ContextMenu(int x, int y) { m_item->emitActivated(QPoint(x, y)); }
    void SecondaryActivate(int, int) { }
    void Scroll(int, const QString&) { }

Q_SIGNALS:
    // The icon, the tool tip or the title changed.
    void NewIcon();
    void NewToolTip();
    void NewTitle();
    void NewStatus(const QString& status); // NOLINT(readability-inconsistent-declaration-parameter-name)

private:
    StatusNotifierItem* m_item;
};

StatusNotifierItem::StatusNotifierItem(QString id, QString title, QObject* parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus())
    , m_id(std::move(id))
    , m_title(std::move(title))
    , m_serviceName(u"org.kde.StatusNotifierItem-%1-1"_s.arg(QCoreApplication::applicationPid()))
    , m_scheduler(timerScheduler(this))
{
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<QList<StatusNotifierPixmap>>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
    qDBusRegisterMetaType<DBusMenuLayoutItem>();
    qDBusRegisterMetaType<DBusMenuItemProperties>();
    qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<QList<DBusMenuEvent>>();
    qDBusRegisterMetaType<DBusMenuEventGroup>();
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_started && m_bus.isConnected()) {
        m_bus.unregisterObject(QString::fromLatin1(itemPath));
        m_bus.unregisterObject(QString::fromLatin1(menuPath));
        m_bus.unregisterService(m_serviceName);
    }
}

void StatusNotifierItem::start()
{
    if (m_started)
        return;
    if (!m_bus.isConnected()) {
        VeyraLog::appState().notice(u"No session bus: the tray icon can only be offered through an XEmbed tray"_s);
        return;
    }
    m_started = true;
    if (!m_bus.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors)
        || !m_bus.registerService(m_serviceName)) {
        VeyraLog::appState().error(
            u"Could not offer the tray icon on the session bus: "_s + m_bus.lastError().message());
        return;
    }
    if (!m_menuEntry.isEmpty()
        && !m_bus.registerObject(QString::fromLatin1(menuPath), new StatusNotifierMenu(this),
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        VeyraLog::appState().error(
            u"Could not offer the tray icon's menu on the session bus: "_s + m_bus.lastError().message());
    }
    const QString watcher = QString::fromLatin1(watcherService);
    m_watcher = new QDBusServiceWatcher(watcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) {
            if (newOwner.isEmpty())
                watcherGone();
            else
                watcherAppeared();
        });
    m_bus.connect(watcher, QString::fromLatin1(watcherPath), QString::fromLatin1(watcherInterface),
        u"StatusNotifierHostRegistered"_s, this, SLOT(checkHostSlot()));
    m_bus.connect(watcher, QString::fromLatin1(watcherPath), QString::fromLatin1(watcherInterface),
        u"StatusNotifierHostUnregistered"_s, this, SLOT(checkHostSlot()));
    m_bus.connect(watcher, QString::fromLatin1(watcherPath), QString::fromLatin1(watcherInterface),
        u"StatusNotifierItemUnregistered"_s, this, SLOT(itemUnregisteredSlot(QString)));

    if (m_bus.interface()->isServiceRegistered(watcher)) {
        // Answered at once, so that the caller knows whether a host shows the item before it decides on a fallback.
        const QDBusMessage reply
            = m_bus.call(watcherPropertyQuery(u"IsStatusNotifierHostRegistered"_s), QDBus::Block, hostQueryTimeoutMs);
        const bool host = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
        m_hostAvailable = host;
        registerWithWatcher();
    }
}

bool StatusNotifierItem::isTrayPeer(const QString& sender) const
{
    QDBusConnectionInterface* bus = m_bus.interface();
    if (!bus || sender.isEmpty())
        return false;
    if (bus->serviceOwner(QString::fromLatin1(watcherService)).value() == sender)
        return true;
    const QStringList names = bus->registeredServiceNames().value();
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) {
        return name.startsWith(QLatin1StringView(hostServicePrefix)) && bus->serviceOwner(name).value() == sender;
    });
}

void StatusNotifierItem::checkHostSlot()
{
    checkHost();
}

void StatusNotifierItem::itemUnregisteredSlot(const QString& service)
{
    if (!namesThisItem(service))
        return;
    m_registered = false;
    if (m_dropCheckPending)
        return;
    // GNOME Shell's extension drops an item whose properties its start-up lost (its watch on the item's bus name
    // clears them when that watch reports after the first read of them): a new registration starts it afresh.
    m_dropCheckPending = true;
    m_scheduler(reofferDelay, [this] {
        m_dropCheckPending = false;
        offerAgainIfDropped();
    });
}

void StatusNotifierItem::offerAgainIfDropped()
{
    // The watcher's list decides, not the signal: it may be late, about a registration that a newer one replaced.
    auto* call
        = new QDBusPendingCallWatcher(m_bus.asyncCall(watcherPropertyQuery(u"RegisteredStatusNotifierItems"_s)), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        // Without a watcher the item registers when one appears.
        if (reply.isError())
            return;
        const QStringList items = reply.value().variant().toStringList();
        if (std::any_of(items.cbegin(), items.cend(), [this](const QString& item) { return namesThisItem(item); })) {
            m_registered = true;
            return;
        }
        if (m_reoffers >= maxReoffers) {
            VeyraLog::appState().notice(
                u"The tray dropped the icon again; it is offered anew only when the tray restarts"_s);
            return;
        }
        ++m_reoffers;
        VeyraLog::appState().notice(
            u"The tray dropped the icon; offering it again (%1 of %2)"_s.arg(m_reoffers).arg(maxReoffers));
        registerWithWatcher();
    });
}

bool StatusNotifierItem::namesThisItem(const QString& entry) const
{
    return entry == m_serviceName || (entry.startsWith(m_serviceName) && entry.at(m_serviceName.size()) == u'/');
}

void StatusNotifierItem::watcherAppeared()
{
    m_reoffers = 0;
    registerWithWatcher();
    checkHost();
}

void StatusNotifierItem::watcherGone()
{
    m_registered = false;
    setHostAvailable(false);
}

void StatusNotifierItem::checkHost()
{
    auto* call = new QDBusPendingCallWatcher(
        m_bus.asyncCall(watcherPropertyQuery(u"IsStatusNotifierHostRegistered"_s), hostQueryTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        setHostAvailable(!reply.isError() && reply.value().variant().toBool());
    });
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService),
        QString::fromLatin1(watcherPath), QString::fromLatin1(watcherInterface), u"RegisterStatusNotifierItem"_s);
    call << m_serviceName;
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<> reply = *finished;
        if (reply.isError()) {
            VeyraLog::appState().error(u"The tray watcher refused the icon: "_s + reply.error().message());
            return;
        }
        m_registered = true;
        Q_EMIT registered();
    });
}

void StatusNotifierItem::setHostAvailable(bool available)
{
    if (m_hostAvailable == available)
        return;
    m_hostAvailable = available;
    Q_EMIT hostAvailableChanged(available);
}

void StatusNotifierItem::setIcon(const QList<QImage>& images)
{
    m_pixmaps.clear();
    for (const QImage& image : images)
        m_pixmaps.append(StatusNotifierPixmap::fromImage(image));
    if (auto* adaptor = findChild<StatusNotifierItemAdaptor*>())
        Q_EMIT adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString& text)
{
    m_toolTipText = text;
    if (auto* adaptor = findChild<StatusNotifierItemAdaptor*>())
        Q_EMIT adaptor->NewToolTip();
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    return { QString(), {}, m_title, m_toolTipText };
}

#include "StatusNotifierItem.moc"
