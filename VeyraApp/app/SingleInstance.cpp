#include "app/SingleInstance.h"

#include "logging/LastingCondition.h"
#include "logging/VeyraLog.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr auto baseName = "com.orvane.VeyraApp";
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
// A later copy gives up on a first copy that does not answer within this, and ends all the same.
constexpr int handOverBudgetMs = 700;
// One look for a copy that listens, by a copy that holds a lock already.
constexpr int glanceBudgetMs = 100;
constexpr int listenBacklog = 16;

bool privateFolder(const QString& path)
{
    struct stat info { };
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0) {
        if (::mkdir(native.constData(), 0700) != 0 || ::lstat(native.constData(), &info) != 0)
            return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// The peer's user as the kernel saw it connect; -1 when it cannot be told.
qint64 peerUser(int descriptor)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return qint64(credentials.uid);
}

bool peerIsThisUser(int descriptor)
{
    return peerUser(descriptor) == qint64(::getuid());
}

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

// The address of a name in the abstract namespace: a NUL, then the name, no file anywhere.
socklen_t kernelAddress(const QByteArray& name, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// A connection to the listener at the kernel name; -1 with errno set when there is none to be had.
int connectToKernelName(const QByteArray& name)
{
    sockaddr_un address {};
    const socklen_t length = kernelAddress(name, address);
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (descriptor < 0)
        return -1;
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}
} // namespace

// Takes the connections of both listeners on a thread of its own, and hands this user's to the main thread; those
// of another user are closed here, logged once while they keep coming and counted.
class SingleInstance::Acceptor {
public:
    Acceptor(SingleInstance& owner, std::vector<int> listeners)
        : m_owner(owner)
        , m_listeners(std::move(listeners))
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Acceptor()
    {
        const quint64 one = 1;
        if (m_wake < 0 || ::write(m_wake, &one, sizeof one) != ssize_t(sizeof one))
            m_stop.store(true);
        m_thread.join();
        if (m_wake >= 0)
            ::close(m_wake);
        for (const int descriptor : m_pending)
            ::close(descriptor);
    }
    Acceptor(const Acceptor&) = delete;
    Acceptor& operator=(const Acceptor&) = delete;

private:
    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void run()
    {
        bool retrying = false;
        while (!m_stop.load()) {
            std::vector<pollfd> polls;
            if (!retrying) {
                for (const int listener : m_listeners)
                    polls.push_back({ listener, POLLIN, 0 });
            }
            if (m_wake >= 0)
                polls.push_back({ m_wake, POLLIN, 0 });
            int timeout = m_wake >= 0 ? -1 : acceptRetryMs;
            if (retrying)
                timeout = acceptRetryMs;
            else if (m_refusals.isLogged())
                timeout = int(std::clamp<qint64>(m_lastRefusalMs + refusalSettleMs - nowMs(), 0, refusalSettleMs));
            const int ready = ::poll(polls.data(), nfds_t(polls.size()), timeout);
            if (ready < 0 && errno != EINTR)
                return;
            if (m_wake >= 0 && (polls.back().revents & POLLIN))
                return;
            retrying = false;
            for (const int listener : m_listeners) {
                if (!acceptFrom(listener))
                    retrying = true;
            }
            refusalsOver();
        }
    }

    // Takes what waits at the listener; false when the process is out of descriptors or memory.
    bool acceptFrom(int listener)
    {
        for (;;) {
            const int descriptor = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (descriptor < 0) {
                const int error = errno;
                if (error == EINTR || error == ECONNABORTED)
                    continue;
                if (error == EAGAIN || error == EWOULDBLOCK)
                    return true;
                // The waiting peer stays queued; tried again in a moment instead of spinning on a socket that stays
                // readable. The listening socket is kept.
                const QString reason = errorText(error);
                if (m_acceptFailure.holds(reason))
                    VeyraLog::appState().error(
                        u"Cannot accept a single-copy request ("_s + reason + u"); trying again"_s);
                return false;
            }
            if (m_acceptFailure.over())
                VeyraLog::appState().notice(u"Single-copy requests are accepted again"_s);
            const qint64 user = peerUser(descriptor);
            if (user != qint64(::getuid())) {
                ::close(descriptor);
                refused(user);
                continue;
            }
            handOver(descriptor);
        }
    }

