#include "platform/linux/AtspiCalls.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

struct AtspiCalls::Pending {
    QByteArray busName;
    QByteArray path;
    const char* interface;
    const char* method;
    GVariant* parameters;
    const char* replyType;
    Done done;
    gint64 deadline = 0;
};

struct AtspiCalls::Shared {
    GMutex lock;
    GCond arrived;
    std::unordered_set<guint32> awaited;
    std::deque<GDBusMessage*> replies;

    Shared()
    {
        g_mutex_init(&lock);
        g_cond_init(&arrived);
    }
    ~Shared()
    {
        for (GDBusMessage* reply : replies)
            g_object_unref(reply);
        g_cond_clear(&arrived);
        g_mutex_clear(&lock);
    }
    static void destroy(gpointer data) { delete static_cast<Shared*>(data); }
};

AtspiCalls::AtspiCalls(int timeoutMs, int maxInFlight)
    : m_timeoutMs(timeoutMs)
    , m_maxInFlight(maxInFlight)
{ }

AtspiCalls::~AtspiCalls()
{
    for (Pending* pending : m_queue) {
        if (pending->parameters)
            g_variant_unref(pending->parameters);
        delete pending;
    }
    for (auto& [serial, pending] : m_inFlight)
        delete pending;
    setConnection(nullptr);
}

void AtspiCalls::setConnection(GDBusConnection* connection)
{
    if (m_connection) {
        g_dbus_connection_remove_filter(m_connection, m_filter);
        g_object_unref(m_connection);
        m_filter = 0;
        m_shared = nullptr;
    }
    m_connection = connection;
    if (m_connection) {
        g_object_ref(m_connection);
        m_shared = new Shared;
        m_filter = g_dbus_connection_add_filter(m_connection, &AtspiCalls::filter, m_shared, &Shared::destroy);
    }
}

GDBusMessage* AtspiCalls::filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data)
{
    if (!incoming)
        return message;
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR)
        return message;
    auto* shared = static_cast<Shared*>(data);
    g_mutex_lock(&shared->lock);
    if (shared->awaited.erase(g_dbus_message_get_reply_serial(message)) == 0) {
        g_mutex_unlock(&shared->lock);
        return message;
    }
    shared->replies.push_back(message); // the filter owns the message: kept, not passed on
    g_cond_signal(&shared->arrived);
    g_mutex_unlock(&shared->lock);
    return nullptr;
}

void AtspiCalls::call(const QByteArray& busName, const QByteArray& path, const char* interface, const char* method,
    GVariant* parameters, const char* replyType, Done done)
{
    if (parameters)
        g_variant_ref_sink(parameters);
    m_queue.push_back(new Pending { busName, path, interface, method, parameters, replyType, std::move(done) });
}

void AtspiCalls::finish(Pending* pending, Outcome outcome, GVariant* reply)
{
    if (pending->parameters)
        g_variant_unref(pending->parameters);
    pending->done(outcome, reply);
    delete pending;
}

void AtspiCalls::send()
{
    while (static_cast<int>(m_inFlight.size()) < m_maxInFlight && !m_queue.empty()) {
        Pending* pending = m_queue.front();
        m_queue.pop_front();
        if (!m_connection || g_dbus_connection_is_closed(m_connection) || (m_skip && m_skip(pending->busName))) {
            finish(pending, Outcome::gone, nullptr);
            continue;
        }
        GDBusMessage* message = g_dbus_message_new_method_call(
            pending->busName.constData(), pending->path.constData(), pending->interface, pending->method);
        g_dbus_message_set_flags(message, G_DBUS_MESSAGE_FLAGS_NO_AUTO_START);
        if (pending->parameters) {
            g_dbus_message_set_body(message, pending->parameters);
            g_variant_unref(pending->parameters);
            pending->parameters = nullptr;
        }
        guint32 serial = 0;
        GError* error = nullptr;
        // Held across the send so that the reply cannot be looked for before its serial is awaited.
        g_mutex_lock(&m_shared->lock);
        const gboolean sent
            = g_dbus_connection_send_message(m_connection, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, &error);
        if (sent)
            m_shared->awaited.insert(serial);
        g_mutex_unlock(&m_shared->lock);
        g_object_unref(message);
        if (!sent) {
            g_error_free(error);
            finish(pending, Outcome::gone, nullptr);
            continue;
        }
        ++m_sent;
        pending->deadline = g_get_monotonic_time() + gint64(m_timeoutMs) * 1000;
        m_inFlight.emplace(serial, pending);
    }
}

void AtspiCalls::settle(GDBusMessage* reply)
{
    const auto found = m_inFlight.find(g_dbus_message_get_reply_serial(reply));
    if (found == m_inFlight.end())
        return;
    Pending* pending = found->second;
    m_inFlight.erase(found);
    if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
        const char* name = g_dbus_message_get_error_name(reply);
        const bool gone = name
            && (std::strcmp(name, "org.freedesktop.DBus.Error.ServiceUnknown") == 0
                || std::strcmp(name, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0
                || std::strcmp(name, "org.freedesktop.DBus.Error.NoReply") == 0
                || std::strcmp(name, "org.freedesktop.DBus.Error.Disconnected") == 0);
        finish(pending, gone ? Outcome::gone : Outcome::failed, nullptr);
        return;
    }
    GVariant* body = g_dbus_message_get_body(reply);
    GVariant* empty = nullptr;
    if (!body)
        body = empty = g_variant_ref_sink(g_variant_new_tuple(nullptr, 0));
    if (pending->replyType && !g_variant_is_of_type(body, G_VARIANT_TYPE(pending->replyType)))
        finish(pending, Outcome::failed, nullptr); // a peer answering with the wrong types
    else
        finish(pending, Outcome::replied, body);
    if (empty)
        g_variant_unref(empty);
}

void AtspiCalls::expire()
{
    const gint64 now = g_get_monotonic_time();
    std::deque<Pending*> expired;
    g_mutex_lock(&m_shared->lock);
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (it->second->deadline <= now) {
            m_shared->awaited.erase(it->first);
            expired.push_back(it->second);
            it = m_inFlight.erase(it);
        } else {
            ++it;
        }
    }
    g_mutex_unlock(&m_shared->lock);
    for (Pending* pending : expired)
        finish(pending, Outcome::unresponsive, nullptr);
}

void AtspiCalls::run()
{
    send();
    while (!m_inFlight.empty() || !m_queue.empty()) {
        if (!m_inFlight.empty()) {
            gint64 deadline = G_MAXINT64;
            for (const auto& [serial, pending] : m_inFlight)
                deadline = std::min(deadline, pending->deadline);
            std::deque<GDBusMessage*> replies;
            g_mutex_lock(&m_shared->lock);
            while (m_shared->replies.empty() && g_get_monotonic_time() < deadline)
                g_cond_wait_until(&m_shared->arrived, &m_shared->lock, deadline);
            replies.swap(m_shared->replies);
            g_mutex_unlock(&m_shared->lock);
            for (GDBusMessage* reply : replies) {
                settle(reply);
                g_object_unref(reply);
            }
            if (replies.empty())
                expire();
        }
        send();
    }
}
