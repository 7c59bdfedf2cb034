#include "platform/linux/ProcfsProcessTable.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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
{ }

ProcfsProcessTable::~ProcfsProcessTable()
{
    if (m_root >= 0)
        ::close(m_root);
}

QList<qint32> ProcfsProcessTable::allProcessIdentifiers()
{
    QList<qint32> identifiers;
    if (m_root < 0)
        return identifiers;
    const int listing = ::openat(m_root, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return identifiers;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return identifiers;
    }
    identifiers.reserve(512);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        if (const auto pid = processIdentifierOf(entry->d_name))
            identifiers.append(*pid);
    }
    ::closedir(dir);
    return identifiers;
}

std::optional<QString> ProcfsProcessTable::executablePath(qint32 processIdentifier)
{
    if (m_root < 0 || processIdentifier < 1)
        return std::nullopt;
    std::array<char, pathBufferSize> buffer;
    const ssize_t length
        = ::readlinkat(m_root, EntryPath(processIdentifier, "exe").c_str(), buffer.data(), buffer.size());
    // A full buffer may be a cut-off path: better no path than a wrong one.
    if (length < 1 || length >= pathBufferSize)
        return std::nullopt;
    QByteArrayView target(buffer.data(), length);
    constexpr QByteArrayView deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    if (target.isEmpty())
        return std::nullopt;
    return QString::fromUtf8(target);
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
    if (m_root < 0 || processIdentifier < 1)
        return std::nullopt;
    struct stat status { };
    if (::fstatat(m_root, EntryPath(processIdentifier, nullptr).c_str(), &status, 0) != 0)
        return std::nullopt;
    return status.st_uid;
}
