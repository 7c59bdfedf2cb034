#include "linux/accessibility/AtspiCalls.h"

#include "logging/VeyraLog.h"

#include <QList>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 quickAnswerUsec = 20000;
constexpr quint64 slowAnswerUsec = 100000;
// What one peer's connection of its own may cost: messages handled per read of it, its own calls (a bridge sends
// none; each is answered with an error), and answers of ours it leaves unread.
constexpr int directMessagesPerRead = 256;
// Messages read from the bus in one go: a bus that never falls quiet (peers flooding it with signals) still lets
// calls be sent and their deadlines be kept between reads.
constexpr int busMessagesPerRead = 1024;
constexpr quint64 directCallsAllowed = 64;
constexpr quint64 directQueuedWritesAllowed = 512;
// Offered sockets whose lookup did not return (each leaves a process waiting on it), at most.
constexpr int maxHungOpenings = 4;
constexpr size_t peersWithoutDirectKept = 4096;

quint64 monotonicUsec()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000u + quint64(now.tv_nsec) / 1000u;
}

// "unix:path=" and an absolute path, in D-Bus's escaping: no other transport (one of them starts a program) and no
// second address or key.
bool isSocketPathAddress(const QByteArray& address)
{
    constexpr QByteArrayView prefix("unix:path=");
    if (!address.startsWith(prefix) || address.size() <= prefix.size() || address.size() > 4096)
        return false;
    const QByteArrayView path = QByteArrayView(address).sliced(prefix.size());
    return path.front() == '/' && !path.contains(',') && !path.contains(';') && !path.contains('\0');
}

// Counts the calls among the messages that arrive (a filter of sd-bus's; data is the count).
int countCalls(sd_bus_message* message, void* data, sd_bus_error*)
{
    if (sd_bus_message_is_method_call(message, nullptr, nullptr) > 0)
        ++*static_cast<quint64*>(data);
    return 0;
}

// The path of such an address, its %XX escapes undone; empty when it does not read so or has a NUL.
QByteArray socketPathOf(const QByteArray& address)
{
    const QByteArray escaped = address.mid(qsizetype(std::strlen("unix:path=")));
    QByteArray path;
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        if (escaped.at(i) != '%') {
            path += escaped.at(i);
            continue;
        }
        bool ok = false;
        const int byte = escaped.mid(i + 1, 2).toInt(&ok, 16);
        if (!ok || i + 2 >= escaped.size() || byte == 0)
            return {};
        path += char(byte);
        i += 2;
    }
    return path;
}

} // namespace

// The connect() to an offered socket, made by a process of its own: a lookup that never returns leaves that process
// in the kernel's uninterruptible wait, which a thread of ours would share with the whole program (it could not end,
// not even killed). The process hands the connected socket back over a socket pair and ends; the reader reads the
// pair once it is readable and never waits for it.
struct AtspiCalls::Opening {
    int channel = -1; // our end of the pair
    int socket = -1; // connected, once handed back and until taken
    int error = 0;
    bool done = false;
    ~Opening()
    {
        if (channel >= 0)
            ::close(channel);
        if (socket >= 0)
            ::close(socket);
    }

    // Starts the process that connects to the path; false when it could not start.
    bool start(const QByteArray& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        int pair[2] { -1, -1 };
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) < 0)
            return false;
        channel = pair[0];
        // Twice, so that the connecting process is nobody's child here (its end is never waited for); after fork()
        // in a program with threads only async-signal-safe calls are made.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::fork() != 0)
                ::_exit(0);
            ::dup2(pair[1], 3);
            // Nor the launcher's input and output: a process that waits on a lookup would hold them open, and a
            // pipe the program writes to would not end when the program does.
            const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            for (int standard = 0; standard < 3; ++standard) {
                if (nothing < 0 || ::dup2(nothing, standard) < 0)
                    ::close(standard);
            }
            ::close_range(4, ~0U, 0); // none of the program's files, locks or sockets stay open in it
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            int result = fd < 0 ? errno : 0;
            if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0)
                result = errno;
            handBack(3, result == 0 ? fd : -1, result);
            ::_exit(0);
        }
        ::close(pair[1]);
        if (child < 0)
            return false;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        return ::fcntl(channel, F_SETFL, O_NONBLOCK) >= 0;
    }

    // Reads what the process handed back, without waiting; true once it is known.
    bool poll()
    {
        if (done)
            return true;
        int result = 0;
        iovec data { &result, sizeof(result) };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
        msghdr message {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof(control);
        const ssize_t size = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
        if (size < 0 && (errno == EAGAIN || errno == EINTR))
            return false;
        done = true;
        error = size == ssize_t(sizeof(result)) ? result : ECONNREFUSED;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
                && header->cmsg_len == CMSG_LEN(sizeof(int)))
                std::memcpy(&socket, CMSG_DATA(header), sizeof(int));
        }
        if (error != 0 && socket >= 0) {
            ::close(socket);
            socket = -1;
        }
        if (error == 0 && socket < 0)
            error = ECONNREFUSED;
        return true;
    }

