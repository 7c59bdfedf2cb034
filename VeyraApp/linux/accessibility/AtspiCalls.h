#pragma once

#include "linux/accessibility/SdBusOwners.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_set>

// Pipelines many D-Bus method calls to accessibility peers and waits for all their replies, so that a
// whole tree costs a few round trips instead of one per attribute. The connection is read and written
// on the calling thread only while waiting: no main loop runs, so the application's event loop is not
// re-entered, and no worker thread is woken per message.
class AtspiCalls {
public:
    enum class Outcome {
        replied, // the reply is passed on
        failed, // the peer answered with an error (unknown method or object, bad arguments)
        gone, // the peer left the bus
        unresponsive // the call timed out: the peer is frozen or far too busy
    };
    // The reply is read from its start, only within the callback; null unless the outcome is replied.
    using Done = std::function<void(Outcome outcome, sd_bus_message* reply)>;
    // Appends a call's arguments (sd_bus_message_append and the like); a negative answer fails the call.
    using Arguments = std::function<int(sd_bus_message* call)>;

    // At most maxInFlight calls are in flight. To one peer at first at most maxInFlightPerPeer: the bound
    // grows by one with each quick answer (up to maxInFlight) and halves when answers come slowly, so that
    // a quick toolkit is read with a deep pipeline and a slow one never has more calls waiting on it than
    // it answers within their timeout. A call's timeout counts from its sending; each peer's calls are
    // sent in the order they were queued.
    AtspiCalls(int timeoutMs, int maxInFlight, int maxInFlightPerPeer = 16);
    ~AtspiCalls();
    AtspiCalls(const AtspiCalls&) = delete;
    AtspiCalls& operator=(const AtspiCalls&) = delete;

    // Connects to the message bus at the address, waiting at most the call timeout; false with the
    // reason in error when that failed. Any earlier connection is closed first.
    bool connect(const QByteArray& address, QByteArray& error);
    void disconnect();
    bool isConnected() const;
    // Calls to peers for which this answers true are not sent; they end as Outcome::gone at once.
    void setSkip(std::function<bool(const QByteArray& busName)> skip) { m_skip = std::move(skip); }

    // Queues a call. arguments may be null (none); a reply whose body is not of replySignature (without the
    // outer parentheses: "a(so)", "v") fails the call, a null replySignature takes any.
    // mayRunInBackground false keeps a call out of the background (callers of run() wait for it).
    void call(const QByteArray& busName, const QByteArray& path, const char* interface, const char* method,
        Arguments arguments, const char* replySignature, Done done, bool mayRunInBackground = true);
    // Sends what is queued and waits until every call, including those queued by the callbacks, has ended;
    // calls in the background are sent and their replies handled meanwhile, but not waited for. With a
    // maxWaitUsec of 0 or more it waits no longer than that: the calls not ended by then go on in the
    // background, and it answers false.
    bool run(qint64 maxWaitUsec = -1);
    // From any thread: run() returns at once, its calls going on in the background, until resume().
    void stop() { m_stopped = true; }
    void resume() { m_stopped = false; }

    // Calls queued while this is set, and those queued by their callbacks, run in the background: pump()
    // (whenever the connection is readable, and at nextDeadline()) sends them and ends them.
    void setQueueInBackground(bool background) { m_queueInBackground = background; }
    // Sends what waits, handles what arrived and ends calls past their timeout, without waiting; true when it
    // stopped reading with more arrived (the bus never fell quiet).
    bool pump();
    // Calls in the background not ended yet.
    qsizetype backgroundCount() const { return m_background; }
    // Microseconds until the first call in flight times out (0: one has), -1 with none in flight.
    qint64 untilNextDeadline() const;

    // Calls `handler` for every signal matching the rule, while run() or pump() reads the connection;
    // false when there is no connection or the bus refused the rule. Dropped on disconnect.
    bool addMatch(const char* rule, std::function<void(sd_bus_message* signal)> handler);
    // The connection's socket, -1 without one.
    int fd() const;

