#include "linux/processes/ProcfsProcessTable.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace {
// "<pid>/<name>" in a fixed buffer: no allocation per process.
struct EntryPath {
    EntryPath(qint32 processIdentifier, const char* name)
    {
        auto [end, error] = std::to_chars(buffer.data(), buffer.data() + 16, processIdentifier);
        Q_UNUSED(error);
        if (name) {
            *end++ = '/';
            for (const char* c = name; *c && end < buffer.data() + buffer.size() - 1; ++c)
                *end++ = *c;
        }
        *end = '\0';
    }
    const char* c_str() const { return buffer.data(); }
    std::array<char, 64> buffer {};
};

std::optional<qint32> processIdentifierOf(const char* name)
{
    qint32 value = 0;
    const char* end = name;
    while (*end)
        ++end;
    if (end == name || *name < '1' || *name > '9')
        return std::nullopt;
    const auto [last, error] = std::from_chars(name, end, value);
    if (error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

constexpr qsizetype pathBufferSize = 4096;
constexpr qsizetype mountTableLimit = qsizetype(1) << 20;
// /proc/stat grows with the processors and interrupts; where the forks line lies beyond this, it is not used.
constexpr qsizetype kernelStatLimit = qsizetype(64) * 1024;
constexpr qsizetype statusLimit = qsizetype(16) * 1024;

enum class Source { any, kernel };

// Up to `limit` bytes of the file `name` in `folder`; none when it cannot be read, or, asked for the kernel's own,
// when another file system is mounted over it (a container's stand-ins for /proc/stat, which count otherwise).
std::optional<QByteArray> readAt(int folder, const char* name, qsizetype limit, Source source = Source::any)
{
    if (folder < 0)
        return std::nullopt;
    const int file = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return std::nullopt;
    struct statfs fileSystem { };
    if (source == Source::kernel && (::fstatfs(file, &fileSystem) != 0 || fileSystem.f_type != PROC_SUPER_MAGIC)) {
        ::close(file);
        return std::nullopt;
    }
    QByteArray contents(limit, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(file, contents.data() + filled, size_t(limit - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(file);
            return std::nullopt;
        }
        if (got == 0)
            break;
        filled += got;
    }
    ::close(file);
    contents.truncate(filled);
    return contents;
}

std::optional<quint64> wholeNumber(QByteArrayView text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Whether the proc file system at `root` hides other users' processes (hidepid): its listing then also changes
// when a process changes its user.
bool hidesProcesses(int root)
{
    struct stat status { };
    if (::fstat(root, &status) != 0)
        return true;
    const QByteArray device = QByteArray::number(major(status.st_dev)) + ':' + QByteArray::number(minor(status.st_dev));
    const auto mounts = readAt(root, "self/mountinfo", mountTableLimit);
    if (!mounts || mounts->size() >= mountTableLimit)
        return true;
    bool found = false;
    for (const QByteArray& line : mounts->split('\n')) {
        // "<id> <parent> <major:minor> <root> <mount point> <options> [<optional fields>] - <type> <source> <super
        // options>"
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(2) != device)
            continue;
        found = true;
        for (const QByteArray& option : fields.constLast().split(',')) {
            if (option.startsWith("hidepid=") && option != "hidepid=0" && option != "hidepid=off")
                return true;
        }
    }
    return !found;
}

// Whether the proc file system at `root` is that of this process's PID namespace: its status of this process lists
// one process id per namespace from the file system's down to the process's own, so here just one, this one.
bool isOfOwnNamespace(int root)
{
    const auto status = readAt(root, "self/status", statusLimit);
    constexpr QByteArrayView key("\nNSpid:");
    const qsizetype at = status ? status->indexOf(key) : -1;
    if (at < 0)
        return false;
    const qsizetype from = at + key.size();
    const qsizetype end = status->indexOf('\n', from);
    const QList<QByteArray> ids = QByteArrayView(*status)
                                      .sliced(from, (end < 0 ? status->size() : end) - from)
                                      .toByteArray()
                                      .simplified()
                                      .split(' ');
    return ids.size() == 1 && wholeNumber(ids.constFirst()) == std::optional(quint64(::getpid()));
}
} // namespace

ProcfsProcessTable::ProcfsProcessTable(const QString& procRoot)
    : m_root(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    struct statfs fileSystem { };
    m_isProcfs = m_root >= 0 && ::fstatfs(m_root, &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
    m_showsEveryProcess = m_isProcfs && !hidesProcesses(m_root);
    m_pidsAreOwn = m_isProcfs && isOfOwnNamespace(m_root);
    m_ofOwnNamespace = m_showsEveryProcess && m_pidsAreOwn;
}

ProcfsProcessTable::~ProcfsProcessTable()
{
    if (m_root >= 0)
        ::close(m_root);
}

std::optional<quint64> ProcfsProcessTable::forkCount() const
{
    // "processes <forks since boot>" in stat.
    const auto stat = readAt(m_root, "stat", kernelStatLimit, Source::kernel);
    if (!stat || stat->size() >= kernelStatLimit)
        return std::nullopt;
    constexpr QByteArrayView forksKey("\nprocesses ");
    const qsizetype forksAt = stat->indexOf(forksKey);
    if (forksAt < 0)
        return std::nullopt;
    const qsizetype forksFrom = forksAt + forksKey.size();
    const qsizetype forksEnd = stat->indexOf('\n', forksFrom);
    if (forksEnd < 0)
        return std::nullopt;
    return wholeNumber(QByteArrayView(*stat).sliced(forksFrom, forksEnd - forksFrom));
}

std::optional<ProcfsProcessTable::TaskCounts> ProcfsProcessTable::taskCounts() const
{
    // The two files are read one after the other, and a task created in between would count in one and not in the
    // other: it would hide a task reaped since the last listing. So the forks are read on both sides of the tasks,
    // and the counts hold for one moment where no task was created between the two reads.
    constexpr int tries = 3;
    std::optional<quint64> forks = forkCount();
    for (int attempt = 0; forks && attempt < tries; ++attempt) {
        // "<load> <load> <load> <running>/<tasks> <last id>" in loadavg.
        const auto load = readAt(m_root, "loadavg", 256, Source::kernel);
        const std::optional<quint64> forksAfter = forkCount();
        if (!load || !forksAfter)
            return std::nullopt;
        // A task came between the reads: the forks read last start the next try.
        if (std::exchange(forks, forksAfter) != forksAfter)
            continue;
        const qsizetype tasksAt = load->indexOf('/');
        const qsizetype tasksEnd = tasksAt < 0 ? -1 : load->indexOf(' ', tasksAt);
        if (tasksEnd < 0)
            return std::nullopt;
        const auto tasks = wholeNumber(QByteArrayView(*load).sliced(tasksAt + 1, tasksEnd - tasksAt - 1));
        if (!tasks)
            return std::nullopt;
        return TaskCounts { *forks, *tasks };
    }
    // Unreadable, or tasks keep coming: the folder is read.
    return std::nullopt;
}

std::optional<ProcfsProcessTable::LoadCounts> ProcfsProcessTable::loadCounts() const
{
    // "<load> <load> <load> <running>/<tasks> <last id>": the last id is the one last handed out in the reader's PID
    // namespace.
    const auto load = readAt(m_root, "loadavg", 256, Source::kernel);
    const qsizetype from = load ? load->lastIndexOf(' ') + 1 : -1;
    if (from <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 last = QByteArrayView(*load).sliced(from).trimmed().toLongLong(&ok);
    const qsizetype tasksAt = load->indexOf('/');
    const qsizetype tasksEnd = tasksAt < 0 ? -1 : load->indexOf(' ', tasksAt);
    const auto tasks
        = tasksEnd < 0 ? std::nullopt : wholeNumber(QByteArrayView(*load).sliced(tasksAt + 1, tasksEnd - tasksAt - 1));
    if (!ok || !tasks)
        return std::nullopt;
    return LoadCounts { last, *tasks };
}

bool ProcfsProcessTable::addProcessesAfter(qint64 before, qint64 last)
{
    // Only a short run of ids is asked about one by one; a longer one, or a counter that went back, reads the folder.
    constexpr qint64 mostIdsAsked = 256;
    if (last < before || last - before > mostIdsAsked)
        return false;
    QList<qint32> added;
    for (qint64 id = before + 1; id <= last; ++id) {
        // Opening a process's descriptor answers for a process (a thread group's leader, as the folder lists them),
        // not for a thread of one (EINVAL) nor an id no longer in use (ESRCH).
        const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(id), 0U));
        if (descriptor >= 0) {
            ::close(descriptor);
            added.append(qint32(id));
        } else if (errno != ESRCH && errno != EINVAL) {
            return false;
        }
    }
    if (added.isEmpty())
        return true;
    for (const qint32 pid : std::as_const(added)) {
        // The id's earlier process, still in the kept listing, has ended: the entry is the new process's.
        auto kept = m_entries.find(pid);
        if (kept == m_entries.end())
            kept = m_entries.emplace(pid);
        else
            *kept = Entry {};
        kept->listedIn = m_folderReads;
        const auto at = std::lower_bound(m_listed.begin(), m_listed.end(), pid);
        if (at == m_listed.end() || *at != pid)
            m_listed.insert(at, pid);
    }
    // The table may have moved its entries.
    indexListing();
    return true;
}

const QList<qint32>& ProcfsProcessTable::refresh()
{
    m_listedAt.start();
    ++m_listingCount;
    if (m_ofOwnNamespace) {
        // Every process that came into this namespace since the last listing took an id after the one last handed
        // out then, up to the one last handed out now: those few are asked about, and the folder is not read. The
        // listing may then hold processes that ended since (isRunning asks the kernel about one), so the folder is
        // still read every few listings.
        // Many tasks reaped since the folder was read (thousands of processes ended at once) would stay in a kept
        // listing, each asked about at every scan until the folder is read: it is read now.
        const std::optional<LoadCounts> counts = loadCounts();
        const std::optional<qint64> last = counts ? std::optional(counts->lastIdentifier) : std::nullopt;
        const bool manyReaped
            = counts && m_tasksAtFolderRead && counts->tasks + reapedBeforeReading < *m_tasksAtFolderRead;
        if (last && m_lastAtListing && m_keptInARow < keptListingsInARow && !manyReaped
            && addProcessesAfter(*m_lastAtListing, *last)) {
            ++m_keptInARow;
            ++m_keptListings;
            m_lastAtListing = last;
            return m_listed;
        }
        m_keptInARow = 0;
        const bool read = readFolder();
        m_lastAtListing = read ? last : std::nullopt;
        m_tasksAtFolderRead = read && counts ? std::optional(counts->tasks) : std::nullopt;
        return m_listed;
    }
    // Counted before the folder is read, so that a task created or reaped while it is read changes the next count.
    const std::optional<TaskCounts> counts = m_showsEveryProcess ? taskCounts() : std::nullopt;
    // With no task created since, none was reaped either (that would lower the count of tasks): every process listed
    // then is still there, and no other.
    if (counts && m_countsAtListing && counts->forks == m_countsAtListing->forks
        && counts->tasks == m_countsAtListing->tasks)
        return m_listed;
    m_keptInARow = 0;
    m_countsAtListing = readFolder() ? counts : std::nullopt;
    return m_listed;
}

bool ProcfsProcessTable::isRunning(qint32 processIdentifier)
{
    if (m_keptInARow == 0)
        return true;
    // Asking for its process group asks only whether the process is there, for any user's (ESRCH once it was
    // reaped; until then an ended process stays, as it stays in the folder), and unlike a signal 0 is not audited.
    return processIdentifier > 0 && !(::getpgid(processIdentifier) < 0 && errno == ESRCH);
}

bool ProcfsProcessTable::readFolder()
{
    m_listed.clear();
    m_listedEntries.clear();
    m_lastAsked = -1;
    const quint64 reading = ++m_folderReads;
    const int listing = m_root < 0 ? -1 : ::openat(m_root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        m_entries.clear();
        return false;
    }
    m_listed.reserve(qMax<qsizetype>(512, m_entries.size() + 64));
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN)
            continue;
        const auto pid = processIdentifierOf(item->d_name);
        if (!pid)
            continue;
        auto kept = m_entries.find(*pid);
        // The kernel gives the entry of every new process a new inode, so on /proc the listing's inode number
        // tells a kept entry and a new one without a stat; a fixture folder's file system may hand a freed number
        // out again.
        if (m_isProcfs && item->d_type == DT_DIR && item->d_ino > 1) {
            if (kept == m_entries.end())
                kept = m_entries.emplace(*pid);
            else if (kept->inode != item->d_ino)
                *kept = Entry {};
            kept->inode = item->d_ino;
        } else {
            struct stat status { };
            if (::fstatat(m_root, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
                continue;
            const qint64 changeTime = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
            if (kept == m_entries.end())
                kept = m_entries.emplace(*pid);
            else if (kept->inode != status.st_ino || kept->changeTime != changeTime)
                *kept = Entry {};
            kept->inode = status.st_ino;
            kept->changeTime = changeTime;
        }
        kept->listedIn = reading;
        m_listed.append(*pid);
    }
    ::closedir(dir);
    // What the folder no longer holds is forgotten.
    if (m_entries.size() != m_listed.size())
        m_entries.removeIf([reading](const auto& item) { return item.value().listedIn != reading; });
    indexListing();
    return true;
}

void ProcfsProcessTable::indexListing()
{
    m_listedEntries.clear();
    m_lastAsked = -1;
    m_listedEntries.reserve(m_listed.size());
    for (const qint32 pid : std::as_const(m_listed)) {
        Entry& entry = *m_entries.find(pid);
        entry.listedAt = m_listedEntries.size();
        m_listedEntries.append(&entry);
    }
}

QList<qint32> ProcfsProcessTable::allProcessIdentifiers()
{
    return refresh();
}

const QList<qint32>& ProcfsProcessTable::listing(qint64 maximumAgeMilliseconds)
{
    if (m_listedAt.isValid() && m_listedAt.elapsed() < maximumAgeMilliseconds)
        return m_listed;
    return refresh();
}

qsizetype ProcfsProcessTable::readLinkTarget(qint32 processIdentifier, char* buffer, int& error, TaskState* state)
{
    error = ENOENT;
    if (state)
        *state = TaskState::running;
    if (m_root < 0 || processIdentifier < 1)
        return -1;
    ++m_linkReads;
    ssize_t length = ::readlinkat(m_root, EntryPath(processIdentifier, "exe").c_str(), buffer, size_t(pathBufferSize));
    error = length < 0 ? errno : 0;
    if (length < 0 && error == ENOENT) {
        const TaskState found = stateOf(processIdentifier);
        if (state)
            *state = found;
        // The process's first thread has ended (pthread_exit) and left its id to a zombie without a program, while
        // the others run on: the process runs, and its program is that of a thread still living.
        if (found == TaskState::leaderEnded)
            length = readLivingThreadLink(processIdentifier, buffer, error);
    }
    // A full buffer may be a cut-off path: better no path than a wrong one.
    if (length < 1 || length >= pathBufferSize) {
        if (length >= 0)
            error = ENAMETOOLONG;
        return -1;
    }
    error = 0;
    return qsizetype(length);
}

ssize_t ProcfsProcessTable::readLivingThreadLink(qint32 processIdentifier, char* buffer, int& error)
{
    error = ENOENT;
    const int tasks
        = ::openat(m_root, EntryPath(processIdentifier, "task").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = tasks < 0 ? nullptr : ::fdopendir(tasks);
    if (!dir) {
        if (tasks >= 0)
            ::close(tasks);
        return -1;
    }
    ssize_t length = -1;
    // A process may have many threads: a few are asked, the first of them that still runs a program answers.
    constexpr int threadsAsked = 16;
    int asked = 0;
    while (const dirent* item = ::readdir(dir)) {
        const auto thread = processIdentifierOf(item->d_name);
        if (!thread || *thread == processIdentifier)
            continue;
        ++m_linkReads;
        length = ::readlinkat(::dirfd(dir), EntryPath(*thread, "exe").c_str(), buffer, size_t(pathBufferSize));
        if (length >= 0 || ++asked >= threadsAsked)
            break;
    }
    error = length < 0 ? ENOENT : 0;
    ::closedir(dir);
    return length;
}

namespace {
std::optional<QString> pathOfTarget(QByteArrayView target)
{
    constexpr QByteArrayView deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    if (target.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(target);
}
} // namespace

std::optional<QString> ProcfsProcessTable::readExecutable(qint32 processIdentifier, int& error)
{
    std::array<char, pathBufferSize> buffer;
    const qsizetype length = readLinkTarget(processIdentifier, buffer.data(), error);
    if (length < 0)
        return std::nullopt;
    return pathOfTarget(QByteArrayView(buffer.data(), length));
}

ProcfsProcessTable::TaskState ProcfsProcessTable::stateOf(qint32 processIdentifier) const
{
    // "pid (comm) state ppid pgrp session tty tpgid flags ...": the first thread of a process that ended is a zombie
    // (or dead) until the whole process is reaped, and a kernel thread (PF_KTHREAD) never replaces itself by a
    // program.
    constexpr quint64 kernelThread = 0x00200000;
    const auto stat = readEntry(processIdentifier, "stat", 1024);
    const qsizetype close = stat ? stat->lastIndexOf(')') : -1;
    if (close < 0)
        return TaskState::running;
    const QList<QByteArray> fields = stat->sliced(close + 1).simplified().split(' ');
    if (fields.size() < 7)
        return TaskState::running;
    const QByteArray& state = fields.at(0);
    if (state == "Z" || state == "X" || state == "x")
        return TaskState::leaderEnded;
    bool ok = false;
    const quint64 flags = fields.at(6).toULongLong(&ok);
    return ok && (flags & kernelThread) != 0 ? TaskState::kernelThread : TaskState::running;
}

ProcfsProcessTable::Entry* ProcfsProcessTable::entryOf(qint32 processIdentifier)
{
    // Readers mostly go through the listing in its order: the entry asked for last, and the one after it, are tried
    // before the table.
    for (const qsizetype index : { m_lastAsked, m_lastAsked + 1 }) {
        if (index >= 0 && index < m_listed.size() && m_listed.at(index) == processIdentifier) {
            m_lastAsked = index;
            return m_listedEntries.at(index);
        }
    }
    const auto found = m_entries.find(processIdentifier);
    if (found == m_entries.end())
        return nullptr;
    m_lastAsked = found->listedAt;
    return &*found;
}

std::optional<quint64> ProcfsProcessTable::cpuTimeOf(qint32 processIdentifier) const
{
    if (!m_pidsAreOwn || processIdentifier < 1)
        return std::nullopt;
    // The kernel's clock of a process's CPU time (all its threads, in nanoseconds): `~pid << 3`, and 2 for the
    // scheduler's own count. Readable for any process, one call without a path.
    constexpr unsigned schedulerClock = 2;
    const auto clock = clockid_t((~unsigned(processIdentifier) << 3) | schedulerClock);
    timespec time {};
    if (::clock_gettime(clock, &time) != 0)
        return std::nullopt;
    return quint64(time.tv_sec) * 1000000000 + quint64(time.tv_nsec);
}

const ProcfsProcessTable::Entry* ProcfsProcessTable::readLink(qint32 processIdentifier)
{
    Entry* entry = entryOf(processIdentifier);
    if (!entry || entry->linkReadIn == m_listingCount || entry->linkFinal)
        return entry;
    entry->linkReadIn = m_listingCount;
    // Replacing its program or renaming itself takes the process's own time on a CPU: while that has not moved
    // since the link was read, what was read holds. Read before the link, so that a change after it moves the time.
    const std::optional<quint64> cpuTime = cpuTimeOf(processIdentifier);
    if (cpuTime && entry->cpuTime == cpuTime)
        return entry;
    entry->cpuTime = cpuTime;
    entry->nameRead = false;
    std::array<char, pathBufferSize> buffer;
    int error = 0;
    TaskState state = TaskState::running;
    const qsizetype length = readLinkTarget(processIdentifier, buffer.data(), error, &state);
    // Read again at the next listing whatever its time: a process whose first thread ended runs while a thread
    // does, and once reaped its id may be handed out again before the folder is read.
    if (state == TaskState::leaderEnded)
        entry->cpuTime = std::nullopt;
    // Only a kernel thread never has an executable.
    entry->linkFinal = error == ENOENT && state == TaskState::kernelThread;
    const QByteArrayView target = length < 0 ? QByteArrayView() : QByteArrayView(buffer.data(), length);
    // The same program as at the last reading: nothing to decode.
    if (error == entry->linkError && target == QByteArrayView(entry->linkTarget))
        return entry;
    entry->linkError = error;
    if (length < 0) {
        entry->linkTarget.clear();
        entry->executable = std::nullopt;
    } else {
        setProgram(*entry, target);
    }
    return entry;
}

void ProcfsProcessTable::setProgram(Entry& entry, QByteArrayView target)
{
    // Most processes run one of a few programs: each target is decoded once, and the entries that run it share one
    // path, which the scans' readers then copy and compare without touching memory of their own per process.
    QByteArray key = target.toByteArray();
    auto known = m_programs.constFind(key);
    if (known == m_programs.cend()) {
        if (m_programs.size() > 2 * m_entries.size() + 64)
            m_programs.clear();
        known = m_programs.emplace(key, pathOfTarget(target));
    }
    entry.linkTarget = known.key();
    entry.executable = known.value();
}

std::optional<QString> ProcfsProcessTable::executablePath(qint32 processIdentifier)
{
    if (const Entry* entry = readLink(processIdentifier))
        return entry->executable;
    int error = 0;
    return readExecutable(processIdentifier, error);
}

std::optional<QString> ProcfsProcessTable::readName(qint32 processIdentifier) const
{
    const auto comm = readEntry(processIdentifier, "comm", 64);
    if (!comm)
        return std::nullopt;
    QByteArrayView name(*comm);
    if (name.endsWith('\n'))
        name.chop(1);
    return name.isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(name));
}

std::optional<QString> ProcfsProcessTable::processName(qint32 processIdentifier)
{
    // A process without an executable (a kernel thread, an ended one) answers ENOENT.
    Entry* found = entryOf(processIdentifier);
    if (!found) {
        int error = 0;
        readExecutable(processIdentifier, error);
        return error == ENOENT ? std::nullopt : readName(processIdentifier);
    }
    // Read again whenever the link is: a process may rename itself without replacing its program.
    readLink(processIdentifier);
    if (!found->nameRead) {
        found->name = found->linkError == ENOENT ? std::nullopt : readName(processIdentifier);
        found->nameRead = true;
    }
    return found->name;
}

std::optional<QByteArray> ProcfsProcessTable::readEntry(
    qint32 processIdentifier, const char* name, qsizetype limit) const
{
    if (processIdentifier < 1)
        return std::nullopt;
    return readAt(m_root, EntryPath(processIdentifier, name).c_str(), limit);
}

std::optional<uid_t> ProcfsProcessTable::ownerOf(qint32 processIdentifier) const
{
    // Asked anew: a process that changes its user changes its entry's owner.
    if (m_root < 0 || processIdentifier < 1)
        return std::nullopt;
    struct stat status { };
    if (::fstatat(m_root, EntryPath(processIdentifier, nullptr).c_str(), &status, 0) != 0)
        return std::nullopt;
    return status.st_uid;
}
