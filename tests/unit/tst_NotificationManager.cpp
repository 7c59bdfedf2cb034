#include "fakes/FakeClock.h"
#include "fakes/FakeNotificationCenter.h"
#include "fakes/FakeSystemLog.h"
#include "logging/VeyraLog.h"
#include "state/NotificationManager.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <ctime>
#include <functional>

using namespace Qt::StringLiterals;

using Post = std::function<void(NotificationManager&, const FakeClock&)>;
Q_DECLARE_METATYPE(Post)

namespace {
constexpr double minute = 60.0;

DetectedBot otter()
{
    DetectedBot bot;
    bot.signatureId = u"otter"_s;
    bot.name = u"Otter.ai"_s;
    bot.category = BotCategory::transcription;
    return bot;
}

CalendarBotDetection fireflies(const FakeClock& clock, double startsIn, double endsIn)
{
    CalendarBotDetection detection;
    detection.signatureId = u"fireflies"_s;
    detection.botName = u"Fireflies.ai Notetaker"_s;
    detection.eventIdentifier = u"E2B1-77:2025"_s;
    detection.eventStartDate = clock.now().addingSeconds(startsIn);
    detection.eventEndDate = clock.now().addingSeconds(endsIn);
    return detection;
}

ParticipantBotDetection participant(const QString& name)
{
    ParticipantBotDetection detection;
    detection.id = u"7C1D"_s;
    detection.platformName = u"Zoom"_s;
    detection.matchedParticipantName = name;
    detection.botDisplayName = u"Otter.ai"_s;
    return detection;
}

RecordingIndicatorDetection banner(const QString& platform, IndicatorType type, const QString& text)
{
    RecordingIndicatorDetection detection;
    detection.id = u"A9"_s;
    detection.platformName = platform;
    detection.indicatorType = type;
    detection.indicatorText = text;
    return detection;
}

void setTimeZone(const char* zone)
{
    qputenv("TZ", zone);
    ::tzset();
}
} // namespace