private:
    // In the connecting process: the result, and the socket when connected.
    static void handBack(int to, int fd, int result)
    {
        iovec data { &result, sizeof(result) };
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] {};
        msghdr message {};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (fd >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof(control);
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
        }
        ::sendmsg(to, &message, MSG_NOSIGNAL);
    }
};

struct AtspiCalls::Pending {
    AtspiCalls* owner;
    QByteArray busName;
    QByteArray path;
    const char* interface;
    const char* method;
    Arguments arguments;
    const char* replySignature;
    Done done;
    bool background = false;
    quint64 deadline = 0;
    SdBus::Slot slot;
    Peer* peer = nullptr;
    sd_bus* via = nullptr; // the connection it was sent on

    static int onReply(sd_bus_message* reply, void* data, sd_bus_error* error);
};

AtspiCalls::AtspiCalls(int timeoutMs, int maxInFlight, int maxInFlightPerPeer)
    : m_timeoutMs(timeoutMs)
    , m_maxInFlight(maxInFlight)
    , m_maxInFlightPerPeer(qMax(1, maxInFlightPerPeer))
{ }

AtspiCalls::~AtspiCalls()
{
    for (auto& [name, peer] : m_peers) {
        for (Pending* pending : peer.queued)
            delete pending;
    }
    m_peers.clear();
    for (Pending* pending : m_inFlight)
        delete pending;
    m_inFlight.clear();
    disconnect();
}

bool AtspiCalls::connect(const QByteArray& address, QByteArray& error)
{
    disconnect();
    SdBus::FlushingBus bus;
    int r = sd_bus_new(SdBus::out(bus));
    if (r >= 0)
        r = sd_bus_set_address(bus.get(), address.constData());
    if (r >= 0)
        r = sd_bus_set_bus_client(bus.get(), 1);
    if (r >= 0)
        r = sd_bus_set_description(bus.get(), "accessibility");
    if (r >= 0)
        r = sd_bus_start(bus.get());
    // Authentication and the bus daemon's greeting are bounded by the call timeout like every call.
    const quint64 deadline = monotonicUsec() + quint64(m_timeoutMs) * 1000u;
    while (r >= 0) {
        r = sd_bus_is_ready(bus.get());
        if (r != 0)
            break;
        r = sd_bus_process(bus.get(), nullptr);
        if (r != 0)
            continue;
        const quint64 now = monotonicUsec();
        if (now >= deadline) {
            r = -ETIMEDOUT;
            break;
        }
        r = sd_bus_wait(bus.get(), deadline - now);
    }
    if (r <= 0) {
        error = r < 0 ? QByteArray(std::strerror(-r)) : QByteArray("closed");
        return false;
    }
    m_bus = std::move(bus);
    return true;
}

struct AtspiCalls::Match {
    AtspiCalls* owner;
    std::function<void(sd_bus_message*)> handler;
    SdBus::Slot slot;

    static int onSignal(sd_bus_message* signal, void* data, sd_bus_error*)
    {
        auto* match = static_cast<Match*>(data);
        // A peer with a connection of its own may have replied there before it sent this: those replies are
        // in their socket by now, and are handled first, as the bus would have ordered them.
        match->owner->dispatchDirect();
        match->handler(signal);
        return 0;
    }
};

