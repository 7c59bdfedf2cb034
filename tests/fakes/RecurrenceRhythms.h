#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTest>

// Series from long ago and the rhythm each keeps, shared by the tests of the iCal reader (over libical alone) and of
// the calendar store (over the calendar service): expanded from a window of today, each series still starts where
// its rule has put it since its first occurrence.
namespace RecurrenceRhythms {

// The columns and rows of a `_data()` function: the first start, the rule, the period, the starts within each
// period, and how many days the window spans.
inline void addRows()
{
    QTest::addColumn<QDateTime>("first");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<int>("periodSeconds");
    QTest::addColumn<QList<int>>("offsetSeconds");
    QTest::addColumn<int>("windowDays");
    const auto at = [](int year, int month, int day, int hour, int minute, int second = 0) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    using namespace Qt::StringLiterals;
    QTest::newRow("every third day since 1950")
        << at(1950, 3, 7, 10, 30) << u"FREQ=DAILY;INTERVAL=3"_s << 3 * 86400 << QList<int> { 0 } << 7;
    QTest::newRow("every fifth hour since 1980")
        << at(1980, 6, 1, 1, 15) << u"FREQ=HOURLY;INTERVAL=5"_s << 5 * 3600 << QList<int> { 0 } << 1;
    QTest::newRow("every seventh minute since 1970")
        << at(1970, 1, 1, 0, 3) << u"FREQ=MINUTELY;INTERVAL=7"_s << 7 * 60 << QList<int> { 0 } << 1;
    QTest::newRow("every 97 seconds since 1900")
        << at(1900, 1, 1, 0, 0, 11) << u"FREQ=SECONDLY;INTERVAL=97"_s << 97 << QList<int> { 0 } << 1;
    // 1 January 1990 was a Monday.
    QTest::newRow("Mondays and Thursdays of every other week since 1990")
        << at(1990, 1, 1, 9, 0) << u"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH"_s << 14 * 86400 << QList<int> { 0, 3 * 86400 }
        << 15;
}

// The Unix starts of the occurrences, `durationSeconds` long, that overlap the window [from, to), counted from the
// first start by whole periods.
inline QList<qint64> expectedStarts(const QDateTime& first, int periodSeconds, const QList<int>& offsetSeconds,
    int durationSeconds, qint64 from, qint64 to)
{
    QList<qint64> starts;
    const qint64 t0 = first.toSecsSinceEpoch();
    for (qint64 period = (from - durationSeconds - t0) / periodSeconds - 1; t0 + period * periodSeconds < to; ++period)
        for (const int offset : offsetSeconds)
            if (const qint64 start = t0 + period * periodSeconds + offset; start < to && start + durationSeconds > from)
                starts.append(start);
    return starts;
}

} // namespace RecurrenceRhythms
