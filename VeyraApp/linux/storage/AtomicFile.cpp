#include "linux/storage/AtomicFile.h"

#include "logging/VeyraLog.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
constexpr QByteArrayView temporaryMark(".tmp-");

QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QString failure(const char* step, int error)
{
    return QLatin1StringView(step) + u": "_s + errorText(error);
}

bool writeAll(int fd, const QByteArray& contents, int& error)
{
    const char* data = contents.constData();
    qsizetype left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0) {
            error = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}
} // namespace

void AtomicFile::removeLeftTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QByteArray prefix = QFile::encodeName(info.fileName()) + temporaryMark;
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int listing = folder < 0 ? -1 : ::dup(folder);
    DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        if (folder >= 0)
            ::close(folder);
        return;
    }
    QList<QByteArray> left;
    while (const dirent* entry = ::readdir(dir)) {
        // mkostemp's six letters and digits after the mark.
        const QByteArrayView name(entry->d_name);
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        const QByteArrayView random = name.sliced(prefix.size());
        if (std::all_of(
                random.begin(), random.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            left.append(name.toByteArray());
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray& name : std::as_const(left)) {
        struct stat status { };
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
            && status.st_uid == ::geteuid() && ::unlinkat(folder, name.constData(), 0) == 0)
            ++removed;
    }
    ::close(folder);
    if (removed > 0)
        VeyraLog::appState().info(
            u"Removed %1 temporary files of %2 left by saves that were cut short"_s.arg(removed).arg(path));
}

QString AtomicFile::write(const QString& path, const QByteArray& contents, mode_t mode)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    // Same folder, so the rename cannot cross file systems; mkostemp creates it with O_EXCL and mode 0600.
    QByteArray temporary = QFile::encodeName(info.absoluteFilePath()) + temporaryMark + "XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return failure("cannot create a temporary file", errno);

    int error = 0;
    const char* step = nullptr;
    if (mode != 0600 && ::fchmod(fd, mode) != 0) {
        error = errno;
        step = "cannot set the permissions";
    } else if (!writeAll(fd, contents, error)) {
        step = "cannot write";
    } else if (::fsync(fd) != 0) {
        error = errno;
        step = "cannot flush to the disk";
    }
    // close() reports a delayed write error on some file systems.
    if (::close(fd) != 0 && !step && errno != EINTR) {
        error = errno;
        step = "cannot close";
    }
    if (!step && ::rename(temporary.constData(), QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        error = errno;
        step = "cannot replace the file";
    }
    if (step) {
        ::unlink(temporary.constData());
        return failure(step, error);
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}
