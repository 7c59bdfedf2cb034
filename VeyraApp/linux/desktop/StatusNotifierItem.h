#pragma once

#include "platform/Scheduler.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <functional>

class QDBusServiceWatcher;

// One image of an item's icon as the tray protocol carries it: ARGB32 in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray data;

    static StatusNotifierPixmap fromImage(const QImage& image);
    QImage toImage() const;
};
Q_DECLARE_METATYPE(StatusNotifierPixmap)
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);

struct StatusNotifierToolTip {
    QString iconName;
    QList<StatusNotifierPixmap> iconPixmaps;
    QString title;
    QString description;
};
Q_DECLARE_METATYPE(StatusNotifierToolTip)
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

// A menu item as the dbusmenu protocol lays it out (GetLayout): its id, its properties and its children.
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayoutItem> children;
};
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item);

// A menu item's properties as GetGroupProperties gives them.
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(DBusMenuItemProperties)
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);

// One of the events that EventGroup carries.
struct DBusMenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
Q_DECLARE_METATYPE(DBusMenuEvent)
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

// The tray icon as a StatusNotifierItem on the session bus. Unlike Qt's own, it follows the tray host
// coming and going for the life of the process and passes on where the user clicked.
class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    static constexpr const char* menuPath = "/MenuBar";
    static constexpr const char* hostServicePrefix = "org.kde.StatusNotifierHost-";
    // A watcher may drop the item it took (GNOME Shell's AppIndicator extension does when its own start-up of the
    // item trips over itself): the item is offered again this long after, at most this many times per watcher.
    static constexpr std::chrono::milliseconds reofferDelay { 1000 };
    static constexpr int maxReoffers = 3;

    StatusNotifierItem(QString id, QString title, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Whether a tray host shows items now (a watcher runs and a host has registered with it).
    bool isHostAvailable() const { return m_hostAvailable; }
    // Whether the watcher has taken this item (and not dropped it since).
    bool isRegistered() const { return m_registered; }
    const QString& serviceName() const { return m_serviceName; }

    // Starts offering the item: registers with the watcher now and whenever a watcher appears.
    void start();
    void setIcon(const QList<QImage>& images);
    void setToolTip(const QString& text);
    // Offers a menu of one entry with that label (call before start()). Hosts that open an item's menu on a
    // primary click rather than activating it (GNOME Shell's AppIndicator extension does, for a single click)
    // show it; choosing the entry emits `menuEntryChosen`.
    void setMenuEntry(const QString& label) { m_menuEntry = label; }
    const QString& menuEntry() const { return m_menuEntry; }
    // Where the delay before offering the item again runs (a timer by default).
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    // Whether the unique bus name `sender` is the tray's watcher or one of its registered hosts, the only
    // peers whose menu events count.
    bool isTrayPeer(const QString& sender) const;

    // For the bus adaptor.
    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    const QList<StatusNotifierPixmap>& iconPixmaps() const { return m_pixmaps; }
    StatusNotifierToolTip toolTip() const;
    void emitActivated(QPoint point) { Q_EMIT activated(point); }
    void emitMenuEntryChosen() { Q_EMIT menuEntryChosen(); }

Q_SIGNALS:
    // The user clicked the item; `point` is where, in screen coordinates, as the host says (may be 0,0).
    void activated(QPoint point);
    // The user chose the menu's entry in the host's menu (no position comes with it).
    void menuEntryChosen();
    // A tray host appeared or went away.
    void hostAvailableChanged(bool available);
    // The watcher accepted the item (also when it is offered again after the watcher dropped it).
    void registered();

private Q_SLOTS:
    void checkHostSlot();
    void itemUnregisteredSlot(const QString& service);

private:
    void watcherAppeared();
    void watcherGone();
    void checkHost();
    void registerWithWatcher();
    void setHostAvailable(bool available);
    // Whether an entry of the watcher's list (or of its signals) names this item: its bus name, alone or with the
    // object path after it.
    bool namesThisItem(const QString& entry) const;
    void offerAgainIfDropped();

    QDBusConnection m_bus;
    QString m_id;
    QString m_title;
    QString m_toolTipText;
    QString m_menuEntry;
    QString m_serviceName;
    QList<StatusNotifierPixmap> m_pixmaps;
    QDBusServiceWatcher* m_watcher = nullptr;
    Scheduler m_scheduler;
    bool m_started = false;
    bool m_hostAvailable = false;
    bool m_registered = false;
    bool m_dropCheckPending = false;
    // Times the item was offered again to the current watcher after it dropped it.
    int m_reoffers = 0;
};
