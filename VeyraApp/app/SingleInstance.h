#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <vector>

class QSocketNotifier;

// Keeps Veyra to one running copy per user: the first copy holds a lock and listens on a socket in the
// user's runtime folder, and holds a socket name of the kernel's own that needs no file; a later copy asks it to
// come forward and ends without touching anything.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder`: where the lock and the socket live (the user's runtime folder by default).
    explicit SingleInstance(QString folder = defaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // `$XDG_RUNTIME_DIR`, else a private folder of this user under the temporary folder; where another user holds
    // the name of that one, a private folder in this user's cache folder, which no one else can make.
    static QString defaultFolder();

    // True when this is the only copy (it now listens); false when another copy runs and was asked to come
    // forward (or could not be reached): this copy should end.
    bool claim();

    const QString& socketPath() const { return m_socketPath; }
    // The name in the kernel's abstract socket namespace (without its leading NUL) that the copy for `folder`
    // holds while it runs.
    static QByteArray kernelName(const QString& folder);
    // This copy holds a lock: no other copy runs, nor writes the files it keeps.
    bool isOnlyCopy() const { return m_lock >= 0 || m_kernelLock >= 0; }

    // Connections held open at once; a new one closes the oldest, so that a later copy is always heard.
    static constexpr std::size_t maxConnections = 8;
    // A connection that has not asked within this is closed.
    static constexpr int idleTimeoutMs = 2000;
    // After the process ran out of descriptors, accepting waits this long before it tries again.
    static constexpr int acceptRetryMs = 250;
    // Requests refused from another user are logged once, and how many once none came for this long.
    static constexpr qint64 refusalSettleMs = qint64(5) * 60 * 1000;

Q_SIGNALS:
    // A later copy was started and asks this one to come forward.
    void activationRequested();

private:
    struct Connection;
    class Acceptor;

    // A connection of this user's, accepted on the acceptor's thread.
    void adopt(int descriptor);
    void readFrom(int descriptor);
    void close(int descriptor);
    void closeIdleConnections();
    // Empty when the copy that listens took the request, else why not. Not `patient`: one attempt, for a copy that
    // holds a lock already and only looks for a copy that listens.
    QString askRunningCopy(bool patient = true) const;
    enum class Lock { taken, heldByAnother, unavailable };
    Lock takeLock(QString& why);
    // The same lock without a file: the abstract socket name, which the kernel lets go of when its holder ends.
    Lock takeKernelLock(QString& why);
    void listenOnSocketPath();
    // Clears the socket's path of anything left there, so that this copy can listen on it.
    void clearSocketPath(const QByteArray& native) const;

    QString m_folder;
    bool m_ownFolder = false; // a private folder of this user, whose socket may be trusted
    QString m_socketPath;
    QString m_lockPath;
    int m_lock = -1; // the lock file, locked while this copy runs
    int m_kernelLock = -1; // listens on the kernel name while this copy runs
    int m_listener = -1;
    // The socket file as bound, so that only our own is ever removed.
    quint64 m_socketDevice = 0;
    quint64 m_socketInode = 0;
    std::vector<std::unique_ptr<Connection>> m_connections; // oldest first
    QTimer m_idleTimer;
    // Accepts on both listeners off the main thread: anyone on the machine can reach the kernel name, and a flood of
    // another user's connections is refused there at no cost to the program.
    std::unique_ptr<Acceptor> m_acceptor;
};
