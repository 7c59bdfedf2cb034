#include "model/TimePoint.h"

#include <cmath>

TimePoint TimePoint::fromDateTime(const QDateTime& dateTime)
{
    return fromUnixSeconds(double(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime TimePoint::toDateTime() const
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(unixSeconds() * 1000.0)), Qt::UTC);
}
