#include "linux/calendar/EdsDeadline.h"

EdsDeadline::EdsDeadline(std::chrono::milliseconds limit, GCancellable* cancellable)
    : m_cancellable(cancellable ? static_cast<GCancellable*>(g_object_ref(cancellable)) : g_cancellable_new())
{
    g_object_ref(m_cancellable);
    m_watchdog = std::thread([this, limit, cancellable = m_cancellable] {
        std::unique_lock lock(m_mutex);
        if (!m_wake.wait_for(lock, limit, [this] { return m_done; }))
            g_cancellable_cancel(cancellable);
        g_object_unref(cancellable); // the watchdog's own reference
    });
}

EdsDeadline::~EdsDeadline()
{
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_one();
    m_watchdog.join();
    g_clear_object(&m_cancellable);
}
