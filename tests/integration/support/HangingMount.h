#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A folder whose file lookups never return while this lives, as on a FUSE file system that answers no lookup or a
// hung network mount: a FUSE mount of the tests' own that answers the kernel's greeting and nothing else. Every
// lookup still waiting is answered "no such file" when it goes, so that what waited on it ends.
class HangingMount {
public:
    HangingMount();
    ~HangingMount();
    HangingMount(const HangingMount&) = delete;
    HangingMount& operator=(const HangingMount&) = delete;

    // False where the rig may not mount (no /dev/fuse, no namespace of its own); why in error().
    bool isValid() const { return m_mounted; }
    QString error() const { return m_error; }
    // A path below it: looking it up hangs.
    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }
    // Lookups that came and wait.
    int waitingLookups() const { return m_lookups.load(); }

private:
    void serve();
    void answer(quint64 unique, int error, const void* body = nullptr, size_t size = 0);

    QTemporaryDir m_dir;
    int m_device = -1;
    bool m_mounted = false;
    QString m_error;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_lookups { 0 };
    std::mutex m_mutex;
    std::vector<quint64> m_waiting; // requests left unanswered
};
