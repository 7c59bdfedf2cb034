#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

// A tray watcher and host of the tests' own on the session bus (org.kde.StatusNotifierWatcher): records the
// items that register and reads their icons and calls their actions as a desktop's tray would.
class TestTrayWatcher : public QObject {
    Q_OBJECT

public:
    // On `bus` (the session bus by default).
    explicit TestTrayWatcher(const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~TestTrayWatcher() override;

    // Takes the watcher name with a host registered; false when the name is taken.
    bool start();
    const QStringList& items() const { return m_items; }
    // Spins the event loop until an item registers; its service name, or empty after the timeout.
    QString waitForItem(int timeoutMs);

    // The item's largest icon pixmap read over the bus (null when it cannot be read).
    QImage icon(const QString& service) const;
    // Calls the item's Activate(x, y).
    bool activate(const QString& service, QPoint point) const;
    // Gives the item up as a tray does that dropped it: takes it off the list and signals that it went away.
    void drop(const QString& service);
    // Signals that the item went away, leaving the list as it is (a late signal, or one about another item).
    void announceUnregistered(const QString& service);

    // For the bus adaptor.
    void registerItem(const QString& service, const QString& sender);

Q_SIGNALS:
    // An item registered.
    void itemRegistered(const QString& service);

private:
    QDBusConnection m_bus;
    QStringList m_items;
    bool m_started = false;
};
