#pragma once

#include "logging/LastingCondition.h"
#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <optional>

class QDBusPendingCallWatcher;

// Desktop notifications through the freedesktop notification server on the session bus. Categories become
// action buttons, a repeated identifier replaces its earlier notification, and answers count only when they come
// from the server that currently owns the name, for a notification this process posted.
class FreedesktopNotificationCenter final : public NotificationCenter {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    // How long a call waits for the server's answer. A server that lets a notice wait this long counts as stalled:
    // nothing more is sent until it answers again.
    static constexpr int callTimeoutMilliseconds = 3000;
    // Notices and removals waiting for a server that has stopped answering; beyond this the oldest notice gives way.
    // What waits is current: a notice whose finding has gone is withdrawn and, while the server is silent, a newer
    // one of the same identifier replaces it.
    static constexpr qsizetype queueLimit = 64;
    // While the server answers, every notice waits its turn, however many findings come at once (a calendar of
    // many bots at launch); only beyond this many does the oldest give way.
    static constexpr qsizetype answeringQueueLimit = 4096;

    explicit FreedesktopNotificationCenter(
        const QDBusConnection& connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void setNotificationCategories(const QList<NotificationCategory>& categories) override;
    void add(const NotificationRequest& request) override;
    void removeDeliveredNotifications(const QStringList& identifiers) override;
    void withdrawPendingNotifications(const QStringList& identifiers) override;
    // "authorized" when a server answers GetServerInformation, else "denied": Linux has no permission to ask.
    void requestNotificationSettings() override;
    // Nothing to ask on Linux: answers "granted" in a later turn of the event loop.
    void requestAuthorization() override;

    // A body as the server shows it: `&`, `<` and `>` escaped when the server reads markup.
    static QString bodyText(const QString& plainText, bool serverReadsMarkup);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message);
    void onNotificationClosed(uint id, uint reason, const QDBusMessage& message);
    void replayHeldSignals();

private:
    struct Operation {
        bool close = false;
        NotificationRequest request; // for close: only the identifier
        quint64 generation = 0; // the server generation it was queued under
    };

    void onOwnerChanged(const QString& newOwner);
    void fetchCapabilities();
    void onCapabilities(QDBusPendingCallWatcher* watcher, quint64 generation);
    void enqueue(const Operation& operation);
    // Lets the oldest notices give way until no more than `limit` wait.
    void keepWithin(qsizetype limit);
    void dropQueuedNotices(const QStringList& identifiers);
    void pump();
    void probe();
    void onNotifyFailed(const QDBusError& error);
    // A call was answered in time.
    void noteAnswered();
    void sendNotify(const NotificationRequest& request);
    void sendClose(const QString& identifier);
    bool isFromServer(const QDBusMessage& message) const;
    void forget(uint id);
    QDBusMessage call(const QString& method) const;

    QDBusConnection m_connection;
    QDBusServiceWatcher m_watcher;
    QHash<QString, QList<NotificationAction>> m_categories;
    QString m_owner; // the unique bus name of the server the capabilities came from
    std::optional<QStringList> m_capabilities;
    bool m_capabilitiesPending = false;
    bool m_notifyPending = false;
    // A Notify went unanswered: what waits stays queued until the server answers a probe.
    bool m_stalled = false;
    bool m_probePending = false;
    LastingCondition m_droppingNotices; // until the server answers again or another takes its place
    // A server that stalls is said once while it keeps stalling and waking, and again once it has answered in time
    // for this long.
    static constexpr qint64 answeringSettleMilliseconds = 60000;
    LastingCondition m_stallLog { answeringSettleMilliseconds };
    QElapsedTimer m_monotonic;
    // The server's signals that came in while a Notify was unanswered: Qt may hand over the reply after signals
    // the server sent later, which can name the id that reply brings.
    QList<QDBusMessage> m_heldSignals;
    quint64 m_generation = 0; // moves on whenever the server changes; replies of older ones are ignored
    QList<Operation> m_queue;
    QHash<QString, uint> m_serverIds;
    QHash<uint, QString> m_identifiers;
    LastingCondition m_serverMissing; // until a server answers
};
