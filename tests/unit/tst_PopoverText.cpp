#include "fakes/FakeClock.h"
#include "state/presenters/PopoverText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QLocale us(QLocale::English, QLocale::UnitedStates);
const TimePoint noon = TimePoint::fromDateTime(QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC));

ParticipantBotDetection participant(const QString& name)
{
    ParticipantBotDetection detection;
    detection.botDisplayName = name;
    detection.platformName = u"Zoom"_s;
    return detection;
}

DetectedBot process(const QString& name)
{
    DetectedBot bot;
    bot.name = name;
    return bot;
}
} // namespace

class tst_PopoverText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("TZ", "UTC"); }

    void counts_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("pillSpoken");
        QTest::addColumn<QString>("status");
        QTest::newRow("nothing found while monitoring")
            << true << 0 << u"All Clear"_s << u"All clear"_s << u"All Clear"_s;
        QTest::newRow("one finding is singular on screen, plural aloud")
            << true << 1 << u"1 Bot"_s << u"1 bots detected"_s << u"1 Bot Detected"_s;
        QTest::newRow("two findings") << true << 2 << u"2 Bots"_s << u"2 bots detected"_s << u"2 Bots Detected"_s;
        QTest::newRow("twelve findings") << true << 12 << u"12 Bots"_s << u"12 bots detected"_s
                                         << u"12 Bots Detected"_s;
        QTest::newRow("monitoring off keeps counting in the pill, not in the status")
            << false << 3 << u"3 Bots"_s << u"3 bots detected"_s << u"Monitoring Off"_s;
    }
    void counts()
    {
        QFETCH(bool, monitoring);
        QFETCH(int, count);
        QFETCH(QString, pill);
        QFETCH(QString, pillSpoken);
        QFETCH(QString, status);
        QCOMPARE(PopoverText::countPill(count), pill);
        QCOMPARE(PopoverText::countPillAccessibleName(count), pillSpoken);
        QCOMPARE(PopoverText::status(monitoring, count), status);
    }

    void relativeTime_data()
    {
        QTest::addColumn<double>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("a scan this very moment") << 0.0 << u"0 sec. ago"_s;
        QTest::newRow("seconds, rounded down") << 12.9 << u"12 sec. ago"_s;
        QTest::newRow("a minute") << 60.0 << u"1 min. ago"_s;
        QTest::newRow("just under an hour") << 3599.0 << u"59 min. ago"_s;
        QTest::newRow("hours") << 7300.0 << u"2 hr. ago"_s;
        QTest::newRow("one day") << 86400.0 << u"1 day ago"_s;
        QTest::newRow("days") << 3 * 86400.0 << u"3 days ago"_s;
        QTest::newRow("weeks") << 15 * 86400.0 << u"2 wk. ago"_s;
        QTest::newRow("a clock set back shows the future") << -5.0 << u"in 5 sec."_s;
        QTest::newRow("large numbers are grouped by the locale") << 1500.0 * 365 * 86400 << u"1,500 yr. ago"_s;
    }
    void relativeTime()
    {
        QFETCH(double, secondsAgo);
        QFETCH(QString, text);
        QCOMPARE(PopoverText::relativeTimeAbbreviated(noon.addingSeconds(-secondsAgo), noon, us), text);
    }

    void lastScanLine()
    {
        QCOMPARE(PopoverText::lastScan(std::nullopt, noon, us), u"Scanning..."_s);
        QCOMPARE(PopoverText::lastScan(noon.addingSeconds(-4), noon, us), u"Last scan: 4 sec. ago"_s);
    }

    void calendarTime_data()
    {
        QTest::addColumn<double>("startIn");
        QTest::addColumn<double>("endIn");
        QTest::addColumn<QString>("text");
        QTest::newRow("an event in 45 minutes") << 45 * 60.0 << 75 * 60.0 << u"12:45 PM (45m)"_s;
        QTest::newRow("an event in an hour and a half") << 90 * 60.0 << 120 * 60.0 << u"1:30 PM (1h 30m)"_s;
        QTest::newRow("an event under way") << -60.0 << 600.0 << u"Now"_s;
        QTest::newRow("an event that has ended but is still listed") << -3600.0 << -60.0 << u"11:00 AM (now)"_s;
        QTest::newRow("an event starting this second") << 0.0 << 600.0 << u"Now"_s;
    }
    void calendarTime()
    {
        QFETCH(double, startIn);
        QFETCH(double, endIn);
        QFETCH(QString, text);
        FakeClock clock(noon);
        CalendarBotDetection detection;
        detection.eventStartDate = noon.addingSeconds(startIn);
        detection.eventEndDate = noon.addingSeconds(endIn);
        QCOMPARE(PopoverText::calendarTime(detection, clock, us), text);
    }

    void historyDateTime()
    {
        const TimePoint morning = TimePoint::fromDateTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5), Qt::UTC));
        QString text = PopoverText::historyDateTime(morning, us);
        // Newer locale data puts a narrow no-break space before the day period.
        text.replace(QChar(0x202F), u' ');
        QCOMPARE(text, u"3/14/25, 9:05 AM"_s);
    }

    void indicatorTitles_data()
    {
        QTest::addColumn<IndicatorType>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("recording") << IndicatorType::recording << u"Recording Active"_s;
        QTest::newRow("a cloud recording reads like a recording")
            << IndicatorType::cloudRecording << u"Recording Active"_s;
        QTest::newRow("AI companion") << IndicatorType::aiCompanion << u"AI Companion Active"_s;
        QTest::newRow("copilot") << IndicatorType::copilot << u"Copilot Active"_s;
        QTest::newRow("transcription") << IndicatorType::transcription << u"Transcription Active"_s;
        QTest::newRow("gemini") << IndicatorType::gemini << u"Gemini Active"_s;
    }
    void indicatorTitles()
    {
        QFETCH(IndicatorType, type);
        QFETCH(QString, title);
        QCOMPARE(PopoverText::indicatorTitle(type), title);
    }

    void badges_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative: no badge") << -3 << QString();
        QTest::newRow("zero: no badge") << 0 << QString();
        QTest::newRow("one") << 1 << u"1"_s;
        QTest::newRow("98") << 98 << u"98"_s;
        QTest::newRow("99") << 99 << u"99"_s;
        QTest::newRow("100 is capped") << 100 << u"99"_s;
        QTest::newRow("5000 is capped") << 5000 << u"99"_s;
    }
    void badges()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(PopoverText::badge(count), text);
    }

    void shareText_data()
    {
        QTest::addColumn<QList<ParticipantBotDetection>>("participants");
        QTest::addColumn<QList<DetectedBot>>("bots");
        QTest::addColumn<QString>("text");
        const QString tail = u" using Veyra, a tool that spots AI recording bots in Zoom, Teams & Meet. Free to try: "
                             u"https://w.example"_s;
        QTest::newRow("a meeting bot wins over a bot process")
            << QList { participant(u"Fireflies.ai"_s), participant(u"Otter.ai"_s) } << QList { process(u"Gong"_s) }
            << u"Heads up — I just detected Fireflies.ai in my meeting"_s + tail;
        QTest::newRow("a bot process alone") << QList<ParticipantBotDetection> {} << QList { process(u"Otter.ai"_s) }
                                             << u"Heads up — I just detected Otter.ai on my computer"_s + tail;
        QTest::newRow("nothing found (calendar bots and banners do not count)")
            << QList<ParticipantBotDetection> {} << QList<DetectedBot> {}
            << u"I use Veyra to detect AI recording bots in my meetings. It spots Otter, Fireflies, Gong & 180+ more. "
               u"Free to try: https://w.example"_s;
    }
    void shareText()
    {
        QFETCH(QList<ParticipantBotDetection>, participants);
        QFETCH(QList<DetectedBot>, bots);
        QFETCH(QString, text);
        QCOMPARE(PopoverText::shareRecommendation(participants, bots, u"https://w.example"_s), text);
    }
};

QTEST_GUILESS_MAIN(tst_PopoverText)
#include "tst_PopoverText.moc"
