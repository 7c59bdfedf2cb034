#pragma once

#include "platform/Clock.h"

// A clock that moves only when the test says so. Wall-clock and monotonic time advance together
// unless the test steps the wall clock alone.
class FakeClock final : public Clock {
public:
    explicit FakeClock(TimePoint start = TimePoint::fromSecondsSinceReferenceDate(757382400.0))
        : m_wall(start)
    { }

    TimePoint now() const override { return m_wall; }
    qint64 monotonicMilliseconds() const override { return m_monotonic; }

    void advance(double seconds)
    {
        m_wall = m_wall.addingSeconds(seconds);
        m_monotonic += qint64(seconds * 1000.0);
    }
    // Sets the wall clock (a user or NTP changing the time); the monotonic clock does not move.
    void setWallClock(TimePoint wall) { m_wall = wall; }

private:
    TimePoint m_wall;
    qint64 m_monotonic = 1'000'000;
};
