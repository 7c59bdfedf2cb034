#include "app/SingleInstance.h"

#include "logging/VeyraLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr auto baseName = "com.orvane.VeyraApp";
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
// A later copy gives up on a first copy that does not answer within this, and ends all the same.
constexpr int handOverBudgetMs = 700;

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

bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials { };
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}
} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_socketPath(m_folder + u'/' + QLatin1StringView(baseName) + u".socket"_s)
{ }

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultFolder()
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isAbsolute() && privateFolder(runtime))
        return runtime;
    return QDir::tempPath() + u"/veyra-"_s + QString::number(::getuid());
}

bool SingleInstance::claim()
{
    if (!privateFolder(m_folder)) {
        // Without a folder of our own no other user's process may be trusted with the socket: run unguarded.
        VeyraLog::writeToStderr(
            u"[Veyra] "_s + m_folder + u" is not a private folder of this user; not guarding against a second copy"_s);
        return true;
    }
    m_lock = std::make_unique<QLockFile>(m_folder + u'/' + QLatin1StringView(baseName) + u".lock"_s);
    // A lock is stale only when the copy that took it is gone (QLockFile checks the process id).
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            if (!askRunningCopy())
                VeyraLog::writeToStderr(u"[Veyra] Another copy is running but did not answer; ending this one"_s);
            return false;
        }
        VeyraLog::writeToStderr(u"[Veyra] Could not take the single-copy lock in "_s + m_folder);
        return true;
    }
    // We hold the lock, so a socket file left here belongs to a copy that ended without removing it.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        VeyraLog::writeToStderr(u"[Veyra] Could not listen on "_s + m_socketPath + u": "_s + m_server->errorString());
        return true;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket->socketDescriptor())) {
            VeyraLog::appState().error(u"Refused a single-copy request from another user"_s);
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray line = socket->readLine(64);
            if (line == activateMessage) {
                VeyraLog::appState().info(u"A second copy was started; coming forward"_s);
                Q_EMIT activationRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::askRunningCopy() const
{
    const QDeadlineTimer deadline(handOverBudgetMs);
    // The first copy may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(activateMessage);
            const bool sent = socket.waitForBytesWritten(int(deadline.remainingTime()));
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(20);
    }
    return false;
}
