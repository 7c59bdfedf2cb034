#pragma once

#include "platform/Scheduler.h"

#include <QList>
#include <chrono>
#include <functional>

// Runs scheduled callbacks when the test moves its time forward; nothing waits in real time.
class FakeScheduler {
public:
    Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            m_pending.append({ m_now + delay, std::move(callback) });
        };
    }
    // Runs, in order of their time, the callbacks due by then (also those that come due on the way).
    void advance(std::chrono::milliseconds by)
    {
        const auto until = m_now + by;
        for (;;) {
            qsizetype next = -1;
            for (qsizetype i = 0; i < m_pending.size(); ++i)
                if (m_pending[i].due <= until && (next < 0 || m_pending[i].due < m_pending[next].due))
                    next = i;
            if (next < 0)
                break;
            auto entry = m_pending.takeAt(next);
            m_now = entry.due;
            entry.callback();
        }
        m_now = until;
    }

    // Callbacks scheduled and not yet run.
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> callback;
    };
    std::chrono::milliseconds m_now { 0 };
    QList<Entry> m_pending;
};
