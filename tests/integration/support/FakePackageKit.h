#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>

// A package manager daemon of our own under PackageKit's name on the test session bus, on a connection of its own
// so that it is a separate peer from the code under test. It answers Resolve and GetUpdates from two lists of
// package ids and records every call.
class FakePackageKit : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.PackageKit")

public:
    FakePackageKit(QStringList installed, QStringList updates);
    ~FakePackageKit() override;

    bool isRunning() const { return m_running; }
    const QStringList& calls() const { return m_calls; }

public Q_SLOTS:
    QDBusObjectPath CreateTransaction();

private:
    QDBusConnection m_bus;
    QStringList m_installed;
    QStringList m_updates;
    QStringList m_calls;
    int m_count = 0;
    bool m_running = false;
};