class tst_NotificationManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setTimeZone("America/New_York"); // the fake clock's start, 2025-01-01 00:00 UTC, is 7:00 PM there
        VeyraLog::setSystemLog(&m_systemLog);
    }
    void cleanupTestCase() { VeyraLog::setSystemLog(nullptr); }

    void categoriesAreRegisteredAtConstruction()
    {
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        QStringList registered;
        for (const NotificationCategory& category : center.categories()) {
            QStringList actions;
            for (const NotificationAction& action : category.actions)
                actions.append(action.identifier + u'=' + action.title);
            registered.append(category.identifier + u": "_s + actions.join(u", "_s));
        }
        QCOMPARE(registered,
            QStringList({ u"BOT_DETECTED: OBJECT_ACTION=Object Now, DISMISS_ACTION=Dismiss"_s,
                u"CALENDAR_BOT: OBJECT_ACTION=Object Now, DISMISS_ACTION=Dismiss"_s,
                u"PARTICIPANT_BOT: OBJECT_ACTION=Object Now, DISMISS_ACTION=Dismiss"_s,
                u"RECORDING_INDICATOR: DISMISS_ACTION=Dismiss"_s }));
    }

    void postings_data()
    {
        QTest::addColumn<Post>("post");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("sound");

        const QString hundred = QString(u'n').repeated(99) + u'Z';
        QTest::newRow("a transcription bot running on this computer")
            << Post([](NotificationManager& m, const FakeClock&) { m.notifyProcessBot(otter()); })
            << u"bot-detected-otter"_s << u"AI Recorder Found"_s
            << u"Otter.ai (Transcription) is running on this computer"_s << u"BOT_DETECTED"_s << true;
        QTest::newRow("a bot that stopped gets a silent notice without actions")
            << Post([](NotificationManager& m, const FakeClock&) { m.notifyBotGone(otter()); }) << u"bot-gone-otter"_s
            << u"Otter.ai Stopped"_s << u"Otter.ai is no longer running"_s << QString() << false;
        QTest::newRow("an event that started 5 minutes ago and ends in 25 is happening now")
            << Post([](NotificationManager& m, const FakeClock& c) {
                   m.notifyCalendarBot(fireflies(c, -5 * minute, 25 * minute));
               })
            << u"cal-bot-fireflies-E2B1-77:2025"_s << u"Bot in Active Meeting"_s
            << u"Fireflies.ai Notetaker detected in a calendar event (happening now)"_s << u"CALENDAR_BOT"_s << true;
        QTest::newRow("an event starting this instant is happening now")
            << Post([](NotificationManager& m, const FakeClock& c) { m.notifyCalendarBot(fireflies(c, 0, minute)); })
            << u"cal-bot-fireflies-E2B1-77:2025"_s << u"Bot in Active Meeting"_s
            << u"Fireflies.ai Notetaker detected in a calendar event (happening now)"_s << u"CALENDAR_BOT"_s << true;
        QTest::newRow("an event ending this instant is still happening")
            << Post([](NotificationManager& m, const FakeClock& c) { m.notifyCalendarBot(fireflies(c, -minute, 0)); })
            << u"cal-bot-fireflies-E2B1-77:2025"_s << u"Bot in Active Meeting"_s
            << u"Fireflies.ai Notetaker detected in a calendar event (happening now)"_s << u"CALENDAR_BOT"_s << true;
        QTest::newRow("an event 90 minutes ahead gives its local start time and 1h 30m")
            << Post([](NotificationManager& m, const FakeClock& c) {
                   m.notifyCalendarBot(fireflies(c, 90 * minute, 120 * minute));
               })
            << u"cal-bot-fireflies-E2B1-77:2025"_s << u"Bot Invited to Upcoming Meeting"_s
            << u"Fireflies.ai Notetaker detected in a calendar event at 8:30 PM (1h 30m)"_s << u"CALENDAR_BOT"_s
            << true;
        QTest::newRow("an event that is over gets the upcoming wording and now")
            << Post([](NotificationManager& m, const FakeClock& c) {
                   m.notifyCalendarBot(fireflies(c, -60 * minute, -1));
               })
            << u"cal-bot-fireflies-E2B1-77:2025"_s << u"Bot Invited to Upcoming Meeting"_s
            << u"Fireflies.ai Notetaker detected in a calendar event at 6:00 PM (now)"_s << u"CALENDAR_BOT"_s << true;
        QTest::newRow("a participant name of 100 characters is shown whole")
            << Post([hundred](
                        NotificationManager& m, const FakeClock&) { m.notifyParticipantBot(participant(hundred)); })
            << u"participant-bot-7C1D"_s << u"AI Recorder Found in Zoom"_s
            << u'"' + hundred + u"\" (Otter.ai) detected in participant list"_s << u"PARTICIPANT_BOT"_s << true;
        QTest::newRow("a participant name of 101 characters keeps 100 and three full stops")
            << Post([hundred](NotificationManager& m, const FakeClock&) {
                   m.notifyParticipantBot(participant(hundred + u'!'));
               })
            << u"participant-bot-7C1D"_s << u"AI Recorder Found in Zoom"_s
            << u'"' + hundred + u"...\" (Otter.ai) detected in participant list"_s << u"PARTICIPANT_BOT"_s << true;
        // 101 characters of two code units each: an accented letter and a flag are one character each.
        const QString accented = QString(u"e\u0301"_s).repeated(100);
        QTest::newRow("the cut counts accented letters and flags as one character each")
            << Post([accented](NotificationManager& m, const FakeClock&) {
                   m.notifyParticipantBot(participant(accented + u"\U0001F1E9\U0001F1EA"_s));
               })
            << u"participant-bot-7C1D"_s << u"AI Recorder Found in Zoom"_s
            << u'"' + accented + u"...\" (Otter.ai) detected in participant list"_s << u"PARTICIPANT_BOT"_s << true;
        QTest::newRow("a name with markup characters stays plain text")
            << Post([](NotificationManager& m, const FakeClock&) {
                   m.notifyParticipantBot(participant(u"<b>Notes & Co</b>"_s));
               })
            << u"participant-bot-7C1D"_s << u"AI Recorder Found in Zoom"_s
            << u"\"<b>Notes & Co</b>\" (Otter.ai) detected in participant list"_s << u"PARTICIPANT_BOT"_s << true;

        const auto addBanner = [](const char* row, RecordingIndicatorDetection detection, const QString& title,
                                   const QString& body) {
            QTest::newRow(row) << Post(
                [detection](NotificationManager& m, const FakeClock&) { m.notifyRecordingIndicator(detection); })
                               << u"recording-indicator-A9"_s << title << body << u"RECORDING_INDICATOR"_s << true;
        };
        addBanner("a recording banner on Zoom quotes its text",
            banner(u"Zoom"_s, IndicatorType::recording, u"Recording..."_s), u"Meeting Being Recorded"_s,
            u"Zoom: \"Recording...\""_s);
        addBanner("a cloud recording banner reads as recorded",
            banner(u"Zoom"_s, IndicatorType::cloudRecording, u"Recording to the cloud"_s), u"Meeting Being Recorded"_s,
            u"Zoom: \"Recording to the cloud\""_s);
        addBanner("a transcription banner on Teams",
            banner(u"Microsoft Teams"_s, IndicatorType::transcription, u"Transcription has started"_s),
            u"Meeting Being Transcribed"_s, u"Microsoft Teams: \"Transcription has started\""_s);
        addBanner("a long banner text is cut like a name",
            banner(u"Zoom"_s, IndicatorType::recording, hundred + u"+"_s), u"Meeting Being Recorded"_s,
            u"Zoom: \""_s + hundred + u"...\""_s);
        addBanner("an AI Companion banner has fixed texts",
            banner(u"Google Meet"_s, IndicatorType::aiCompanion, u"anything"_s), u"Zoom AI Companion Active"_s,
            u"AI Companion is active in your Zoom meeting"_s);
        addBanner("a Copilot banner has the Teams texts whatever the platform",
            banner(u"Zoom"_s, IndicatorType::copilot, u"<i>whatever</i>"_s), u"Teams Copilot Active"_s,
            u"Copilot is active in your Teams meeting"_s);
        addBanner("a Gemini banner has fixed texts", banner(u"Zoom"_s, IndicatorType::gemini, u"Taking notes"_s),
            u"Google Gemini Active"_s, u"Gemini is taking notes in your Google Meet"_s);
    }
    void postings()
    {
        QFETCH(Post, post);
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        post(manager, clock);
        QCOMPARE(center.added().size(), 1);
        const NotificationRequest& request = center.added().first();
        QTEST(request.identifier, "identifier");
        QTEST(request.title, "title");
        QTEST(request.body, "body");
        QTEST(request.categoryIdentifier, "category");
        QTEST(request.playsSound, "sound");
    }

    // A notification that still waits for the desktop when its finding has gone is not shown any more.
    void aGoneFindingWithdrawsItsWaitingNotification_data()
    {
        QTest::addColumn<Post>("post");
        QTest::addColumn<QStringList>("withdrawn");
        QTest::addColumn<int>("added");
        QTest::newRow("a bot's Stopped notice withdraws its found notice")
            << Post([](NotificationManager& m, const FakeClock&) { m.notifyBotGone(otter()); })
            << QStringList { u"bot-detected-otter"_s } << 1;
        QTest::newRow("a bot found again withdraws its Stopped notice")
            << Post([](NotificationManager& m, const FakeClock&) { m.notifyProcessBot(otter()); })
            << QStringList { u"bot-gone-otter"_s } << 1;
        QTest::newRow("a calendar finding") << Post(
            [](NotificationManager& m, const FakeClock& clock) { m.withdrawPending(fireflies(clock, 0, 30 * minute)); })
                                            << QStringList { u"cal-bot-fireflies-E2B1-77:2025"_s } << 0;
        QTest::newRow("a participant finding")
            << Post([](NotificationManager& m, const FakeClock&) { m.withdrawPending(participant(u"Otter"_s)); })
            << QStringList { u"participant-bot-7C1D"_s } << 0;
        QTest::newRow("a recording banner") << Post([](NotificationManager& m, const FakeClock&) {
            m.withdrawPending(banner(u"Zoom"_s, IndicatorType::recording, u"Recording"_s));
        }) << QStringList { u"recording-indicator-A9"_s }
                                            << 0;
    }
    void aGoneFindingWithdrawsItsWaitingNotification()
    {
        QFETCH(Post, post);
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        post(manager, clock);
        QTEST(center.withdrawn(), "withdrawn");
        QTEST(int(center.added().size()), "added");
        QVERIFY(center.removed().isEmpty());
    }

    void startTimeFollowsLocaleAndTimeZone_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("body");
        QTest::newRow("United States English in New York")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "America/New_York"_ba
            << u"Fireflies.ai Notetaker detected in a calendar event at 8:30 PM (1h 30m)"_s;
        QTest::newRow("British English in London writes its own day period")
            << QLocale(QLocale::English, QLocale::UnitedKingdom) << "Europe/London"_ba
            << u"Fireflies.ai Notetaker detected in a calendar event at 1:30 am (1h 30m)"_s;
        QTest::newRow("morning in Kolkata has no leading zero")
            << QLocale(QLocale::English, QLocale::UnitedStates) << "Asia/Kolkata"_ba
            << u"Fireflies.ai Notetaker detected in a calendar event at 7:00 AM (1h 30m)"_s;
    }
    void startTimeFollowsLocaleAndTimeZone()
    {
        QFETCH(QLocale, locale);
        QFETCH(QByteArray, zone);
        QLocale::setDefault(locale);
        setTimeZone(zone.constData());
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        manager.notifyCalendarBot(fireflies(clock, 90 * minute, 120 * minute));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        setTimeZone("America/New_York");
        QCOMPARE(center.added().size(), 1);
        QTEST(center.added().first().body, "body");
    }

    void responses_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("objections");
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("Object Now files an objection for that notification")
            << u"OBJECT_ACTION"_s << QStringList { u"bot-detected-otter"_s } << QStringList {};
        QTest::newRow("Dismiss removes the notification and files nothing")
            << u"DISMISS_ACTION"_s << QStringList {} << QStringList { u"bot-detected-otter"_s };
        QTest::newRow("a click on the notification itself does neither")
            << u"default"_s << QStringList {} << QStringList {};
    }
    void responses()
    {
        QFETCH(QString, action);
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        QStringList objections;
        manager.onObjectAction = [&objections](const QString& identifier) { objections.append(identifier); };
        center.invokeAction(u"bot-detected-otter"_s, action);
        QVERIFY2(objections.isEmpty(), "the objection runs in a later turn of the main loop");
        QCoreApplication::processEvents();
        QTEST(objections, "objections");
        QTEST(center.removed(), "removed");
    }

    void objectNowWithoutACallbackDoesNothing()
    {
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        center.invokeAction(u"bot-detected-otter"_s, u"OBJECT_ACTION"_s);
        QCoreApplication::processEvents();
        QVERIFY(center.removed().isEmpty());
    }

    void permissionIsAskedOnlyWhileNothingIsOnRecord_data()
    {
        QTest::addColumn<NotificationCenter::AuthorizationStatus>("status");
        QTest::addColumn<int>("requests");
        QTest::newRow("never asked: asks") << NotificationCenter::AuthorizationStatus::notDetermined << 1;
        QTest::newRow("authorized: asks nothing") << NotificationCenter::AuthorizationStatus::authorized << 0;
        QTest::newRow("denied: asks nothing") << NotificationCenter::AuthorizationStatus::denied << 0;
    }
    void permissionIsAskedOnlyWhileNothingIsOnRecord()
    {
        QFETCH(NotificationCenter::AuthorizationStatus, status);
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        manager.requestAuthorizationIfNeeded();
        QCOMPARE(center.settingsRequestCount(), 1);
        center.answerSettings(status);
        center.answerSettings(status); // a settings answer nobody asked for changes nothing
        QTEST(center.authorizationRequestCount(), "requests");
    }

    void permissionErrorIsLogged()
    {
        FakeNotificationCenter center;
        FakeClock clock;
        NotificationManager manager(center, clock);
        m_systemLog.clear();
        center.answerAuthorization(false);
        center.answerAuthorization(true, u"The server went away"_s);
        const QList<FakeSystemLog::Entry> entries = m_systemLog.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().category, u"notification"_s);
        QCOMPARE(entries.first().type, SystemLog::Type::error);
        QCOMPARE(entries.first().message, u"Notification permission error: The server went away"_s);
    }

    void objectNowNamesTheBotOfTheNotification_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QList<DetectedBot>>("bots");
        QTest::addColumn<QList<CalendarBotDetection>>("calendar");
        QTest::addColumn<QList<ParticipantBotDetection>>("participants");
        QTest::addColumn<std::optional<QString>>("botName");

        DetectedBot fathom;
        fathom.signatureId = u"fathom"_s;
        fathom.name = u"Fathom"_s;
        const QList<DetectedBot> bots { otter(), fathom };
        FakeClock clock;
        CalendarBotDetection read = fireflies(clock, 0, 0);
        read.botName = u"Read.ai"_s;
        read.eventIdentifier = u"E2B1-78"_s;
        const QList<CalendarBotDetection> calendar { fireflies(clock, 0, 0), read };
        ParticipantBotDetection second = participant(u"Fathom Notetaker"_s);
        second.id = u"7C1E"_s;
        second.botDisplayName = u"Fathom"_s;
        const QList<ParticipantBotDetection> participants { participant(u"Otter"_s), second };

        QTest::newRow("the second process bot listed")
            << u"bot-detected-fathom"_s << bots << calendar << participants << std::optional(u"Fathom"_s);
        QTest::newRow("a process bot no longer listed falls back to the first")
            << u"bot-detected-tldv"_s << bots << calendar << participants << std::optional(u"Otter.ai"_s);
        QTest::newRow("the second event of the same signature")
            << u"cal-bot-fireflies-E2B1-78"_s << bots << calendar << participants << std::optional(u"Read.ai"_s);
        QTest::newRow("a calendar notification whose event left falls back to the first")
            << u"cal-bot-fireflies-gone"_s << bots << calendar << participants
            << std::optional(u"Fireflies.ai Notetaker"_s);
        QTest::newRow("the second participant")
            << u"participant-bot-7C1E"_s << bots << calendar << participants << std::optional(u"Fathom"_s);
        QTest::newRow("an emptied list gives no bot")
            << u"cal-bot-fireflies-E2B1-78"_s << bots << QList<CalendarBotDetection> {} << participants
            << std::optional<QString>();
        QTest::newRow("a recording banner names no bot")
            << u"recording-indicator-A9"_s << bots << calendar << participants << std::optional<QString>();
        QTest::newRow("a bot-gone notice names no bot")
            << u"bot-gone-otter"_s << bots << calendar << participants << std::optional<QString>();
    }
    void objectNowNamesTheBotOfTheNotification()
    {
        QFETCH(QString, identifier);
        QFETCH(QList<DetectedBot>, bots);
        QFETCH(QList<CalendarBotDetection>, calendar);
        QFETCH(QList<ParticipantBotDetection>, participants);
        QTEST(NotificationManager::botNameForIdentifier(identifier, bots, calendar, participants), "botName");
    }

private:
    FakeSystemLog m_systemLog;
};

QTEST_GUILESS_MAIN(tst_NotificationManager)
#include "tst_NotificationManager.moc"
