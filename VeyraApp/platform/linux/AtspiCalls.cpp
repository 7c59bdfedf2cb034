#include "platform/linux/AtspiCalls.h"

struct AtspiCalls::Pending {
    AtspiCalls* owner;
    QByteArray busName;
    QByteArray path;
    const char* interface;
    const char* method;
    GVariant* parameters;
    const char* replyType;
    Done done;
};

AtspiCalls::AtspiCalls(int timeoutMs, int maxInFlight)
    : m_context(g_main_context_new())
    , m_timeoutMs(timeoutMs)
    , m_maxInFlight(maxInFlight)
{
}

AtspiCalls::~AtspiCalls()
{
    // Calls still queued are dropped; none is in flight outside run().
    for (Pending* pending : m_queue) {
        if (pending->parameters)
            g_variant_unref(pending->parameters);
        delete pending;
    }
    setConnection(nullptr);
    g_main_context_unref(m_context);
}

void AtspiCalls::setConnection(GDBusConnection* connection)
{
    if (connection)
        g_object_ref(connection);
    if (m_connection)
        g_object_unref(m_connection);
    m_connection = connection;
}

void AtspiCalls::call(const QByteArray& busName, const QByteArray& path, const char* interface, const char* method,
                      GVariant* parameters, const char* replyType, Done done)
{
    if (parameters)
        g_variant_ref_sink(parameters);
    m_queue.push_back(new Pending { this, busName, path, interface, method, parameters, replyType, std::move(done) });
}

void AtspiCalls::send()
{
    g_main_context_push_thread_default(m_context);
    while (m_inFlight < m_maxInFlight && !m_queue.empty()) {
        Pending* pending = m_queue.front();
        m_queue.pop_front();
        if (!m_connection || g_dbus_connection_is_closed(m_connection) || (m_skip && m_skip(pending->busName))) {
            // Ends at once; its callback may queue more, which the loop then sees.
            g_main_context_pop_thread_default(m_context);
            if (pending->parameters)
                g_variant_unref(pending->parameters);
            pending->done(Outcome::gone, nullptr);
            delete pending;
            g_main_context_push_thread_default(m_context);
            continue;
        }
        ++m_inFlight;
        ++m_sent;
        g_dbus_connection_call(m_connection, pending->busName.constData(), pending->path.constData(),
                               pending->interface, pending->method, pending->parameters,
                               pending->replyType ? G_VARIANT_TYPE(pending->replyType) : nullptr,
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, m_timeoutMs, nullptr, &AtspiCalls::onReply, pending);
        if (pending->parameters) {
            g_variant_unref(pending->parameters);
            pending->parameters = nullptr;
        }
    }
    g_main_context_pop_thread_default(m_context);
}

void AtspiCalls::onReply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<Pending*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    --pending->owner->m_inFlight;
    Outcome outcome = Outcome::replied;
    if (error) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            outcome = Outcome::unresponsive;
        else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
                 || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)
                 || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY)
                 || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED)
                 || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
            outcome = Outcome::gone;
        else
            outcome = Outcome::failed;
        g_error_free(error);
    }
    pending->done(outcome, reply);
    if (reply)
        g_variant_unref(reply);
    delete pending;
}

void AtspiCalls::run()
{
    send();
    while (m_inFlight > 0 || !m_queue.empty()) {
        if (m_inFlight > 0)
            g_main_context_iteration(m_context, TRUE);
        send();
    }
}
