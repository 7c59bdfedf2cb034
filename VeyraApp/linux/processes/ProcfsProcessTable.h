#pragma once

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <optional>
#include <sys/types.h>

// The kernel's process list as /proc shows it; a fixture folder of the same shape can stand in for /proc. A process may
// replace its program (exec), rename itself or be followed by another under its id at any time, and none of that
// creates a task. Each listing asks the kernel for the CPU time of every process it is asked about (one call, no path)
// and reads its executable link, and its name where asked, again whenever that time moved (a process that has not run
// has changed nothing), so that the next scan sees the program a process runs now; the missing executable of a kernel
// thread, which never comes back, is not asked again. A process runs while any of its threads does: one whose first
// thread has ended runs the program of a thread still living, and is asked again at every listing until it is reaped.
// On a /proc of this process's own PID namespace that hides no process, every process that came since the last listing
// took one of the ids handed out since (up to the last one, which loadavg shows): while those are few, only they are
// asked about and the folder is not read; such a listing may still hold processes that have ended since (isRunning asks
// the kernel about one), and the folder is read every few such listings. On another /proc that hides no process, the
// folder is not read again while the kernel has created no task since the last listing (its count of forks) and so
// reaped none (its count of tasks): the listing is then the same one.
class ProcfsProcessTable final : public ProcessTable {
public:
    explicit ProcfsProcessTable(const QString& procRoot = QStringLiteral("/proc"));
    ~ProcfsProcessTable() override;
    ProcfsProcessTable(const ProcfsProcessTable&) = delete;
    ProcfsProcessTable& operator=(const ProcfsProcessTable&) = delete;

    // The numeric entries, in the order the folder lists them, listed now: the listing of a new cycle.
    QList<qint32> allProcessIdentifiers() override;
    // Of a listing kept from the last one, whether the kernel still has the process; of one read from the folder, yes.
    bool isRunning(qint32 processIdentifier) override;
    // The target of <pid>/exe without " (deleted)"; none when it cannot be read or is longer than a page.
    std::optional<QString> executablePath(qint32 processIdentifier) override;
    // <pid>/comm of a process whose executable link exists, whether or not it could be read.
    std::optional<QString> processName(qint32 processIdentifier) override;

    // Lists the folder now; the listing is kept for listing().
    const QList<qint32>& refresh();
    // The kept listing while it is younger than `maximumAgeMilliseconds`, else a new one.
    const QList<qint32>& listing(qint64 maximumAgeMilliseconds);
    // Up to `limit` bytes of <pid>/<name>; none when it cannot be read.
    std::optional<QByteArray> readEntry(qint32 processIdentifier, const char* name, qsizetype limit) const;
    // The owner of <pid>; none when the entry is gone.
    std::optional<uid_t> ownerOf(qint32 processIdentifier) const;

