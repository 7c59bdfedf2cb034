#include "linux/desktop/FreedesktopNotificationCenter.h"

#include "logging/VeyraLog.h"
#include "platform/BundleInfo.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const QString applicationName = u"Veyra"_s;
const QString desktopEntry = QString::fromLatin1(BundleInfo::bundleIdentifier);
const QString defaultSoundName = u"message-new-instant"_s;
constexpr qint32 serverDefaultTimeout = -1;
} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection& connection, QObject* parent)
    : NotificationCenter(parent)
    , m_connection(connection)
    , m_watcher(serviceName, connection, QDBusServiceWatcher::WatchForOwnerChange)
{
    m_monotonic.start();
    connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { onOwnerChanged(newOwner); });
    // The bus routes these only from the name's owner; onActionInvoked checks the sender again.
    m_connection.connect(serviceName, objectPath, interfaceName, u"ActionInvoked"_s, this,
        SLOT(onActionInvoked(uint, QString, QDBusMessage)));
    m_connection.connect(serviceName, objectPath, interfaceName, u"NotificationClosed"_s, this,
        SLOT(onNotificationClosed(uint, uint, QDBusMessage)));
    if (m_connection.isConnected())
        fetchCapabilities();
}

void FreedesktopNotificationCenter::setNotificationCategories(const QList<NotificationCategory>& categories)
{
    m_categories.clear();
    for (const NotificationCategory& category : categories)
        m_categories.insert(category.identifier, category.actions);
}

QString FreedesktopNotificationCenter::bodyText(const QString& plainText, bool serverReadsMarkup)
{
    // Text from other programs must not steer a terminal or forge lines in the server's own logs.
    QString printable = VeyraLog::escapeControlCharacters(plainText);
    if (!serverReadsMarkup)
        return printable;
    QString escaped;
    escaped.reserve(printable.size());
    for (const QChar c : printable) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotificationCenter::add(const NotificationRequest& request)
{
    // While the server is silent, a waiting notice of the same identifier would only be replaced once it wakes:
    // the newer one takes its turn. (An answering server gets both; the second replaces the first by its id.)
    if (m_stalled)
        dropQueuedNotices({ request.identifier });
    enqueue({ false, request, m_generation });
    pump();
}

void FreedesktopNotificationCenter::removeDeliveredNotifications(const QStringList& identifiers)
{
    dropQueuedNotices(identifiers);
    for (const QString& identifier : identifiers) {
        NotificationRequest request;
        request.identifier = identifier;
        enqueue({ true, request, m_generation });
    }
    pump();
}

void FreedesktopNotificationCenter::withdrawPendingNotifications(const QStringList& identifiers)
{
    dropQueuedNotices(identifiers);
}

void FreedesktopNotificationCenter::dropQueuedNotices(const QStringList& identifiers)
{
    m_queue.removeIf([&identifiers](const Operation& operation) {
        return !operation.close && identifiers.contains(operation.request.identifier);
    });
}

void FreedesktopNotificationCenter::enqueue(const Operation& operation)
{
    m_queue.append(operation);
    keepWithin(m_stalled ? queueLimit : answeringQueueLimit);
}

void FreedesktopNotificationCenter::keepWithin(qsizetype limit)
{
    if (m_queue.size() <= limit)
        return;
    while (m_queue.size() > limit) {
        const auto oldestNotice
            = std::find_if(m_queue.cbegin(), m_queue.cend(), [](const Operation& queued) { return !queued.close; });
        m_queue.erase(oldestNotice == m_queue.cend() ? m_queue.cbegin() : oldestNotice);
    }
    if (m_droppingNotices.holds())
        VeyraLog::notification().notice(u"The notification server is behind: the oldest of "_s + QString::number(limit)
            + u" waiting notices was dropped"_s);
}

QDBusMessage FreedesktopNotificationCenter::call(const QString& method) const
{
    return QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
}

void FreedesktopNotificationCenter::requestNotificationSettings()
{
    auto* watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call(u"GetServerInformation"_s), callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            if (m_serverMissing.holds())
                VeyraLog::notification().notice(
                    u"No notification server answers on the session bus: "_s + finished->error().message());
            Q_EMIT authorizationStatusReceived(AuthorizationStatus::denied);
            return;
        }
        m_serverMissing.over();
        Q_EMIT authorizationStatusReceived(AuthorizationStatus::authorized);
    });
}