bool AtspiCalls::addMatch(const char* rule, std::function<void(sd_bus_message*)> handler)
{
    if (!isConnected())
        return false;
    auto match = std::make_unique<Match>();
    match->owner = this;
    match->handler = std::move(handler);
    if (sd_bus_add_match(m_bus.get(), SdBus::out(match->slot), rule, &Match::onSignal, match.get()) < 0)
        return false;
    m_matches.push_back(std::move(match));
    return true;
}

int AtspiCalls::fd() const
{
    return isConnected() ? sd_bus_get_fd(m_bus.get()) : -1;
}

void AtspiCalls::disconnect()
{
    abandonAll(Outcome::gone);
    while (!m_direct.empty())
        closeDirect(m_direct.begin()->first);
    m_withoutDirect.clear(); // the names of another bus
    m_matches.clear();
    m_bus.reset();
}

bool AtspiCalls::isConnected() const
{
    return m_bus && sd_bus_is_open(m_bus.get()) > 0;
}

void AtspiCalls::call(const QByteArray& busName, const QByteArray& path, const char* interface, const char* method,
    Arguments arguments, const char* replySignature, Done done, bool mayRunInBackground)
{
    Peer& peer = m_peers[busName];
    if (peer.bound == 0)
        peer.bound = m_maxInFlightPerPeer;
    const bool background = mayRunInBackground && (m_queueInBackground || m_inBackgroundCallback);
    peer.queued.push_back(new Pending { this, busName, path, interface, method, std::move(arguments), replySignature,
        std::move(done), background, 0, nullptr, &peer });
    ++m_queued;
    if (background)
        ++m_background;
}

void AtspiCalls::leaveFlight(Pending* pending)
{
    m_inFlight.erase(pending);
    --pending->peer->inFlight;
    pending->slot.reset();
}

void AtspiCalls::finish(Pending* pending, Outcome outcome, sd_bus_message* reply)
{
    const bool wasInBackground = std::exchange(m_inBackgroundCallback, pending->background);
    if (pending->background)
        --m_background;
    pending->done(outcome, reply);
    m_inBackgroundCallback = wasInBackground;
    delete pending;
}

void AtspiCalls::send()
{
    // Round by round, each peer with room sends its oldest call, so that one peer's long queue neither
    // starves another peer nor has more calls waiting on it than it can answer within their timeout.
    bool sent = true;
    while (sent && static_cast<int>(m_inFlight.size()) < m_maxInFlight && m_queued > 0) {
        sent = false;
        for (auto& [name, peer] : m_peers) {
            if (peer.queued.empty() || peer.inFlight >= peer.bound)
                continue;
            if (static_cast<int>(m_inFlight.size()) >= m_maxInFlight)
                break;
            Pending* pending = peer.queued.front();
            peer.queued.pop_front();
            --m_queued;
            sendOne(pending);
            sent = true;
        }
    }
}

void AtspiCalls::sendOne(Pending* pending)
{
    if (!isConnected() || (m_skip && m_skip(pending->busName))) {
        finish(pending, Outcome::gone, nullptr);
        return;
    }
    sd_bus* direct = directBus(pending->busName);
    const bool isDirect = direct != nullptr;
    pending->via = isDirect ? direct : m_bus.get();
    SdBus::Message message;
    int r = sd_bus_message_new_method_call(pending->via, SdBus::out(message),
        isDirect ? nullptr : pending->busName.constData(), pending->path.constData(), pending->interface,
        pending->method);
    if (r >= 0)
        r = sd_bus_message_set_auto_start(message.get(), 0);
    if (r >= 0 && pending->arguments && pending->arguments(message.get()) < 0)
        r = -EINVAL;
    pending->arguments = nullptr;
    if (r == -EINVAL) {
        finish(pending, Outcome::failed, nullptr); // a name or path no bus would accept
        return;
    }
    // sd-bus's own timeout only backs up ours, which is checked in run().
    if (r >= 0)
        r = sd_bus_call_async(pending->via, SdBus::out(pending->slot), message.get(), &Pending::onReply, pending,
            quint64(m_timeoutMs) * 1000u + 500000u);
    if (r < 0) {
        finish(pending, Outcome::gone, nullptr);
        return;
    }
    ++m_sent;
    if (isDirect)
        ++m_sentDirect;
    pending->deadline = monotonicUsec() + quint64(m_timeoutMs) * 1000u;
    m_inFlight.insert(pending);
    ++pending->peer->inFlight;
}

