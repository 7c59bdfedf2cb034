#include "logging/FileLogMirror.h"

#include "platform/BundleInfo.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype writeChunkBytes = qsizetype(64) * 1024;

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString nativePath(const QByteArray& path)
{
    return QFile::decodeName(path);
}

// Creates `path` and every missing folder above it, each readable by this user only.
bool makeFolder(const QByteArray& path, QString& error)
{
    struct stat info { };
    if (::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path.at(i) != '/')
            continue;
        const QByteArray prefix = path.left(i);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST) {
            error = u"could not create the folder "_s + nativePath(prefix) + u": "_s + errorText(errno);
            return false;
        }
    }
    if (::stat(path.constData(), &info) != 0) {
        error = u"could not create the folder "_s + nativePath(path) + u": "_s + errorText(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = u"could not create the folder "_s + nativePath(path) + u": "_s + errorText(ENOTDIR);
        return false;
    }
    return true;
}

// Opens (creating when missing) a log file of `folder` for appending. Opening never blocks, not even on a FIFO
// that nobody reads; the writes afterwards are ordinary blocking writes.
int openForAppending(int folder, const char* name, bool followLinks)
{
    int fd = -1;
    const int flags
        = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    do {
        fd = ::openat(folder, name, flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (const int current = ::fcntl(fd, F_GETFL); current >= 0)
        ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK);
    return fd;
}

bool exists(int folder, const QByteArray& name)
{
    struct stat info { };
    return ::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

constexpr const char* currentName = "veyra.log";
} // namespace

FileLogMirror& FileLogMirror::shared()
{
    // Never destroyed: lines logged late in the process's exit must not reach a destroyed mirror.
    static FileLogMirror* const instance = [] {
        auto* mirror = new FileLogMirror(defaultLogDir(), Clock::system());
        std::atexit([] { FileLogMirror::shared().shutdown(3000); });
        return mirror;
    }();
    return *instance;
}

QString FileLogMirror::defaultLogDir()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + u"/.local/state"_s;
    return QDir::cleanPath(state + u"/Veyra/Logs"_s);
}

FileLogMirror::FileLogMirror(QString logDir, const Clock& clock, Console console, FileChecks checks)
    : m_logDir(QDir::cleanPath(logDir))
    , m_currentLogPath(m_logDir + u"/veyra.log"_s)
    , m_clock(clock)
    , m_console(console ? std::move(console) : Console(&VeyraLog::console))
    , m_checks(checks)
    , m_thread(&FileLogMirror::run, this)
{ }

FileLogMirror::~FileLogMirror()
{
    shutdown(-1);
}

void FileLogMirror::start()
{
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return;
    const bool wasEmpty = m_pending.empty();
    m_pending.push_back({ Task::Kind::open, {} });
    ++m_queued;
    if (wasEmpty)
        m_wake.notify_one();
}

void FileLogMirror::log(
    VeyraLogLevel level, QStringView category, QStringView message, const char* filePath, quint32 line)
{
    if (!m_accepting.load(std::memory_order_relaxed))
        return;
    enqueue(VeyraLog::fileLine(m_clock.now(), level, category, message, filePath, line));
}

void FileLogMirror::enqueue(QByteArray line)
{
    bool overflowed = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        if (m_pendingBytes + line.size() > maxPendingBytes) {
            overflowed = !m_overflowing;
            m_overflowing = true;
        } else {
            const bool wasEmpty = m_pending.empty();
            m_pendingBytes += line.size();
            m_pending.push_back({ Task::Kind::write, std::move(line) });
            ++m_queued;
            // The worker was woken when the queue became non-empty and has not emptied it since.
            if (wasEmpty)
                m_wake.notify_one();
        }
    }
    if (overflowed)
        m_console(u"[Veyra] FileLogMirror.write failed: the log file is not keeping up; lines are dropped until "
                  u"it catches up"_s);
}

bool FileLogMirror::flush(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_queued;
    const auto caughtUp = [&] { return m_done >= target || m_workerGone; };
    if (timeoutMs < 0) {
        m_idle.wait(lock, caughtUp);
        return m_done >= target;
    }
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), caughtUp) && m_done >= target;
}

void FileLogMirror::shutdown(int timeoutMs)
{
    m_accepting.store(false, std::memory_order_relaxed);
    const bool drained = flush(timeoutMs);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable())
        return;
    if (drained) {
        m_thread.join();
        closeHandle();
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = -1;
    } else {
        // Stuck on a file that does not take its bytes; the process's end takes the thread with it.
        m_thread.detach();
    }
}