void FreedesktopNotificationCenter::requestAuthorization()
{
    QTimer::singleShot(0, this, [this] { Q_EMIT authorizationRequestFinished(true, QString()); });
}

void FreedesktopNotificationCenter::onOwnerChanged(const QString& newOwner)
{
    if (newOwner == m_owner)
        return;
    ++m_generation;
    m_owner.clear();
    m_capabilities.reset();
    m_capabilitiesPending = false;
    m_notifyPending = false;
    m_stalled = false;
    m_probePending = false;
    m_droppingNotices.over();
    m_heldSignals.clear();
    m_serverIds.clear();
    m_identifiers.clear();
    if (!newOwner.isEmpty())
        fetchCapabilities();
}

void FreedesktopNotificationCenter::fetchCapabilities()
{
    if (m_capabilitiesPending)
        return;
    m_capabilitiesPending = true;
    auto* watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call(u"GetCapabilities"_s), callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, generation = m_generation](QDBusPendingCallWatcher* finished) { onCapabilities(finished, generation); });
}

void FreedesktopNotificationCenter::onCapabilities(QDBusPendingCallWatcher* watcher, quint64 generation)
{
    watcher->deleteLater();
    const QDBusPendingReply<QStringList> reply = *watcher;
    if (generation != m_generation) {
        // Its answer may come after the news of a new server: what waited on it still had nobody to show it.
        if (reply.isError())
            m_queue.removeIf([generation](const Operation& operation) { return operation.generation <= generation; });
        return;
    }
    m_capabilitiesPending = false;
    if (reply.isError()) {
        if (m_serverMissing.holds())
            VeyraLog::notification().notice(
                u"No notification server answers on the session bus: "_s + reply.error().message());
        // Nobody to show them: what waited is not shown.
        m_queue.clear();
        return;
    }
    m_serverMissing.over();
    m_owner = reply.reply().service();
    m_capabilities = reply.value();
    pump();
}

void FreedesktopNotificationCenter::pump()
{
    if (!m_capabilities) {
        if (!m_queue.isEmpty())
            fetchCapabilities();
        return;
    }
    if (m_stalled) {
        if (!m_queue.isEmpty())
            probe();
        return;
    }
    // One Notify at a time, so that a repeated identifier always knows the id it replaces.
    while (!m_notifyPending && !m_queue.isEmpty()) {
        const Operation operation = m_queue.takeFirst();
        if (operation.close)
            sendClose(operation.request.identifier);
        else
            sendNotify(operation.request);
    }
}

void FreedesktopNotificationCenter::sendNotify(const NotificationRequest& request)
{
    const QStringList& capabilities = *m_capabilities;
    QStringList actions;
    if (capabilities.contains(u"actions"_s)) {
        for (const NotificationAction& action : m_categories.value(request.categoryIdentifier)) {
            actions.append(action.identifier);
            actions.append(action.title);
        }
    }
    QVariantMap hints { { u"desktop-entry"_s, desktopEntry } };
    if (!request.playsSound)
        hints.insert(u"suppress-sound"_s, true);
    else if (capabilities.contains(u"sound"_s))
        hints.insert(u"sound-name"_s, defaultSoundName);

    QDBusMessage message = call(u"Notify"_s);
    message << applicationName << m_serverIds.value(request.identifier, 0u) << desktopEntry
            << VeyraLog::escapeControlCharacters(request.title)
            << bodyText(request.body, capabilities.contains(u"body-markup"_s)) << actions << hints
            << serverDefaultTimeout;
    m_notifyPending = true;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message, callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, identifier = request.identifier, generation = m_generation](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (generation != m_generation)
                return;
            m_notifyPending = false;
            const QDBusPendingReply<uint> reply = *finished;
            if (reply.isError())
                onNotifyFailed(reply.error());
            else
                noteAnswered();
            if (!reply.isError() && reply.reply().service() == m_owner && reply.value() != 0) {
                const uint id = reply.value();
                const uint previous = m_serverIds.value(identifier, 0u);
                if (previous != 0 && previous != id)
                    m_identifiers.remove(previous);
                m_serverIds.insert(identifier, id);
                m_identifiers.insert(id, identifier);
            }
            replayHeldSignals();
            pump();
        });
}