int AtspiCalls::Pending::onReply(sd_bus_message* reply, void* data, sd_bus_error*)
{
    auto* pending = static_cast<Pending*>(data);
    AtspiCalls* self = pending->owner;
    if (!self->m_inFlight.contains(pending))
        return 0;
    self->leaveFlight(pending);
    // Answers within a few milliseconds let the pipeline to this peer deepen; slow ones make it shallower.
    const quint64 waited = monotonicUsec() + quint64(self->m_timeoutMs) * 1000u - pending->deadline;
    Peer& peer = *pending->peer;
    if (waited < quickAnswerUsec)
        peer.bound = qMin(self->m_maxInFlight, peer.bound + 1);
    else if (waited > slowAnswerUsec)
        peer.bound = qMax(self->m_maxInFlightPerPeer, peer.bound / 2);
    self->settle(pending, reply);
    return 0;
}

void AtspiCalls::settle(Pending* pending, sd_bus_message* reply)
{
    if (sd_bus_message_is_method_error(reply, nullptr)) {
        const sd_bus_error* error = sd_bus_message_get_error(reply);
        const char* name = error ? error->name : nullptr;
        const auto is = [name](const char* other) { return name && std::strcmp(name, other) == 0; };
        if (is(SD_BUS_ERROR_TIMEOUT))
            finish(pending, Outcome::unresponsive, nullptr);
        else if (is(SD_BUS_ERROR_SERVICE_UNKNOWN) || is(SD_BUS_ERROR_NAME_HAS_NO_OWNER) || is(SD_BUS_ERROR_NO_REPLY)
            || is(SD_BUS_ERROR_DISCONNECTED))
            finish(pending, Outcome::gone, nullptr);
        else
            finish(pending, Outcome::failed, nullptr);
        return;
    }
    if (pending->replySignature && sd_bus_message_has_signature(reply, pending->replySignature) <= 0)
        finish(pending, Outcome::failed, nullptr); // a peer answering with the wrong types
    else
        finish(pending, Outcome::replied, reply);
}

void AtspiCalls::expire()
{
    const quint64 now = monotonicUsec();
    std::deque<Pending*> expired;
    for (Pending* pending : m_inFlight) {
        if (pending->deadline <= now)
            expired.push_back(pending);
    }
    for (Pending* pending : expired)
        leaveFlight(pending);
    for (Pending* pending : expired)
        finish(pending, Outcome::unresponsive, nullptr);
}

void AtspiCalls::abandonAll(Outcome outcome)
{
    while (!m_inFlight.empty()) {
        Pending* pending = *m_inFlight.begin();
        leaveFlight(pending);
        finish(pending, outcome, nullptr);
    }
}

bool AtspiCalls::run(qint64 maxWaitUsec)
{
    const quint64 stopAt = maxWaitUsec >= 0 ? monotonicUsec() + quint64(maxWaitUsec) : UINT64_MAX;
    send();
    // Background calls do not hold the caller: it waits while calls of its own are queued or in flight.
    while (static_cast<qsizetype>(m_inFlight.size()) + m_queued > m_background) {
        const quint64 now = monotonicUsec();
        if (now >= stopAt || m_stopped) {
            moveToBackground();
            return false;
        }
        // Everything already received is dispatched before waiting again; calls past their deadline end even
        // while messages keep arriving.
        if (!m_inFlight.empty() && dispatchArrived()) {
            if (untilNextDeadline() == 0)
                expire();
        } else if (!m_inFlight.empty()) {
            qint64 until = untilNextDeadline();
            const bool stopsFirst = stopAt != UINT64_MAX && (until < 0 || quint64(until) > stopAt - now);
            if (stopsFirst)
                until = qint64(stopAt - now);
            if ((until == 0 && !stopsFirst) || (until > 0 && waitAny(quint64(until)) == 0 && !stopsFirst))
                expire();
        }
        send();
    }
    forgetPeersWhenIdle();
    return true;
}

