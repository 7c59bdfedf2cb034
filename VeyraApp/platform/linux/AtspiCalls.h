#pragma once

#include <QByteArray>
#include <deque>
#include <functional>
#include <gio/gio.h>
#include <unordered_map>

// Pipelines many D-Bus method calls to accessibility peers and waits for all their replies, so that a
// whole tree costs a few round trips instead of one per attribute. Replies are taken off the
// connection's own thread by a filter and handed over in bulk: no main loop runs while waiting, so the
// application's event loop is not re-entered, and no per-call task or event source is made.
class AtspiCalls {
public:
    enum class Outcome {
        replied, // the reply is passed on
        failed, // the peer answered with an error (unknown method or object, bad arguments)
        gone, // the peer left the bus
        unresponsive // the call timed out: the peer is frozen or far too busy
    };
    using Done = std::function<void(Outcome outcome, GVariant* reply)>;

    AtspiCalls(int timeoutMs, int maxInFlight);
    ~AtspiCalls();
    AtspiCalls(const AtspiCalls&) = delete;
    AtspiCalls& operator=(const AtspiCalls&) = delete;

    void setConnection(GDBusConnection* connection);
    GDBusConnection* connection() const { return m_connection; }
    // Calls to peers for which this answers true are not sent; they end as Outcome::gone at once.
    void setSkip(std::function<bool(const QByteArray& busName)> skip) { m_skip = std::move(skip); }

    // Queues a call; parameters may be a floating reference (it is consumed) or null.
    void call(const QByteArray& busName, const QByteArray& path, const char* interface, const char* method,
        GVariant* parameters, const char* replyType, Done done);
    // Sends what is queued and waits until every call, including those queued by the callbacks, has ended.
    void run();

    int timeoutMs() const { return m_timeoutMs; }
    quint64 sentCount() const { return m_sent; }

private:
    struct Pending;
    struct Shared;
    static GDBusMessage* filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, gpointer data);
    void send();
    void finish(Pending* pending, Outcome outcome, GVariant* reply);
    void settle(GDBusMessage* reply);
    void expire();

    GDBusConnection* m_connection = nullptr;
    guint m_filter = 0;
    int m_timeoutMs;
    int m_maxInFlight;
    quint64 m_sent = 0;
    std::deque<Pending*> m_queue;
    std::unordered_map<guint32, Pending*> m_inFlight; // by serial
    std::function<bool(const QByteArray&)> m_skip;

    // Shared with the connection's thread; freed by the connection once its filter can no longer run.
    Shared* m_shared = nullptr;
};
