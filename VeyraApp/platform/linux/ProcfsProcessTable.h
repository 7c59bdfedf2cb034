#pragma once

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <optional>
#include <sys/types.h>

// The kernel's process list as /proc shows it; a fixture folder of the same shape can stand in for /proc.
// What was read of a process is kept while its /proc entry stays the same one (its inode, and in a fixture folder
// its change time), so that a scan of long-lived processes lists the folder and reads nothing else; a process is read
// again at its second listing (it may have replaced its program right after starting) and then in turn with a small
// share of the others on each listing. On a /proc that hides no process, the folder is not read again while the
// kernel has created no task since the last reading (its count of forks) and so reaped none (its count of tasks):
// the listing is then the same one.
class ProcfsProcessTable final : public ProcessTable {
public:
    explicit ProcfsProcessTable(const QString& procRoot = QStringLiteral("/proc"));
    ~ProcfsProcessTable() override;
    ProcfsProcessTable(const ProcfsProcessTable&) = delete;
    ProcfsProcessTable& operator=(const ProcfsProcessTable&) = delete;

    // The numeric entries, in the order the folder lists them, listed now: the listing of a new cycle.
    QList<qint32> allProcessIdentifiers() override;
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

    // Executable links read, listings made and times the folder was read for them so far (for measurements).
    quint64 linkReads() const { return m_linkReads; }
    quint64 listings() const { return m_listingCount; }
    quint64 folderReads() const { return m_folderReads; }
    // How long one listing serves the readers of a scan cycle: the process monitor lists every 3 s, and the
    // meeting-window scan in between reads the applications of that listing.
    static constexpr qint64 cycleMilliseconds = 3500;
    // Each listing reads again about one kept process in this many.
    static constexpr int recheckShare = 32;

private:
    struct Entry {
        quint64 inode = 0;
        qint64 changeTime = 0; // nanoseconds
        int listings = 0; // listings that found this entry
        bool linkRead = false;
        int linkError = 0; // errno of the failed read, 0 when read
        std::optional<QString> executable;
        bool nameRead = false;
        std::optional<QString> name;
    };
    // The kernel's count of tasks created since boot and of tasks now; none where they cannot be read.
    struct TaskCounts {
        quint64 forks = 0;
        quint64 tasks = 0;
        friend bool operator==(const TaskCounts&, const TaskCounts&) = default;
    };
    std::optional<TaskCounts> taskCounts() const;
    bool readFolder();
    void countListing(qint32 processIdentifier, Entry& entry) const;
    const Entry* readLink(qint32 processIdentifier);
    std::optional<QString> readExecutable(qint32 processIdentifier, int& error);
    std::optional<QString> readName(qint32 processIdentifier) const;

    int m_root = -1;
    bool m_isProcfs = false;
    // A /proc that shows every process (no hidepid): its listing changes only when a task is created or reaped.
    bool m_showsEveryProcess = false;
    // The counts read just before the folder was last read.
    std::optional<TaskCounts> m_countsAtFolderRead;
    QHash<qint32, Entry> m_entries;
    QList<qint32> m_listed;
    QElapsedTimer m_listedAt;
    quint64 m_listingCount = 0;
    quint64 m_linkReads = 0;
    quint64 m_folderReads = 0;
};