void AtspiCalls::moveToBackground()
{
    for (auto& [name, peer] : m_peers) {
        for (Pending* pending : peer.queued) {
            if (!std::exchange(pending->background, true))
                ++m_background;
        }
    }
    for (Pending* pending : m_inFlight) {
        if (!std::exchange(pending->background, true))
            ++m_background;
    }
}

bool AtspiCalls::pump()
{
    if (!isConnected())
        return false;
    send();
    dispatchArrived();
    expire();
    send();
    sd_bus_flush(m_bus.get());
    forgetPeersWhenIdle();
    return m_busBacklog;
}

bool AtspiCalls::dispatchArrived()
{
    int r = 0;
    bool dispatched = dispatchDirect();
    int handled = 0;
    for (; handled < busMessagesPerRead && (r = sd_bus_process(m_bus.get(), nullptr)) > 0; ++handled) {
        dispatched = true;
        if (m_queued > 0)
            send();
    }
    m_busBacklog = handled == busMessagesPerRead;
    if (r < 0)
        abandonAll(Outcome::gone); // the connection broke
    return dispatched || r < 0;
}

void AtspiCalls::connectDirect(const QByteArray& busName, const QByteArray& address, qint32 processId)
{
    if (!isConnected() || processId <= 0 || m_direct.contains(busName) || m_withoutDirect.contains(busName))
        return;
    const QByteArray path = isSocketPathAddress(address) ? socketPathOf(address) : QByteArray();
    if (path.isEmpty() || size_t(path.size()) >= sizeof(sockaddr_un::sun_path)) {
        VeyraLog::participant().notice(u"Accessibility peer "_s + QString::fromUtf8(busName)
            + u" offers a connection of its own at an address that is no socket path; it is read over the bus"_s);
        m_withoutDirect.insert(busName);
        return;
    }
    // Each lookup that never returned keeps its process: past a few, offered sockets are not opened any more.
    if (m_hungOpenings >= maxHungOpenings)
        return;
    auto opening = std::make_shared<Opening>();
    if (!opening->start(path)) {
        VeyraLog::participant().debug(u"No connection of its own to accessibility peer "_s + QString::fromUtf8(busName)
            + u": "_s + QString::fromUtf8(std::strerror(errno)));
        return;
    }
    Direct direct;
    direct.opening = std::move(opening);
    direct.processId = processId;
    direct.deadline = monotonicUsec() + quint64(m_timeoutMs) * 1000u;
    m_direct.emplace(busName, std::move(direct));
    if (m_directsChanged)
        m_directsChanged();
}

bool AtspiCalls::startDirect(const QByteArray& busName, Direct& direct)
{
    int socket = std::exchange(direct.opening->socket, -1);
    const int error = direct.opening->error;
    SdBus::ClosingBus bus;
    int r = socket >= 0 ? sd_bus_new(SdBus::out(bus)) : -error;
    if (r >= 0)
        r = sd_bus_set_fd(bus.get(), socket, socket);
    if (r >= 0)
        socket = -1; // the connection's now
    if (r >= 0)
        r = sd_bus_set_description(bus.get(), "accessibility peer");
    if (r >= 0)
        r = sd_bus_add_filter(bus.get(), nullptr, &countCalls, &direct.callsReceived);
    // The greeting is read with the rest, and the peer is read over the bus meanwhile.
    if (r >= 0)
        r = sd_bus_start(bus.get());
    if (socket >= 0)
        ::close(socket);
    if (r < 0) {
        VeyraLog::participant().debug(u"No connection of its own to accessibility peer "_s + QString::fromUtf8(busName)
            + u": "_s + QString::fromUtf8(std::strerror(-r)));
        return false;
    }
    direct.bus = std::move(bus);
    direct.opening.reset();
    if (m_directsChanged)
        m_directsChanged(); // its socket in place of the opening's
    return true;
}

sd_bus* AtspiCalls::directBus(const QByteArray& busName) const
{
    // One that is closing is left to the bus: its end is settled when it is next read.
    const auto found = m_direct.find(busName);
    return found != m_direct.end() && found->second.ready && found->second.bus
            && sd_bus_is_open(found->second.bus.get()) > 0
        ? found->second.bus.get()
        : nullptr;
}

QList<int> AtspiCalls::directFds() const
{
    QList<int> fds;
    for (const auto& [name, direct] : m_direct) {
        const int fd = direct.bus ? sd_bus_get_fd(direct.bus.get()) : direct.opening->channel;
        if (fd >= 0)
            fds.append(fd);
    }
    return fds;
}