qint64 FileLogMirror::currentSize() const
{
    std::lock_guard lock(m_mutex);
    return m_sizeSnapshot;
}

void FileLogMirror::run()
{
    // A FIFO whose reader went away must give this thread an error, not end the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    std::vector<Task> batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return !m_pending.empty() || m_stopping; });
        if (m_pending.empty())
            break;
        batch.swap(m_pending);
        lock.unlock();

        checkFileStillThere();
        qsizetype batchBytes = 0;
        for (const Task& task : batch)
            batchBytes += task.line.size();
        for (std::size_t i = 0; i < batch.size();) {
            if (batch[i].kind == Task::Kind::open) {
                openLogFile();
                ++i;
            } else {
                writeLines(batch, i);
            }
        }
        const auto count = batch.size();
        batch.clear();

        lock.lock();
        m_done += count;
        m_pendingBytes -= batchBytes;
        if (m_pending.empty())
            m_overflowing = false;
        m_sizeSnapshot = m_currentSize;
        m_idle.notify_all();
    }
    m_workerGone = true;
    m_idle.notify_all();
}

void FileLogMirror::openLogFile()
{
    QString error;
    closeHandle();
    if (!reopenForAppending(error)) {
        m_console(u"[Veyra] FileLogMirror.start failed: "_s + error);
        return;
    }
    writeBootLine();
}

