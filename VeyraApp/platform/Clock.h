#pragma once

#include "model/TimePoint.h"

#include <QtGlobal>

// Where every part of the system reads the time, so that tests can move it.
// Wall-clock time stamps records; the monotonic reading measures intervals (grace periods, spacing)
// and never jumps when the wall clock is set.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Milliseconds on a clock that only moves forward; its origin has no meaning.
    virtual qint64 monotonicMilliseconds() const = 0;

    // The machine's clocks.
    static Clock& system();
};