bool AtspiCalls::dispatchDirect()
{
    if (m_direct.empty() || m_dispatchingDirect)
        return false;
    m_dispatchingDirect = true;
    bool dispatched = false;
    QList<QByteArray> closing;
    // Callbacks may open connections (the map keeps its iterators); those that close wait for the loop's end.
    for (auto& [name, direct] : m_direct) {
        if (!direct.bus) {
            const bool done = direct.opening->poll();
            if (done ? !startDirect(name, direct) : monotonicUsec() >= direct.deadline) {
                if (!done) {
                    ++m_hungOpenings;
                    VeyraLog::participant().notice(u"Accessibility peer "_s + QString::fromUtf8(name)
                        + u" offers a connection of its own that does not open; it is read over the bus"_s);
                }
                closing.append(name);
            }
            continue;
        }
        int r = 0;
        for (int handled = 0; handled < directMessagesPerRead && (r = sd_bus_process(direct.bus.get(), nullptr)) > 0;
             ++handled) {
            dispatched = true;
            if (m_queued > 0)
                send();
        }
        uint64_t unread = 0;
        if (direct.callsReceived > directCallsAllowed
            || (sd_bus_get_n_queued_write(direct.bus.get(), &unread) >= 0 && unread > directQueuedWritesAllowed)) {
            VeyraLog::participant().notice(u"Accessibility peer "_s + QString::fromUtf8(name)
                + u" sends calls over its connection of its own or leaves our answers unread; it is read over the "
                  u"bus"_s);
            closing.append(name);
            continue;
        }
        if (r < 0 || sd_bus_is_open(direct.bus.get()) <= 0) {
            closing.append(name);
            continue;
        }
        if (direct.ready)
            continue;
        const int ready = sd_bus_is_ready(direct.bus.get());
        if (ready == 0 && monotonicUsec() < direct.deadline)
            continue;
        // The address is the peer's word: the process that serves it must be the one behind its bus name.
        SdBus::Creds creds;
        pid_t pid = 0;
        uid_t uid = 0;
        const bool known = ready > 0
            && sd_bus_get_owner_creds(direct.bus.get(), SD_BUS_CREDS_PID | SD_BUS_CREDS_EUID, SdBus::out(creds)) >= 0;
        const bool same = known && sd_bus_creds_get_pid(creds.get(), &pid) >= 0
            && sd_bus_creds_get_euid(creds.get(), &uid) >= 0 && pid == direct.processId && uid == geteuid();
        if (same) {
            direct.ready = true;
            continue;
        }
        if (ready > 0)
            VeyraLog::participant().notice(u"Accessibility peer "_s + QString::fromUtf8(name)
                + u" offers a connection of its own that another process serves; it is read over the bus"_s);
        closing.append(name);
    }
    m_dispatchingDirect = false;
    if (m_withoutDirect.size() + size_t(closing.size()) > peersWithoutDirectKept)
        m_withoutDirect.clear();
    for (const QByteArray& name : std::as_const(closing)) {
        m_withoutDirect.insert(name); // a peer whose connection failed once is read over the bus
        closeDirect(name);
    }
    return dispatched || !closing.isEmpty();
}

void AtspiCalls::closeDirect(const QByteArray& busName)
{
    const auto found = m_direct.find(busName);
    if (found == m_direct.end())
        return;
    // Closed at the end, once its calls in flight are ended.
    const SdBus::ClosingBus bus = std::move(found->second.bus);
    const std::shared_ptr<Opening> opening = std::move(found->second.opening); // its socket closes after the call
    m_direct.erase(found);
    if (m_directsChanged)
        m_directsChanged(); // before its socket closes
    if (!bus)
        return;
    // Its calls in flight end as those of a peer that left; the next ones go over the bus.
    std::vector<Pending*> ended;
    for (Pending* pending : m_inFlight) {
        if (pending->via == bus.get())
            ended.push_back(pending);
    }
    for (Pending* pending : ended)
        leaveFlight(pending);
    for (Pending* pending : ended)
        finish(pending, Outcome::gone, nullptr);
}