int FileLogMirror::openFolder(QString& error) const
{
    const QByteArray folder = QFile::encodeName(m_logDir);
    if (!makeFolder(folder, error))
        return -1;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            error = u"refused the log folder "_s + m_logDir + u": it is a symbolic link"_s;
        else
            error = u"could not open the folder "_s + m_logDir + u": "_s + errorText(errno);
        return -1;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        error = u"could not read the folder "_s + m_logDir + u": "_s + errorText(errno);
    } else if (m_checks == FileChecks::strict && info.st_uid != ::geteuid()) {
        error = u"refused the log folder "_s + m_logDir + u": it belongs to another user"_s;
    } else if (m_checks == FileChecks::strict && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        error = u"refused the log folder "_s + m_logDir + u": other users may write to it"_s;
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

int FileLogMirror::openCurrentFile(QString& error) const
{
    const bool strict = m_checks == FileChecks::strict;
    const int fd = openForAppending(m_folder, currentName, !strict);
    if (fd < 0) {
        if (errno == ELOOP)
            error = u"refused "_s + m_currentLogPath + u": it is a symbolic link"_s;
        else
            error = u"could not open "_s + m_currentLogPath + u": "_s + errorText(errno);
        return -1;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        error = u"could not read "_s + m_currentLogPath + u": "_s + errorText(errno);
    } else if (strict && !S_ISREG(info.st_mode)) {
        error = u"refused "_s + m_currentLogPath + u": it is not a regular file"_s;
    } else if (strict && info.st_uid != ::geteuid()) {
        error = u"refused "_s + m_currentLogPath + u": it belongs to another user"_s;
    } else if (strict && ::fchmod(fd, 0600) != 0) {
        error = u"could not make "_s + m_currentLogPath + u" private: "_s + errorText(errno);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

void FileLogMirror::writeBootLine()
{
    if (m_handle < 0)
        return;
    QByteArray line = VeyraLog::timestamp(m_clock.now());
    line += " [info] [boot] VeyraApp v";
    line += BundleInfo::shortVersionString().toUtf8();
    line += " (build ";
    line += BundleInfo::buildNumber().toUtf8();
    line += ") PID ";
    line += QByteArray::number(QCoreApplication::applicationPid());
    line += '\n';
    qsizetype written = 0;
    writeAll(line.constData(), line.size(), written);
    m_currentSize += written;
}

void FileLogMirror::writeLines(const std::vector<Task>& tasks, std::size_t& index)
{
    // Consecutive lines go out in few writes; the size counter still moves line by line, so the rotation
    // happens right after the line that reaches the threshold.
    QByteArray& buffer = m_buffer;
    buffer.clear();
    const auto writeBuffer = [&]() -> bool {
        if (buffer.isEmpty())
            return true;
        qsizetype written = 0;
        const bool ok = writeAll(buffer.constData(), buffer.size(), written);
        const int error = errno;
        m_currentSize += written;
        buffer.clear();
        if (ok)
            m_writeFailure.over();
        else if (m_writeFailure.holds())
            m_console(u"[Veyra] FileLogMirror.write failed: could not write to "_s + m_currentLogPath + u": "_s
                + errorText(error));
        return ok;
    };

    // A rotation that failed is tried again once per batch rather than once per line.
    if (m_rotateFailing && m_handle >= 0 && m_currentSize >= maxBytes)
        rotateAndGoOn();
    for (; index < tasks.size() && tasks[index].kind == Task::Kind::write; ++index) {
        if (m_handle < 0)
            continue;
        const QByteArray& line = tasks[index].line;
        if (m_rotateFailing && m_currentSize + buffer.size() + line.size() > hardMaxBytes) {
            if (m_capReached.holds())
                m_console(u"[Veyra] FileLogMirror.write failed: "_s + m_currentLogPath + u" reached "_s
                    + QString::number(hardMaxBytes)
                    + u" bytes and cannot be rotated; later lines reach the journal "
                      u"only until a rotation succeeds"_s);
            continue;
        }
        buffer += line;
        if (m_currentSize + buffer.size() >= maxBytes) {
            if (writeBuffer() && m_currentSize >= maxBytes && !m_rotateFailing)
                rotateAndGoOn();
        } else if (buffer.size() >= writeChunkBytes) {
            writeBuffer();
        }
    }
    writeBuffer();
}

bool FileLogMirror::writeAll(const char* data, qsizetype size, qsizetype& written) const
{
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(m_handle, data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

QByteArray FileLogMirror::rotatedPath(qint64 number) const
{
    return QByteArray(currentName) + '.' + QByteArray::number(number);
}

bool FileLogMirror::rotate(QString& error)
{
    // On Linux the descriptor is released even when close reports an error, so the rotation goes on.
    closeHandle();
    if (m_folder < 0) {
        error = u"the log folder is not open"_s;
        return false;
    }

    const QByteArray current(currentName);
    const auto moveFailed = [&](const QByteArray& from, const QByteArray& to) {
        error = u"could not move "_s + m_logDir + u'/' + nativePath(from) + u" to "_s + m_logDir + u'/' + nativePath(to)
            + u": "_s + errorText(errno);
        return false;
    };
    for (qint64 i = maxFiles - 1; i >= 1; --i) {
        const QByteArray from = rotatedPath(i);
        if (!exists(m_folder, from))
            continue;
        const QByteArray to = rotatedPath(i + 1);
        ::unlinkat(m_folder, to.constData(), 0);
        if (::renameat(m_folder, from.constData(), m_folder, to.constData()) != 0)
            return moveFailed(from, to);
    }
    const QByteArray first = rotatedPath(1);
    ::unlinkat(m_folder, first.constData(), 0);
    if (::renameat(m_folder, current.constData(), m_folder, first.constData()) != 0)
        return moveFailed(current, first);

    const int fd = openCurrentFile(error);
    if (fd < 0)
        return false;
    m_handle = fd;
    m_currentSize = 0;
    ::unlinkat(m_folder, rotatedPath(maxFiles + 1).constData(), 0);
    return true;
}

void FileLogMirror::rotateAndGoOn()
{
    QString error;
    if (rotate(error)) {
        m_rotateFailing = false;
        m_capReached.over();
        return;
    }
    // The current file stays in use rather than losing every later line.
    QString reopenError;
    if (!reopenForAppending(reopenError))
        error += u"; "_s + reopenError;
    if (!m_rotateFailing)
        m_console(u"[Veyra] FileLogMirror.write failed: "_s + error);
    m_rotateFailing = true;
}

bool FileLogMirror::reopenForAppending(QString& error)
{
    closeHandle();
    const int folder = openFolder(error);
    if (folder < 0)
        return false;
    if (m_folder >= 0)
        ::close(m_folder);
    m_folder = folder;
    const int fd = openCurrentFile(error);
    if (fd < 0)
        return false;
    m_handle = fd;
    struct stat info { };
    m_currentSize = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? qint64(info.st_size) : 0;
    return true;
}

void FileLogMirror::checkFileStillThere()
{
    if (m_handle < 0)
        return;
    struct stat info { };
    if (::fstat(m_handle, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink > 0)
        return;
    QString message = u"[Veyra] FileLogMirror.write failed: "_s + m_currentLogPath + u" was removed; "_s;
    QString error;
    if (reopenForAppending(error))
        message += u"reopened it"_s;
    else
        message += error;
    m_console(message);
}

void FileLogMirror::closeHandle()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}
