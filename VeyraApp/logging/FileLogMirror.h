#pragma once

#include "logging/LastingCondition.h"
#include "logging/VeyraLog.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Clock;

// Keeps every log line in a size-rotated file without making the caller wait for the disk: lines are
// handed to one worker thread that alone opens, writes and rotates the files.
class FileLogMirror {
public:
    static constexpr qint64 maxBytes = 5'242'880;
    static constexpr qint64 maxFiles = 3;
    // While rotation keeps failing the current file grows to this size, then takes no more lines.
    static constexpr qint64 hardMaxBytes = 2 * maxBytes;
    // Lines waiting for a stalled disk beyond this many bytes are dropped rather than held in memory.
    static constexpr qsizetype maxPendingBytes = qsizetype(64) * 1024 * 1024;

    using Console = std::function<void(const QString& line)>;
    // What the mirror accepts as its folder and file: by default a folder of this user that no one else may write
    // and a regular file of this user, neither reached through a symbolic link. Tests stand a FIFO or a link to a
    // device in for a stalled or full disk.
    enum class FileChecks { strict, allowSpecialFiles };

    // The process's mirror, on `defaultLogDir()`; built on first use, flushed at exit.
    static FileLogMirror& shared();
    // `$XDG_STATE_HOME/Veyra/Logs`, `~/.local/state/Veyra/Logs` when that is unset or not absolute.
    static QString defaultLogDir();

    // `console` receives the mirror's own failures ("[Veyra] …"); by default `VeyraLog::console`.
    explicit FileLogMirror(
        QString logDir, const Clock& clock, Console console = {}, FileChecks checks = FileChecks::strict);
    // Writes everything queued, however long the file takes, then ends the worker.
    ~FileLogMirror();
    FileLogMirror(const FileLogMirror&) = delete;
    FileLogMirror& operator=(const FileLogMirror&) = delete;

    const QString& logDir() const { return m_logDir; }
    const QString& currentLogPath() const { return m_currentLogPath; }

    // Queues the opening of the file (and its boot line); returns at once.
    void start();
    // Builds the line now, on the caller's thread, and queues it; never waits for the file.
    void log(VeyraLogLevel level, QStringView category, QStringView message, const char* filePath, quint32 line);
    // Queues one complete line (with its line feed).
    void enqueue(QByteArray line);

    // Waits until everything queued so far has been handled, at most `timeoutMs` (no limit when negative);
    // false when time ran out.
    bool flush(int timeoutMs);
    // Flushes (at most `timeoutMs`) and ends the worker. Later lines are dropped. A worker stuck on a stalled
    // file is left to the process's end instead of being waited for.
    void shutdown(int timeoutMs);

    // The size counter of the current file; read it after `flush`.
    qint64 currentSize() const;

private:
    struct Task {
        enum class Kind { open, write } kind;
        QByteArray line;
    };

    void run();
    void openLogFile();
    int openFolder(QString& error) const;
    int openCurrentFile(QString& error) const;
    void writeBootLine();
    void writeLines(const std::vector<Task>& tasks, std::size_t& index);
    bool writeAll(const char* data, qsizetype size, qsizetype& written) const;
    QByteArray rotatedPath(qint64 number) const;
    bool rotate(QString& error);
    void rotateAndGoOn();
    bool reopenForAppending(QString& error);
    void checkFileStillThere();
    void closeHandle();

    const QString m_logDir;
    const QString m_currentLogPath;
    const Clock& m_clock;
    const Console m_console;
    const FileChecks m_checks;

    // Shared with the callers, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<Task> m_pending;
    qsizetype m_pendingBytes = 0;
    quint64 m_queued = 0;
    quint64 m_done = 0;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_overflowing = false;
    bool m_workerGone = false;
    qint64 m_sizeSnapshot = 0;
    std::atomic<bool> m_accepting { true };

    // The worker's own.
    int m_handle = -1;
    int m_folder = -1;
    qint64 m_currentSize = 0;
    LastingCondition m_writeFailure; // until a write succeeds
    bool m_rotateFailing = false;
    LastingCondition m_capReached; // until a rotation succeeds
    QByteArray m_buffer;

    std::thread m_thread;
};
