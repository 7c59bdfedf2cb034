#include "platform/linux/ProcfsProcessTable.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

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
} // namespace

ProcfsProcessTable::ProcfsProcessTable(const QString& procRoot)
    : m_root(::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    struct statfs fileSystem { };
    m_isProcfs = m_root >= 0 && ::fstatfs(m_root, &fileSystem) == 0 && fileSystem.f_type == PROC_SUPER_MAGIC;
}

ProcfsProcessTable::~ProcfsProcessTable()
{
    if (m_root >= 0)
        ::close(m_root);
}

const QList<qint32>& ProcfsProcessTable::refresh()
{
    m_listed.clear();
    m_listedAt.start();
    ++m_listingCount;
    const int listing = m_root < 0 ? -1 : ::openat(m_root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        m_entries.clear();
        return m_listed;
    }
    m_listed.reserve(qMax<qsizetype>(512, m_entries.size() + 64));
    QHash<qint32, Entry> entries;
    entries.reserve(m_entries.size() + 64);
    while (const dirent* item = ::readdir(dir)) {
        if (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN)
            continue;
        const auto pid = processIdentifierOf(item->d_name);
        if (!pid)
            continue;
        const auto kept = m_entries.find(*pid);
        Entry entry;
        // The kernel gives the entry of every new process a new inode, so on /proc the listing's inode number
        // tells a kept entry without a stat; a fixture folder's file system may hand a freed number out again.
        if (m_isProcfs && item->d_type == DT_DIR && item->d_ino > 1 && kept != m_entries.end()
            && kept->inode == item->d_ino) {
            entry = std::move(*kept);
        } else {
            struct stat status { };
            if (::fstatat(m_root, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
                continue;
            const qint64 changeTime = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
            if (kept != m_entries.end() && kept->inode == status.st_ino && kept->changeTime == changeTime)
                entry = std::move(*kept);
            entry.inode = status.st_ino;
            entry.changeTime = changeTime;
        }
        // Read again at the second listing, then in turn.
        if (entry.listings == 1 || (quint64(*pid) + m_listingCount) % recheckShare == 0) {
            entry.linkRead = false;
            entry.nameRead = false;
        }
        ++entry.listings;
        entries.emplace(*pid, std::move(entry));
        m_listed.append(*pid);
    }
    ::closedir(dir);
    m_entries = std::move(entries);
    return m_listed;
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

std::optional<QString> ProcfsProcessTable::readExecutable(qint32 processIdentifier, int& error)
{
    error = ENOENT;
    if (m_root < 0 || processIdentifier < 1)
        return std::nullopt;
    ++m_linkReads;
    std::array<char, pathBufferSize> buffer;
    const ssize_t length
        = ::readlinkat(m_root, EntryPath(processIdentifier, "exe").c_str(), buffer.data(), buffer.size());
    // A full buffer may be a cut-off path: better no path than a wrong one.
    if (length < 1 || length >= pathBufferSize) {
        error = length < 0 ? errno : ENAMETOOLONG;
        return std::nullopt;
    }
    error = 0;
    QByteArrayView target(buffer.data(), length);
    constexpr QByteArrayView deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    if (target.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(target);
}

const ProcfsProcessTable::Entry* ProcfsProcessTable::readLink(qint32 processIdentifier)
{
    const auto found = m_entries.find(processIdentifier);
    if (found == m_entries.end())
        return nullptr;
    if (!found->linkRead) {
        found->executable = readExecutable(processIdentifier, found->linkError);
        found->linkRead = true;
    }
    return &*found;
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
    const auto found = m_entries.find(processIdentifier);
    if (found == m_entries.end()) {
        int error = 0;
        readExecutable(processIdentifier, error);
        return error == ENOENT ? std::nullopt : readName(processIdentifier);
    }
    if (!found->nameRead) {
        readLink(processIdentifier);
        found->name = found->linkError == ENOENT ? std::nullopt : readName(processIdentifier);
        found->nameRead = true;
    }
    return found->name;
}

std::optional<QByteArray> ProcfsProcessTable::readEntry(
    qint32 processIdentifier, const char* name, qsizetype limit) const
{
    if (m_root < 0 || processIdentifier < 1)
        return std::nullopt;
    const int file = ::openat(m_root, EntryPath(processIdentifier, name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0)
        return std::nullopt;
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