int AtspiCalls::waitAny(quint64 usec)
{
    if (m_direct.empty())
        return sd_bus_wait(m_bus.get(), usec);
    std::vector<pollfd> fds;
    fds.reserve(m_direct.size() + 1);
    quint64 timeout = usec;
    const quint64 now = monotonicUsec();
    const auto add = [&](sd_bus* bus) {
        const int fd = sd_bus_get_fd(bus);
        const int events = sd_bus_get_events(bus);
        if (fd < 0 || events < 0)
            return;
        fds.push_back(pollfd { fd, short(events), 0 });
        uint64_t at = 0;
        if (sd_bus_get_timeout(bus, &at) > 0 && at != UINT64_MAX)
            timeout = std::min<quint64>(timeout, at > now ? at - now : 0);
    };
    add(m_bus.get());
    for (const auto& [name, direct] : m_direct) {
        if (direct.bus)
            add(direct.bus.get());
        else
            fds.push_back(pollfd { direct.opening->channel, POLLIN, 0 });
        if (!direct.ready)
            timeout = std::min<quint64>(timeout, direct.deadline > now ? direct.deadline - now : 0);
    }
    const timespec wait { time_t(timeout / 1000000u), long(timeout % 1000000u) * 1000 };
    const int r = ppoll(fds.data(), fds.size(), &wait, nullptr);
    return r < 0 ? -errno : r;
}

void AtspiCalls::forgetPeersWhenIdle()
{
    if (m_inFlight.empty() && m_queued == 0)
        m_peers.clear(); // no call refers to a peer any more
}

qint64 AtspiCalls::untilNextDeadline() const
{
    if (m_inFlight.empty())
        return -1;
    quint64 deadline = UINT64_MAX;
    for (const Pending* pending : m_inFlight)
        deadline = std::min(deadline, pending->deadline);
    const quint64 now = monotonicUsec();
    return deadline > now ? qint64(deadline - now) : 0;
}

namespace AtspiReply {

bool readString(sd_bus_message* reply, QString& text)
{
    const char* value = nullptr;
    if (sd_bus_message_read_basic(reply, 's', &value) <= 0 || !value)
        return false;
    text = QString::fromUtf8(value); // sd-bus has checked that it is UTF-8
    return true;
}

bool enterVariant(sd_bus_message* reply, const char* contents)
{
    char type = 0;
    const char* inner = nullptr;
    if (sd_bus_message_peek_type(reply, &type, &inner) <= 0 || type != 'v' || !inner
        || std::strcmp(inner, contents) != 0)
        return false;
    return sd_bus_message_enter_container(reply, 'v', contents) > 0;
}

bool readReference(sd_bus_message* reply, const char*& busName, const char*& path)
{
    return sd_bus_message_read(reply, "(so)", &busName, &path) > 0;
}

bool readReferences(sd_bus_message* reply, const std::function<void(const char* busName, const char* path)>& each)
{
    if (sd_bus_message_enter_container(reply, 'a', "(so)") <= 0)
        return false;
    const char* busName = nullptr;
    const char* path = nullptr;
    int r = 0;
    while ((r = sd_bus_message_read(reply, "(so)", &busName, &path)) > 0)
        each(busName, path);
    return r == 0 && sd_bus_message_exit_container(reply) >= 0;
}

bool readPairs(sd_bus_message* reply, const char* valueType,
    const std::function<bool(const char* key, sd_bus_message* value)>& each)
{
    const std::string entry = std::string("s") + valueType;
    if (sd_bus_message_enter_container(reply, 'a', ("{" + entry + "}").c_str()) <= 0)
        return false;
    int r = 0;
    while ((r = sd_bus_message_enter_container(reply, 'e', entry.c_str())) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(reply, 's', &key) <= 0)
            return false;
        if (!each(key, reply))
            return true; // the rest is not wanted: passing over it costs more than all that was read
        // A value the callback left unread is passed over.
        if (sd_bus_message_at_end(reply, 0) == 0 && sd_bus_message_skip(reply, valueType) < 0)
            return false;
        if (sd_bus_message_exit_container(reply) < 0)
            return false;
    }
    return r == 0 && sd_bus_message_exit_container(reply) >= 0;
}

} // namespace AtspiReply
