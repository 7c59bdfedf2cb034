#include "integration/support/HangingMount.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

HangingMount::HangingMount()
{
    m_device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (m_device < 0 || !m_dir.isValid()) {
        m_error = u"no /dev/fuse: "_s + QString::fromUtf8(std::strerror(errno));
        return;
    }
    const QByteArray options = "fd=" + QByteArray::number(m_device)
        + ",rootmode=40000,user_id=" + QByteArray::number(getuid()) + ",group_id=" + QByteArray::number(getgid());
    if (::mount("veyra-test-hang", QFile::encodeName(m_dir.path()).constData(), "fuse", MS_NOSUID | MS_NODEV,
            options.constData())
        < 0) {
        m_error = u"cannot mount FUSE: "_s + QString::fromUtf8(std::strerror(errno));
        return;
    }
    m_mounted = true;
    m_thread = std::thread([this] { serve(); });
}

HangingMount::~HangingMount()
{
    if (m_mounted) {
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
        m_stop = true;
        m_thread.join();
        // What still waits on a lookup gets its answer now.
        const std::lock_guard lock(m_mutex);
        for (const quint64 unique : m_waiting)
            answer(unique, -ENOENT);
    }
    if (m_device >= 0)
        ::close(m_device);
}

void HangingMount::answer(quint64 unique, int error, const void* body, size_t size)
{
    std::vector<char> reply(sizeof(fuse_out_header) + size);
    fuse_out_header header {};
    header.len = quint32(reply.size());
    header.error = error;
    header.unique = unique;
    std::memcpy(reply.data(), &header, sizeof(header));
    if (size)
        std::memcpy(reply.data() + sizeof(header), body, size);
    [[maybe_unused]] const ssize_t written = ::write(m_device, reply.data(), reply.size());
}

void HangingMount::serve()
{
    std::vector<char> buffer(FUSE_MIN_READ_BUFFER + 65536);
    while (!m_stop) {
        pollfd ready { m_device, POLLIN, 0 };
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t size = ::read(m_device, buffer.data(), buffer.size());
        if (size < ssize_t(sizeof(fuse_in_header)))
            continue;
        fuse_in_header header {};
        std::memcpy(&header, buffer.data(), sizeof(header));
        if (header.opcode == FUSE_INIT) {
            fuse_init_out init {};
            init.major = FUSE_KERNEL_VERSION;
            init.minor = FUSE_KERNEL_MINOR_VERSION;
            init.max_write = 4096;
            answer(header.unique, 0, &init, sizeof(init));
            continue;
        }
        if (header.opcode == FUSE_INTERRUPT || header.opcode == FUSE_FORGET || header.opcode == FUSE_BATCH_FORGET)
            continue; // need no answer
        if (header.opcode == FUSE_LOOKUP)
            ++m_lookups;
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(header.unique);
    }
}
