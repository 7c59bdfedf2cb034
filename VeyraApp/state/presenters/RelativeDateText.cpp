#include "state/presenters/RelativeDateText.h"

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

namespace RelativeDateText {

QString full(TimePoint date, TimePoint now)
{
    struct Unit {
        double seconds;
        QLatin1StringView one;
        QLatin1StringView many;
    };
    static constexpr std::array units {
        Unit { 365.0 * 86400, "year"_L1, "years"_L1 },
        Unit { 30.0 * 86400, "month"_L1, "months"_L1 },
        Unit { 7.0 * 86400, "week"_L1, "weeks"_L1 },
        Unit { 86400, "day"_L1, "days"_L1 },
        Unit { 3600, "hour"_L1, "hours"_L1 },
        Unit { 60, "minute"_L1, "minutes"_L1 },
        Unit { 1, "second"_L1, "seconds"_L1 },
    };
    const double elapsed = now.secondsSinceReferenceDate() - date.secondsSinceReferenceDate();
    const double distance = std::abs(elapsed);
    const Unit* unit = &units.back();
    for (const Unit& candidate : units) {
        if (distance >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    const auto count = qint64(std::floor(distance / unit->seconds));
    const QString amount = QString::number(count) + u' ' + (count == 1 ? unit->one : unit->many);
    return elapsed >= 0 ? amount + u" ago"_s : u"in "_s + amount;
}

} // namespace RelativeDateText
