#include "model/Detections.h"

#include <cmath>

using namespace Qt::StringLiterals;

QString CalendarBotDetection::timeUntilStart(TimePoint now) const
{
    const double seconds = eventStartDate.secondsSince(now);
    if (!(seconds > 0))
        return u"now"_s;
    const auto minutes = qint64(std::trunc(seconds / 60.0));
    if (minutes <= 59)
        return QString::number(minutes) + u'm';
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + u'h';
    return QString::number(hours) + u"h "_s + QString::number(rest) + u'm';
}
