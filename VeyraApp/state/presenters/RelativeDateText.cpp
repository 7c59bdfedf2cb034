#include "state/presenters/RelativeDateText.h"

#include <cmath>
#include <iterator>

using namespace Qt::StringLiterals;

namespace RelativeDateText {

namespace {

struct Unit {
    double seconds;
    const char16_t* fullOne;
    const char16_t* fullMany;
    const char16_t* shortOne;
    const char16_t* shortMany;
};

constexpr Unit units[] = {
    { 365.0 * 86400.0, u"year", u"years", u"yr.", u"yr." },
    { 30.0 * 86400.0, u"month", u"months", u"mo.", u"mo." },
    { 7.0 * 86400.0, u"week", u"weeks", u"wk.", u"wk." },
    { 86400.0, u"day", u"days", u"day", u"days" },
    { 3600.0, u"hour", u"hours", u"hr.", u"hr." },
    { 60.0, u"minute", u"minutes", u"min.", u"min." },
    { 1.0, u"second", u"seconds", u"sec.", u"sec." },
};

QString format(TimePoint date, TimePoint now, const QLocale& locale, bool abbreviate)
{
    const double difference = now.secondsSince(date);
    const double distance = std::abs(difference);
    const Unit* unit = &units[std::size(units) - 1];
    for (const Unit& candidate : units) {
        if (distance >= candidate.seconds) {
            unit = &candidate;
            break;
        }
    }
    const auto amount = qint64(std::floor(distance / unit->seconds));
    const char16_t* word = abbreviate ? (amount == 1 ? unit->shortOne : unit->shortMany)
                                      : (amount == 1 ? unit->fullOne : unit->fullMany);
    const QString phrase = locale.toString(amount) + u' ' + QString::fromUtf16(word);
    return difference >= 0 ? phrase + u" ago"_s : u"in "_s + phrase;
}

} // namespace

QString full(TimePoint date, TimePoint now, const QLocale& locale)
{
    return format(date, now, locale, false);
}

QString abbreviated(TimePoint date, TimePoint now, const QLocale& locale)
{
    return format(date, now, locale, true);
}

} // namespace RelativeDateText