    // Queued for the main thread; of a crowd only the newest few wait there, so that a later copy is always heard
    // and the descriptors stay few.
    void handOver(int descriptor)
    {
        bool wake = false;
        {
            const std::lock_guard lock(m_pendingMutex);
            m_pending.push_back(descriptor);
            if (m_pending.size() > maxConnections) {
                ::close(m_pending.front());
                m_pending.pop_front();
            }
            wake = !m_woken;
            m_woken = true;
        }
        if (wake)
            QMetaObject::invokeMethod(
                &m_owner, [this] { adoptPending(); }, Qt::QueuedConnection);
    }

    void adoptPending()
    {
        std::deque<int> taken;
        {
            const std::lock_guard lock(m_pendingMutex);
            taken.swap(m_pending);
            m_woken = false;
        }
        for (const int descriptor : taken)
            m_owner.adopt(descriptor);
    }

    void refused(qint64 user)
    {
        const QString who = user < 0 ? u"an unknown user"_s : u"user "_s + QString::number(user);
        if (m_refusals.isLogged() && who != m_refusedFrom)
            logRefusalCount();
        m_lastRefusalMs = nowMs();
        ++m_refusedCount;
        if (m_refusals.holds(who, m_lastRefusalMs)) {
            m_refusedFrom = who;
            m_refusedCount = 1;
            VeyraLog::appState().error(u"Refused a single-copy request from another user ("_s + who
                + u"); more from them are counted, not logged"_s);
        }
    }

    void refusalsOver()
    {
        if (m_refusals.over(nowMs()))
            logRefusalCount();
    }

    void logRefusalCount()
    {
        VeyraLog::appState().notice(u"Refused "_s + QString::number(m_refusedCount)
            + u" single-copy request(s) from another user ("_s + m_refusedFrom + u')');
        m_refusedCount = 0;
    }

    SingleInstance& m_owner;
    const std::vector<int> m_listeners;
    const int m_wake;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
    std::mutex m_pendingMutex;
    std::deque<int> m_pending; // this user's connections, oldest first, until the main thread takes them
    bool m_woken = false; // the main thread was asked to take them
    LastingCondition m_acceptFailure; // logged once until accepting works again
    LastingCondition m_refusals { refusalSettleMs }; // what is logged is whose they are
    QString m_refusedFrom;
    qint64 m_refusedCount = 0;
    qint64 m_lastRefusalMs = 0;
};

struct SingleInstance::Connection {
    int descriptor = -1;
    QDeadlineTimer idleDeadline;
    QByteArray received;
    QSocketNotifier* notifier = nullptr;
};

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_socketPath(m_folder + u'/' + QLatin1StringView(baseName) + u".socket"_s)
    , m_lockPath(m_folder + u'/' + QLatin1StringView(baseName) + u".lock"_s)
{
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, &SingleInstance::closeIdleConnections);
}

