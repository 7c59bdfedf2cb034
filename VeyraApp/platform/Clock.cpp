#include "platform/Clock.h"

#include <QDateTime>
#include <chrono>

namespace {
class SystemClock final : public Clock {
public:
    TimePoint now() const override
    {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        return TimePoint::fromUnixSeconds(std::chrono::duration<double>(since).count());
    }
    qint64 monotonicMilliseconds() const override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};
} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}
