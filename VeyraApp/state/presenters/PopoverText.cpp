#include "state/presenters/PopoverText.h"

#include "platform/Clock.h"
#include "state/presenters/RelativeDateText.h"

#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace PopoverText {

QString countPill(int count)
{
    if (count < 1)
        return u"All Clear"_s;
    return QString::number(count) + u" Bot"_s + (count == 1 ? QString() : u"s"_s);
}

QString countPillAccessibleName(int count)
{
    if (count < 1)
        return u"All clear"_s;
    return QString::number(count) + u" bots detected"_s;
}

QString status(bool isMonitoring, int count)
{
    if (!isMonitoring)
        return u"Monitoring Off"_s;
    if (count < 1)
        return u"All Clear"_s;
    return QString::number(count) + u" Bot"_s + (count == 1 ? QString() : u"s"_s) + u" Detected"_s;
}

QString monitoringHint(bool isMonitoring)
{
    return isMonitoring ? u"Tap to stop monitoring"_s : u"Tap to start monitoring"_s;
}

QString sourceChipAccessibleName(const QString& label, bool active)
{
    return label + u" detection "_s + (active ? u"active"_s : u"inactive"_s);
}

QString relativeTimeAbbreviated(TimePoint date, TimePoint now, const QLocale& locale)
{
    return RelativeDateText::abbreviated(date, now, locale);
}

QString lastScan(const std::optional<TimePoint>& lastProcessScanDate, TimePoint now, const QLocale& locale)
{
    if (!lastProcessScanDate)
        return u"Scanning..."_s;
    return u"Last scan: "_s + relativeTimeAbbreviated(*lastProcessScanDate, now, locale);
}

QString historyDateTime(TimePoint date, const QLocale& locale)
{
    const QDateTime local = date.toDateTime().toLocalTime();
    // Hours and minutes only: some locales' short time format (the C locale's among them) carries seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QRegularExpression(u"[:.]s{1,2}"_s));
    return locale.toString(local.date(), QLocale::ShortFormat) + u", "_s + locale.toString(local.time(), timeFormat);
}

QString calendarTime(const CalendarBotDetection& detection, const Clock& clock, const QLocale& locale)
{
    const TimePoint now = clock.now();
    if (now >= detection.eventStartDate && now <= detection.eventEndDate)
        return u"Now"_s;
    const QTime start = detection.eventStartDate.toDateTime().toLocalTime().time();
    return locale.toString(start, u"h:mm AP"_s) + u" ("_s + detection.timeUntilStart(now) + u')';
}

QString indicatorTitle(IndicatorType type)
{
    switch (type) {
    case IndicatorType::recording:
    case IndicatorType::cloudRecording:
        return u"Recording Active"_s;
    case IndicatorType::aiCompanion:
        return u"AI Companion Active"_s;
    case IndicatorType::copilot:
        return u"Copilot Active"_s;
    case IndicatorType::transcription:
        return u"Transcription Active"_s;
    case IndicatorType::gemini:
        return u"Gemini Active"_s;
    }
    return u"Recording Active"_s;
}

QString badge(int count)
{
    if (count < 1)
        return {};
    return QString::number(std::min(count, 99));
}

QString shareRecommendation(
    const QList<ParticipantBotDetection>& participants, const QList<DetectedBot>& bots, const QString& webAddress)
{
    static const QString tail
        = u" using Veyra, a tool that spots AI recording bots in Zoom, Teams & Meet. Free to try: "_s;
    if (!participants.isEmpty())
        return u"Heads up — I just detected "_s + participants.first().botDisplayName + u" in my meeting"_s + tail
            + webAddress;
    if (!bots.isEmpty())
        return u"Heads up — I just detected "_s + bots.first().name + u" on my computer"_s + tail + webAddress;
    return u"I use Veyra to detect AI recording bots in my meetings. It spots Otter, Fireflies, Gong & 180+ more. "
           u"Free to try: "_s
        + webAddress;
}

} // namespace PopoverText