SingleInstance::~SingleInstance()
{
    m_acceptor.reset();
    while (!m_connections.empty())
        close(m_connections.front()->descriptor);
    if (m_listener >= 0) {
        ::close(m_listener);
        // Only the socket this copy bound: a file put there since is someone else's.
        struct stat info { };
        const QByteArray native = QFile::encodeName(m_socketPath);
        if (::lstat(native.constData(), &info) == 0 && quint64(info.st_dev) == m_socketDevice
            && quint64(info.st_ino) == m_socketInode)
            ::unlink(native.constData());
    }
    if (m_lock >= 0) {
        // Removed while still locked: a copy that waits for this lock finds it gone and takes a new one.
        struct stat held { };
        struct stat named { };
        const QByteArray native = QFile::encodeName(m_lockPath);
        if (::fstat(m_lock, &held) == 0 && ::lstat(native.constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino)
            ::unlink(native.constData());
        ::close(m_lock);
    }
    if (m_kernelLock >= 0)
        ::close(m_kernelLock);
}

QByteArray SingleInstance::kernelName(const QString& folder)
{
    // One name per user and folder, as the lock file is one per folder; the folder's path is hashed to fit.
    return QByteArrayLiteral("com.orvane.VeyraApp.") + QByteArray::number(::getuid()) + '.'
        + QCryptographicHash::hash(QFile::encodeName(folder), QCryptographicHash::Sha256).toHex().left(32);
}

QString SingleInstance::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isAbsolute() && privateFolder(runtime))
        return runtime;
    QString temporary = QDir::tempPath() + u"/veyra-"_s + QString::number(::getuid());
    if (privateFolder(temporary))
        return temporary;
    // Anyone may make the folder under the temporary folder first, and hold the names that go with it: one in this
    // user's own cache folder cannot be made by another user. Named for the machine, where the home is shared.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QFileInfo(cache).isAbsolute() || !QDir().mkpath(cache))
        return temporary;
    QString own = cache + u"/veyra-"_s + QString::number(::getuid()) + u'-' + QSysInfo::machineHostName();
    if (!privateFolder(own))
        return temporary;
    VeyraLog::writeToStderr(
        u"[Veyra] "_s + temporary + u" is not a private folder of this user; using "_s + own + u" instead"_s);
    return own;
}

SingleInstance::Lock SingleInstance::takeLock(QString& why)
{
    // The lock is the file's own lock, which the kernel lets go of when its holder ends, crashed or not; nothing is
    // written into the file, so a full folder or a file size limit cannot let a second copy run. A copy that ends
    // removes the file while it still holds it: a copy that locked a file removed meanwhile takes the one now there.
    const QByteArray native = QFile::encodeName(m_lockPath);
    constexpr int attempts = 8;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int descriptor = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (descriptor < 0) {
            why = errorText(errno);
            return Lock::unavailable;
        }
        struct stat opened { };
        if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(descriptor);
            why = u"not a regular file"_s;
            return Lock::unavailable;
        }
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(descriptor);
            if (error == EINTR)
                continue;
            if (error == EWOULDBLOCK)
                return Lock::heldByAnother;
            why = errorText(error);
            return Lock::unavailable;
        }
        struct stat named { };
        if (::lstat(native.constData(), &named) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino) {
            m_lock = descriptor;
            return Lock::taken;
        }
        ::close(descriptor);
    }
    why = u"the lock file keeps being replaced"_s;
    return Lock::unavailable;
}

SingleInstance::Lock SingleInstance::takeKernelLock(QString& why)
{
    // Abstract socket names have no owner or permissions: a name held by a process of another user is not a copy of
    // ours, and one held by something that takes no connection cannot be told from one.
    const QByteArray name = kernelName(m_folder);
    sockaddr_un address {};
    const socklen_t length = kernelAddress(name, address);
    constexpr int attempts = 10;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (descriptor < 0) {
            why = errorText(errno);
            return Lock::unavailable;
        }
        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), length) == 0
            && ::listen(descriptor, listenBacklog) == 0) {
            m_kernelLock = descriptor;
            return Lock::taken;
        }
        const int error = errno;
        ::close(descriptor);
        if (error != EADDRINUSE) {
            why = errorText(error);
            return Lock::unavailable;
        }
        const int probe = connectToKernelName(name);
        if (probe >= 0) {
            const bool ours = peerIsThisUser(probe);
            ::close(probe);
            if (ours)
                return Lock::heldByAnother;
            why = u"the socket name is held by another user"_s;
            return Lock::unavailable;
        }
        // Its holder has bound it and listens a moment later, or its queue is full.
        QThread::msleep(5);
    }
    why = u"the socket name is held by something that takes no connection"_s;
    return Lock::unavailable;
}

