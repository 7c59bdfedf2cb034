#pragma once

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A private session bus of one test with the tests' notification server on it: tests running side by side in the
// one rig each have their own server, capabilities and record of calls.
class NotificationServerRig {
public:
    NotificationServerRig();
    ~NotificationServerRig();
    NotificationServerRig(const NotificationServerRig&) = delete;
    NotificationServerRig& operator=(const NotificationServerRig&) = delete;

    // False when the bus did not start.
    bool isReady() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    // A new connection to the private bus under its own name.
    QDBusConnection connect(const QString& name) const;

    // Starts the server with these capabilities and waits until it owns the name.
    bool startServer(const QStringList& capabilities = { QStringLiteral("actions"), QStringLiteral("body"),
                         QStringLiteral("body-markup"), QStringLiteral("sound") });
    void stopServer();

    // Every call the server received, oldest first; only those of one method.
    QJsonArray calls() const;
    QList<QJsonObject> calls(const QString& method) const;
    // Waits until the server received at least `count` calls of the method.
    bool waitForCalls(const QString& method, int count, int timeoutMs = 5000) const;

    // Makes the server stop answering (its calls are held) or wake and work through what it held.
    void setAnswering(bool answering) const;
    // Makes the server answer each notice this long after it came (0: at once); other calls are answered at once.
    void setAnswerDelay(int milliseconds) const;
    // The methods of the calls the stalled server holds, oldest first.
    QStringList heldCalls() const;

    void emitActionInvoked(uint id, const QString& actionKey) const;
    void emitNotificationClosed(uint id, uint reason) const;
    // From the server's second connection, which does not own the name: broadcast, or to one destination.
    void emitForeignActionInvoked(uint id, const QString& actionKey, const QString& destination = QString()) const;

private:
    QDBusMessage control(const QString& method, const QVariantList& arguments = {}) const;

    QTemporaryDir m_dir;
    QProcess m_bus;
    std::unique_ptr<QProcess> m_server;
    QString m_address;
    QString m_controlName;
};