void FreedesktopNotificationCenter::onNotifyFailed(const QDBusError& error)
{
    if (error.type() != QDBusError::NoReply) {
        VeyraLog::notification().notice(u"The notification server refused a notification: "_s + error.message());
        return;
    }
    // The server may still show this one when it wakes, under an id it never told us; the rest waits for it.
    if (!m_stalled) {
        m_stalled = true;
        if (m_stallLog.holds({}, m_monotonic.elapsed()))
            VeyraLog::notification().notice(
                u"The notification server does not answer; notices wait until it does: "_s + error.message());
        keepWithin(queueLimit);
    }
}

void FreedesktopNotificationCenter::noteAnswered()
{
    if (m_stallLog.over(m_monotonic.elapsed()))
        VeyraLog::notification().notice(u"The notification server answers again"_s);
}

void FreedesktopNotificationCenter::probe()
{
    if (m_probePending)
        return;
    m_probePending = true;
    auto* watcher = new QDBusPendingCallWatcher(
        m_connection.asyncCall(call(u"GetServerInformation"_s), callTimeoutMilliseconds), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, generation = m_generation](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (generation != m_generation)
                return;
            m_probePending = false;
            switch (finished->error().type()) {
            case QDBusError::NoReply:
                break; // still silent: asks again while something waits
            case QDBusError::ServiceUnknown:
            case QDBusError::Disconnected:
                return; // gone: the owner change starts afresh
            default:
                // Any answer, even a refusal, shows the server is awake. It has worked through what it had been
                // sent before this question, so the next notice knows the ids it replaces.
                m_stalled = false;
                m_droppingNotices.over();
                noteAnswered();
                break;
            }
            pump();
        });
}

void FreedesktopNotificationCenter::sendClose(const QString& identifier)
{
    const uint id = m_serverIds.value(identifier, 0u);
    if (id == 0)
        return;
    forget(id);
    QDBusMessage message = call(u"CloseNotification"_s);
    message << id;
    m_connection.asyncCall(message);
}

bool FreedesktopNotificationCenter::isFromServer(const QDBusMessage& message) const
{
    return !m_owner.isEmpty() && message.service() == m_owner;
}

void FreedesktopNotificationCenter::forget(uint id)
{
    const QString identifier = m_identifiers.take(id);
    if (!identifier.isEmpty() && m_serverIds.value(identifier) == id)
        m_serverIds.remove(identifier);
}

void FreedesktopNotificationCenter::replayHeldSignals()
{
    const QList<QDBusMessage> held = std::exchange(m_heldSignals, {});
    for (const QDBusMessage& message : held) {
        const QVariantList arguments = message.arguments();
        if (message.member() == u"ActionInvoked"_s)
            onActionInvoked(arguments.value(0).toUInt(), arguments.value(1).toString(), message);
        else
            onNotificationClosed(arguments.value(0).toUInt(), arguments.value(1).toUInt(), message);
    }
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString& actionKey, const QDBusMessage& message)
{
    if (!isFromServer(message))
        return;
    if (m_notifyPending) {
        m_heldSignals.append(message);
        return;
    }
    const auto found = m_identifiers.constFind(id);
    if (found == m_identifiers.cend())
        return;
    Q_EMIT actionInvoked(*found, actionKey);
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint, const QDBusMessage& message)
{
    if (!isFromServer(message))
        return;
    if (m_notifyPending) {
        m_heldSignals.append(message);
        return;
    }
    forget(id);
}