bool SingleInstance::claim()
{
    QString kernelWhy;
    const Lock kernel = takeKernelLock(kernelWhy);
    // Without a folder of our own no other user's process may be trusted with the socket there.
    m_ownFolder = privateFolder(m_folder);
    QString why = u"not a private folder of this user"_s;
    const Lock file = m_ownFolder ? takeLock(why) : Lock::unavailable;
    if (kernel == Lock::heldByAnother || file == Lock::heldByAnother) {
        if (const QString failure = askRunningCopy(); !failure.isEmpty())
            VeyraLog::writeToStderr(
                u"[Veyra] Another copy is running but did not answer ("_s + failure + u"); ending this one"_s);
        return false;
    }
    if (file == Lock::unavailable)
        VeyraLog::writeToStderr(u"[Veyra] Could not take the single-copy lock in "_s + m_folder + u" ("_s + why + u')'
            + (kernel == Lock::taken ? u"; the kernel's socket name keeps this the only copy"_s : QString()));
    if (!isOnlyCopy()) {
        VeyraLog::writeToStderr(u"[Veyra] Nor could it take the single-copy socket name ("_s + kernelWhy
            + u"): this copy cannot make sure that no other runs, and saves its settings only while no other copy "
              u"has saved them"_s);
    }
    // A copy that no lock keeps out (one in another network namespace, or an older one) may still listen: one
    // that answers is brought forward, and this one ends.
    if (file == Lock::unavailable && (m_ownFolder || !isOnlyCopy()) && askRunningCopy(!isOnlyCopy()).isEmpty())
        return false;

    if (m_ownFolder)
        listenOnSocketPath();
    else
        VeyraLog::writeToStderr(
            u"[Veyra] "_s + m_folder + u" is not a private folder of this user; not listening there"_s);
    std::vector<int> listeners;
    for (const int listener : { m_listener, m_kernelLock }) {
        if (listener >= 0)
            listeners.push_back(listener);
    }
    if (!listeners.empty())
        m_acceptor = std::make_unique<Acceptor>(*this, std::move(listeners));
    return true;
}

void SingleInstance::listenOnSocketPath()
{
    const QByteArray native = QFile::encodeName(m_socketPath);
    struct sockaddr_un address { };
    address.sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof address.sun_path) {
        VeyraLog::writeToStderr(u"[Veyra] The socket path "_s + m_socketPath + u" is too long; not listening"_s);
        return;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    // Whatever is at the path was left by a copy that ended (no copy answers there), or put there by something else.
    clearSocketPath(native);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    struct stat bound { };
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::chmod(native.constData(), 0600) != 0 || ::listen(listener, listenBacklog) != 0
        || ::lstat(native.constData(), &bound) != 0) {
        const int error = errno;
        if (listener >= 0)
            ::close(listener);
        VeyraLog::writeToStderr(u"[Veyra] Could not listen on "_s + m_socketPath + u": "_s + errorText(error));
        return;
    }
    m_listener = listener;
    m_socketDevice = quint64(bound.st_dev);
    m_socketInode = quint64(bound.st_ino);
}

void SingleInstance::adopt(int descriptor)
{
    if (m_connections.size() >= maxConnections)
        close(m_connections.front()->descriptor);
    auto connection = std::make_unique<Connection>();
    connection->descriptor = descriptor;
    connection->idleDeadline = QDeadlineTimer(idleTimeoutMs);
    connection->notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(connection->notifier, &QSocketNotifier::activated, this, [this, descriptor] { readFrom(descriptor); });
    m_connections.push_back(std::move(connection));
    if (!m_idleTimer.isActive())
        m_idleTimer.start(idleTimeoutMs);
    // A later copy writes as soon as it connects: read it before a newer connection could push it out.
    readFrom(descriptor);
}