    // Opens a connection of its own to the peer, at the address it gave for one ("unix:path=" and an absolute
    // path, nothing else): once it is up, and the process at its other end is `processId` and runs as our user,
    // the peer's calls go there, without the bus daemon's hop. Anything else leaves them on the bus. The peer's
    // signals still come over the bus; each is handled only after every reply the peer sent before it.
    // The socket's path is looked up by a short-lived process of its own (a lookup may never return); a connection
    // not up within the call timeout, one that breaks, and one whose peer sends calls of its own or leaves our
    // answers unread are closed, and that peer is read over the bus from then on.
    void connectDirect(const QByteArray& busName, const QByteArray& address, qint32 processId);
    // The peer's calls go over a connection of its own.
    bool isDirect(const QByteArray& busName) const { return directBus(busName) != nullptr; }
    // The sockets of the direct connections, up or being set up; `changed` is called after one was added and
    // before one closes.
    QList<int> directFds() const;
    void setDirectsChanged(std::function<void()> changed) { m_directsChanged = std::move(changed); }

    int timeoutMs() const { return m_timeoutMs; }
    quint64 sentCount() const { return m_sent; }
    quint64 sentDirectCount() const { return m_sentDirect; }

private:
    struct Pending;
    struct Opening;
    // A peer's calls waiting to be sent and how many of its calls are in flight.
    struct Peer {
        std::deque<Pending*> queued;
        int inFlight = 0;
        int bound = 0; // calls it may have in flight now
    };
    void send();
    // Every call not ended yet goes on in the background.
    void moveToBackground();
    // Dispatches what has arrived without waiting; true when something was (or the connection broke).
    bool dispatchArrived();
    void forgetPeersWhenIdle();
    void sendOne(Pending* pending);
    void leaveFlight(Pending* pending);
    void finish(Pending* pending, Outcome outcome, sd_bus_message* reply);
    void settle(Pending* pending, sd_bus_message* reply);
    void expire();
    void abandonAll(Outcome outcome);
    // Dispatches what arrived on the direct connections, settles those being set up and closes those that broke;
    // true when something was dispatched.
    bool dispatchDirect();
    void closeDirect(const QByteArray& busName);
    // The peer's connection of its own when it is up and open, else null.
    sd_bus* directBus(const QByteArray& busName) const;
    // Waits until any of the connections is ready, at most usec: as sd_bus_wait, 0 when the time ran out.
    int waitAny(quint64 usec);

    SdBus::FlushingBus m_bus;
    struct Direct {
        SdBus::ClosingBus bus; // none while its socket is being connected
        std::shared_ptr<Opening> opening;
        qint32 processId = 0;
        bool ready = false;
        quint64 deadline = 0; // to be up by
        quint64 callsReceived = 0; // the peer's own calls: a bridge sends none
    };
    // The socket connected: the connection over it starts; false when it cannot.
    bool startDirect(const QByteArray& busName, Direct& direct);
    std::map<QByteArray, Direct> m_direct;
    std::set<QByteArray> m_withoutDirect; // peers whose connection of their own failed: read over the bus
    int m_hungOpenings = 0;
    std::atomic<bool> m_stopped { false };
    std::function<void()> m_directsChanged;
    bool m_dispatchingDirect = false;
    bool m_busBacklog = false; // the last read of the bus stopped at its bound
    quint64 m_sentDirect = 0;
    int m_timeoutMs;
    int m_maxInFlight;
    int m_maxInFlightPerPeer;
    quint64 m_sent = 0;
    qsizetype m_queued = 0;
    qsizetype m_background = 0; // queued or in flight
    bool m_queueInBackground = false;
    bool m_inBackgroundCallback = false;
    std::map<QByteArray, Peer> m_peers; // node-based: callbacks may queue while a peer is being served
    std::unordered_set<Pending*> m_inFlight;
    std::function<bool(const QByteArray&)> m_skip;
    struct Match;
    std::list<std::unique_ptr<Match>> m_matches;
};

// Readers of the reply bodies the accessibility calls get; each reads at the reply's current position and
// answers false when the body does not read so.
namespace AtspiReply {
bool readString(sd_bus_message* reply, QString& text);
// Enters a variant holding a value of the type `contents` ("s", "i", "(so)"); false when it holds another.
bool enterVariant(sd_bus_message* reply, const char* contents);
// An object reference "(so)"; the texts live as long as the reply.
bool readReference(sd_bus_message* reply, const char*& busName, const char*& path);
// Each reference of an "a(so)".
bool readReferences(sd_bus_message* reply, const std::function<void(const char* busName, const char* path)>& each);
// Each entry of an "a{s<valueType>}", the reply positioned at the value, until `each` answers false (the reply is
// then left inside the dictionary).
bool readPairs(sd_bus_message* reply, const char* valueType,
    const std::function<bool(const char* key, sd_bus_message* value)>& each);
} // namespace AtspiReply
