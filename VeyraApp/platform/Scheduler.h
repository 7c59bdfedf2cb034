#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

// Runs `callback` once after `delay`. Tests pass one that runs when they move their time forward.
using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;

// The event loop's timers, for callbacks that end with `context`.
inline Scheduler timerScheduler(QObject* context)
{
    return [context](std::chrono::milliseconds delay, std::function<void()> callback) {
        QTimer::singleShot(delay, context, std::move(callback));
    };
}

// A timer over a Scheduler, as a QTimer is over the event loop: start() replaces what is pending, stop() drops it,
// and a repeating one is scheduled again each time it fires. A callback still pending when the timer goes does
// nothing.
class SchedulerTimer {
public:
    SchedulerTimer(Scheduler scheduler, std::function<void()> timeout, bool repeating = false)
        : m_scheduler(std::move(scheduler))
        , m_timeout(std::move(timeout))
        , m_repeating(repeating)
    { }
    SchedulerTimer(const SchedulerTimer&) = delete;
    SchedulerTimer& operator=(const SchedulerTimer&) = delete;

    // What is pending is dropped with the old scheduler.
    void setScheduler(Scheduler scheduler)
    {
        stop();
        m_scheduler = std::move(scheduler);
    }
    void start(std::chrono::milliseconds interval)
    {
        m_interval = interval;
        m_active = true;
        schedule();
    }
    void stop()
    {
        m_active = false;
        ++*m_generation;
    }
    bool isActive() const { return m_active; }

private:
    void schedule()
    {
        const quint64 generation = ++*m_generation;
        m_scheduler(m_interval, [this, alive = std::weak_ptr<quint64>(m_generation), generation] {
            const std::shared_ptr<quint64> current = alive.lock();
            if (!current || *current != generation)
                return;
            if (m_repeating)
                schedule();
            else
                m_active = false;
            m_timeout();
        });
    }

    Scheduler m_scheduler;
    std::function<void()> m_timeout;
    bool m_repeating;
    bool m_active = false;
    std::chrono::milliseconds m_interval { 0 };
    // Counts the starts and stops; a callback runs only for the start it was scheduled by.
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};