void SingleInstance::readFrom(int descriptor)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
        [descriptor](const auto& connection) { return connection->descriptor == descriptor; });
    if (found == m_connections.end())
        return;
    Connection& connection = **found;
    char buffer[64];
    const qsizetype room = qsizetype(activateMessage.size()) - connection.received.size();
    const ssize_t n = ::read(descriptor, buffer, size_t(room));
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n <= 0) {
        close(descriptor);
        return;
    }
    connection.received.append(buffer, n);
    if (!activateMessage.startsWith(connection.received)) {
        close(descriptor);
        return;
    }
    if (connection.received.size() < activateMessage.size())
        return;
    close(descriptor);
    VeyraLog::appState().info(u"A second copy was started; coming forward"_s);
    Q_EMIT activationRequested();
}

void SingleInstance::close(int descriptor)
{
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
        [descriptor](const auto& connection) { return connection->descriptor == descriptor; });
    if (found == m_connections.end())
        return;
    // The notifier may be the one whose signal is being delivered.
    (*found)->notifier->setEnabled(false);
    (*found)->notifier->deleteLater();
    ::close(descriptor);
    m_connections.erase(found);
}

void SingleInstance::closeIdleConnections()
{
    while (!m_connections.empty() && m_connections.front()->idleDeadline.hasExpired())
        close(m_connections.front()->descriptor);
    if (!m_connections.empty())
        m_idleTimer.start(int(std::max<qint64>(1, m_connections.front()->idleDeadline.remainingTime())));
}

void SingleInstance::clearSocketPath(const QByteArray& native) const
{
    struct stat existing { };
    if (::lstat(native.constData(), &existing) != 0)
        return;
    if (!S_ISDIR(existing.st_mode) || ::rmdir(native.constData()) == 0) {
        ::unlink(native.constData());
        return;
    }
    // A folder that holds something is not ours to empty: it is moved aside, so that later copies reach this one.
    const QString aside
        = m_socketPath + u".moved-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmsszzz'Z'"_s);
    if (::rename(native.constData(), QFile::encodeName(aside).constData()) == 0)
        VeyraLog::writeToStderr(u"[Veyra] Moved the folder at "_s + m_socketPath + u" aside to "_s + aside);
}

QString SingleInstance::askRunningCopy(bool patient) const
{
    const QDeadlineTimer deadline(patient ? handOverBudgetMs : glanceBudgetMs);
    const QByteArray name = kernelName(m_folder);
    QString failure = u"no answer"_s;
    // The first copy may hold the lock a moment before it listens.
    do {
        QLocalSocket socket;
        if (m_ownFolder) {
            socket.connectToServer(m_socketPath);
            if (socket.waitForConnected(int(deadline.remainingTime()))) {
                socket.write(activateMessage);
                const bool sent = socket.waitForBytesWritten(int(deadline.remainingTime()));
                socket.disconnectFromServer();
                return sent ? QString() : socket.errorString();
            }
        }
        // Where no socket file can be made, the copy that runs listens on its kernel name (unless this copy does).
        if (const int direct = m_kernelLock >= 0 ? -1 : connectToKernelName(name); direct >= 0) {
            const bool ours = peerIsThisUser(direct);
            const bool sent = ours
                && ::write(direct, activateMessage.constData(), size_t(activateMessage.size()))
                    == ssize_t(activateMessage.size());
            ::close(direct);
            if (sent)
                return {};
            if (!ours)
                return u"the socket name is held by another user"_s;
        }
        struct stat info { };
        const QByteArray native = QFile::encodeName(m_socketPath);
        if (::lstat(native.constData(), &info) != 0)
            failure = m_socketPath + u" does not exist"_s;
        else if (!S_ISSOCK(info.st_mode))
            failure = m_socketPath + u" is not a socket"_s;
        else
            failure = socket.errorString();
        if (patient)
            QThread::msleep(20);
    } while (patient && !deadline.hasExpired());
    return failure;
}
