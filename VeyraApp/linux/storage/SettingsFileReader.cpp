#include "linux/storage/SettingsFileReader.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
QString errorText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}
} // namespace

SettingsFileRead readSettingsFile(const QString& path, qint64 limit)
{
    SettingsFileRead result;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that a FIFO nobody writes to cannot hold up the start.
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) {
            struct stat link { };
            if (::lstat(name.constData(), &link) != 0)
                return result; // missing
            result.outcome = SettingsFileRead::Outcome::refused;
            result.error = u"it is a link to nothing"_s;
            return result;
        }
        result.outcome = SettingsFileRead::Outcome::failed;
        result.error = errorText(errno);
        return result;
    }
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        result.outcome = SettingsFileRead::Outcome::failed;
        result.error = errorText(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.outcome = SettingsFileRead::Outcome::refused;
        result.error = S_ISFIFO(info.st_mode) ? u"it is a FIFO, not a regular file"_s
            : S_ISDIR(info.st_mode)           ? u"it is a folder, not a regular file"_s
                                              : u"it is a device, not a regular file"_s;
    } else if (info.st_size > limit) {
        result.outcome = SettingsFileRead::Outcome::refused;
        result.error = u"it holds "_s + QString::number(qint64(info.st_size)) + u" bytes, more than the "_s
            + QString::number(limit) + u" a settings file may have"_s;
    } else {
        if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        QByteArray contents(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // A file that grew since fstat is read up to the limit and no further.
        for (;;) {
            if (done == contents.size()) {
                if (contents.size() >= limit)
                    break;
                contents.resize(std::min<qsizetype>(limit, contents.size() + 4096));
            }
            const ssize_t n = ::read(fd, contents.data() + done, size_t(contents.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result.outcome = SettingsFileRead::Outcome::failed;
                result.error = errorText(errno);
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        if (result.outcome != SettingsFileRead::Outcome::failed) {
            contents.truncate(done);
            result.outcome = SettingsFileRead::Outcome::read;
            result.contents = std::move(contents);
        }
    }
    ::close(fd);
    return result;
}
