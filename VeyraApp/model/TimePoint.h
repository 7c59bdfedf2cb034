#pragma once

#include <QDateTime>
#include <QtGlobal>

// A point in wall-clock time, kept as seconds since 2001-01-01 00:00:00 UTC in a double so that the
// persisted form (a JSON number of those seconds) round-trips without losing sub-millisecond digits.
class TimePoint {
public:
    static constexpr qint64 referenceDateUnixSeconds = 978307200; // 2001-01-01T00:00:00Z

    constexpr TimePoint() = default;
    static constexpr TimePoint fromSecondsSinceReferenceDate(double seconds) { return TimePoint(seconds); }
    static TimePoint fromUnixSeconds(double seconds) { return TimePoint(seconds - double(referenceDateUnixSeconds)); }
    static TimePoint fromDateTime(const QDateTime& dateTime);

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    double unixSeconds() const { return m_seconds + double(referenceDateUnixSeconds); }
    QDateTime toDateTime() const; // UTC, to the millisecond

    constexpr TimePoint addingSeconds(double seconds) const { return TimePoint(m_seconds + seconds); }
    // Seconds from `earlier` to this point (negative when this point is earlier).
    constexpr double secondsSince(TimePoint earlier) const { return m_seconds - earlier.m_seconds; }

    friend constexpr bool operator==(TimePoint a, TimePoint b) { return a.m_seconds == b.m_seconds; }
    friend constexpr auto operator<=>(TimePoint a, TimePoint b) { return a.m_seconds <=> b.m_seconds; }

private:
    constexpr explicit TimePoint(double seconds)
        : m_seconds(seconds)
    { }
    double m_seconds = 0;
};
