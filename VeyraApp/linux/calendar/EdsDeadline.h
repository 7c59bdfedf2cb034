#pragma once

#include <chrono>
#include <condition_variable>
#include <gio/gio.h>
#include <mutex>
#include <thread>

// Blocking EDS calls have no timeout of their own; this cancels their GCancellable from a watchdog
// thread once the time is up, so that a hung or dying service costs at most the limit.
class EdsDeadline {
public:
    // `cancellable`, when given, is the one cancelled (it may also be cancelled by its other holders).
    explicit EdsDeadline(std::chrono::milliseconds limit, GCancellable* cancellable = nullptr);
    ~EdsDeadline();
    EdsDeadline(const EdsDeadline&) = delete;
    EdsDeadline& operator=(const EdsDeadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }
    bool expired() const { return g_cancellable_is_cancelled(m_cancellable); }

private:
    GCancellable* m_cancellable;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::thread m_watchdog;
};