    // Executable links read, listings made, times the folder was read for them and listings kept from the last one
    // in this PID namespace so far (for measurements).
    quint64 linkReads() const { return m_linkReads; }
    quint64 listings() const { return m_listingCount; }
    quint64 folderReads() const { return m_folderReads; }
    quint64 keptListings() const { return m_keptListings; }
    // How long one listing serves the readers of a scan cycle: the process monitor lists every 3 s, and the
    // meeting-window scan in between reads the applications of that listing.
    static constexpr qint64 cycleMilliseconds = 3500;
    // At most this many listings in a row are kept from the last one in this PID namespace; the next reads the folder.
    static constexpr int keptListingsInARow = 9;
    // When the kernel has this many fewer tasks than when the folder was last read, the next listing reads it.
    static constexpr quint64 reapedBeforeReading = 64;

private:
    struct Entry {
        quint64 inode = 0;
        qint64 changeTime = 0; // nanoseconds
        quint64 listedIn = 0; // the number of the last folder reading that found it
        qsizetype listedAt = -1; // its place in that listing
        quint64 linkReadIn = 0; // the listing whose reader last read the link
        int linkError = 0; // errno of the failed read, 0 when read
        // No executable, and never one again: a kernel thread.
        bool linkFinal = false;
        QByteArray linkTarget; // as the kernel gave it
        std::optional<QString> executable;
        bool nameRead = false;
        // The process's time on a CPU when the link was read; none when it could not be read.
        std::optional<quint64> cpuTime;
        std::optional<QString> name;
    };
    // The kernel's count of tasks created since boot and of tasks now; none where they cannot be read.
    struct TaskCounts {
        quint64 forks = 0;
        quint64 tasks = 0;
    };
    std::optional<TaskCounts> taskCounts() const;
    std::optional<quint64> forkCount() const;
    // Of loadavg: the process id last handed out in the reader's PID namespace, and the kernel's count of tasks.
    struct LoadCounts {
        qint64 lastIdentifier = 0;
        quint64 tasks = 0;
    };
    std::optional<LoadCounts> loadCounts() const;
    // Adds to the kept listing the processes that took an id after `before` up to `last`; false where they cannot be
    // told apart without reading the folder.
    bool addProcessesAfter(qint64 before, qint64 last);
    bool readFolder();
    // Points each listed id at its entry.
    void indexListing();
    Entry* entryOf(qint32 processIdentifier);
    const Entry* readLink(qint32 processIdentifier);
    // Sets the entry's link target and the path it gives.
    void setProgram(Entry& entry, QByteArrayView target);
    enum class TaskState { running, leaderEnded, kernelThread };
    // The link's target as the kernel gives it (`length` bytes of `buffer`), or -1 with `error` set; that of a
    // living thread where the process's first thread has ended. `state`, where given: what the process's entry
    // said when it had no link.
    qsizetype readLinkTarget(qint32 processIdentifier, char* buffer, int& error, TaskState* state = nullptr);
    ssize_t readLivingThreadLink(qint32 processIdentifier, char* buffer, int& error);
    std::optional<QString> readExecutable(qint32 processIdentifier, int& error);
    TaskState stateOf(qint32 processIdentifier) const;
    std::optional<quint64> cpuTimeOf(qint32 processIdentifier) const;
    std::optional<QString> readName(qint32 processIdentifier) const;

    int m_root = -1;
    bool m_isProcfs = false;
    // A /proc that shows every process (no hidepid): its listing changes only when a task is created or reaped.
    bool m_showsEveryProcess = false;
    // A /proc of the PID namespace this process runs in: the last process id that loadavg shows, and the ids that
    // kill() takes, are that /proc's.
    bool m_ofOwnNamespace = false;
    // A /proc of this process's PID namespace, hidden processes or not: its ids are the ones the kernel's calls take.
    bool m_pidsAreOwn = false;
    // The counts read just before the last folder reading, outside this process's PID namespace.
    std::optional<TaskCounts> m_countsAtListing;
    // In this process's PID namespace: the last id handed out just before the last listing was made.
    std::optional<qint64> m_lastAtListing;
    // In this process's PID namespace: the kernel's count of tasks just before the folder was last read.
    std::optional<quint64> m_tasksAtFolderRead;
    // Listings kept in a row since the folder was last read (0 when the last listing read it).
    int m_keptInARow = 0;
    QHash<qint32, Entry> m_entries;
    // Each link target read, with the path it gives: one shared copy per program.
    QHash<QByteArray, std::optional<QString>> m_programs;
    QList<qint32> m_listed;
    // The entry of each listed process, in the listing's order (the table is not changed until the next folder read),
    // and the place of the one asked for last.
    QList<Entry*> m_listedEntries;
    qsizetype m_lastAsked = -1;
    QElapsedTimer m_listedAt;
    quint64 m_listingCount = 0;
    quint64 m_linkReads = 0;
    quint64 m_folderReads = 0;
    quint64 m_keptListings = 0;
};
