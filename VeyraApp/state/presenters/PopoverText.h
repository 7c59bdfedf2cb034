#pragma once

#include "model/Detections.h"
#include "model/Enumerations.h"
#include "model/TimePoint.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

class Clock;

// The popover's words and times, worked out apart from the views so that they can be checked without a window.
// Times are shown in the local time zone; numbers and day periods follow the given locale.
namespace PopoverText {

// The header's pill: "All Clear", "1 Bot", "2 Bots"; read aloud as "All clear" or "N bots detected".
QString countPill(int count);
QString countPillAccessibleName(int count);
// The status card's line: "Monitoring Off", "All Clear", "1 Bot Detected", "12 Bots Detected".
QString status(bool isMonitoring, int count);
QString monitoringHint(bool isMonitoring);
// "Calendar detection inactive".
QString sourceChipAccessibleName(const QString& label, bool active);

// How long ago `date` was, in abbreviated units: "12 sec. ago", "3 min. ago", "2 hr. ago", "1 day ago",
// "3 wk. ago", "2 mo. ago", "1 yr. ago"; a date after `now` reads "in 5 sec.".
QString relativeTimeAbbreviated(TimePoint date, TimePoint now, const QLocale& locale = QLocale());
// "Scanning..." before the first process scan, then "Last scan: " and the relative time.
QString lastScan(const std::optional<TimePoint>& lastProcessScanDate, TimePoint now, const QLocale& locale = QLocale());

// A history row's time: the short date and the short time, "12/18/26, 2:05 PM" in a United States locale.
QString historyDateTime(TimePoint date, const QLocale& locale = QLocale());
// A calendar row's time: "Now" while the event runs, else "2:30 PM (45m)".
QString calendarTime(const CalendarBotDetection& detection, const Clock& clock, const QLocale& locale = QLocale());

QString indicatorTitle(IndicatorType type);
// The count on a quick-action tile: empty (no badge) below 1, at most "99".
QString badge(int count);

// What the share button copies: worded after the first meeting bot, else the first bot process, else generic.
QString shareRecommendation(
    const QList<ParticipantBotDetection>& participants, const QList<DetectedBot>& bots, const QString& webAddress);

} // namespace PopoverText
