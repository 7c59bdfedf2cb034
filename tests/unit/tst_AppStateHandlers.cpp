#include "tst_AppStateRig.h"

#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<TimePoint>)

// What each source's handler writes into the detection log, stores and announces.
class tst_AppStateHandlers : public QObject {
    Q_OBJECT

    static void handle(AppState& state, const QString& source)
    {
        if (source == u"process"_s)
            state.handleProcessBot(AppStateRig::processBot());
        else if (source == u"calendar"_s)
            state.handleCalendarBot(AppStateRig::calendarBot());
        else if (source == u"participant"_s)
            state.handleParticipantBot(AppStateRig::participantBot());
        else
            state.handleRecordingIndicator(AppStateRig::banner());
    }
    static void launchStopped(AppStateRig& rig)
    {
        rig.defaults.seed(u"autoStartMonitoring"_s, false);
        rig.launch();
    }

private Q_SLOTS:
    void eachSourceWritesItsEntryAndShowsItsPanel_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("botName");
        QTest::addColumn<QString>("category");
        QTest::addColumn<qint64>("confidence");
        QTest::addColumn<QString>("method");
        QTest::addColumn<double>("detectedAt");
        QTest::addColumn<std::optional<QString>>("entrySource");
        QTest::addColumn<std::optional<TimePoint>>("eventStart");
        QTest::addColumn<std::optional<QString>>("eventTitle");
        QTest::addColumn<QStringList>("panel");
        const std::optional<QString> none;
        QTest::newRow("a process bot, announced on Linux")
            << u"process"_s << u"Otter.ai"_s << u"transcription"_s << qint64(95) << u"processPath"_s << 757382400.5
            << none << std::optional<TimePoint>() << none
            << QStringList { u"Otter.ai"_s, u"Linux"_s, u"Transcription"_s };
        QTest::newRow("a calendar bot keeps its event's start")
            << u"calendar"_s << u"Otter.ai"_s << u"transcription"_s << qint64(95) << u"calendarAttendee"_s
            << 757382401.0 << std::optional(u"calendar"_s)
            << std::optional(TimePoint::fromSecondsSinceReferenceDate(757386000.0)) << std::optional(u"Planning"_s)
            << QStringList { u"Otter.ai"_s, u"Calendar"_s, u"Transcription"_s };
        QTest::newRow("a participant bot has no event start")
            << u"participant"_s << u"Fathom"_s << u"transcription"_s << qint64(90) << u"participantList"_s
            << 757382402.0 << std::optional(u"participant"_s) << std::optional<TimePoint>()
            << std::optional(u"Meeting on Zoom"_s) << QStringList { u"Fathom"_s, u"Zoom"_s, u"Transcription"_s };
        QTest::newRow("an AI companion banner on Zoom")
            << u"banner"_s << u"aiCompanion"_s << u"platform"_s << qint64(90) << u"recordingIndicator"_s << 757382403.0
            << std::optional(u"indicator"_s) << std::optional<TimePoint>() << std::optional(u"Meeting on Zoom"_s)
            << QStringList { u"aiCompanion"_s, u"Zoom"_s, u"Recording"_s };
    }
    void eachSourceWritesItsEntryAndShowsItsPanel()
    {
        QFETCH(QString, source);
        QFETCH(QString, botName);
        QFETCH(QString, category);
        QFETCH(qint64, confidence);
        QFETCH(QString, method);
        QFETCH(double, detectedAt);
        QFETCH(std::optional<QString>, entrySource);
        QFETCH(std::optional<TimePoint>, eventStart);
        QFETCH(std::optional<QString>, eventTitle);
        QFETCH(QStringList, panel);
        AppStateRig rig;
        launchStopped(rig);
        AppState& state = *rig.state;
        // The handler does not wait for the clock: the entry keeps the time of the finding.
        rig.clock.advance(60);

        handle(state, source);

        QCOMPARE(state.detectionLog().size(), 1);
        const DetectionEvent& entry = state.detectionLog().first();
        QCOMPARE(entry.botName, botName);
        QCOMPARE(entry.category, category);
        QCOMPARE(entry.confidence, confidence);
        QCOMPARE(entry.method, method);
        QCOMPARE(entry.detectedAt, TimePoint::fromSecondsSinceReferenceDate(detectedAt));
        QCOMPARE(entry.dismissed, false);
        QCOMPARE(entry.source, entrySource);
        QCOMPARE(entry.eventStartDate, eventStart);
        QCOMPARE(entry.eventTitle, eventTitle);

        const std::optional<QList<DetectionEvent>> stored
            = DetectionEvent::decode(rig.defaults.object(u"detectionLog"_s).toByteArray());
        QVERIFY(stored);
        QCOMPARE(stored->size(), 1);
        QCOMPARE(stored->first().botName, botName);
        QCOMPARE(stored->first().eventStartDate, eventStart);
        QVERIFY(!stored->first().eventTitle);

        QCOMPARE(rig.alerts.alerts().size(), 1);
        const FakeAlertPanelOpener::Alert& shown = rig.alerts.alerts().first();
        QCOMPARE((QStringList { shown.botName, shown.platform, shown.category }), panel);
    }

    void eachSourcePostsItsNotificationWhileNotificationsAreOn_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("identifierPrefix");
        QTest::addColumn<bool>("showNotifications");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<int>("posted");
        const QStringList none;
        QTest::newRow("a process bot") << u"process"_s << u"bot-detected-"_s << true << none << 1;
        QTest::newRow("a calendar bot") << u"calendar"_s << u"cal-bot-"_s << true << none << 1;
        QTest::newRow("a participant bot") << u"participant"_s << u"participant-bot-"_s << true << none << 1;
        QTest::newRow("a banner") << u"banner"_s << u"recording-indicator-"_s << true << none << 1;
        QTest::newRow("a process bot with notifications off")
            << u"process"_s << u"bot-detected-"_s << false << none << 0;
        QTest::newRow("a banner with notifications off")
            << u"banner"_s << u"recording-indicator-"_s << false << none << 0;
        QTest::newRow("an allowed participant bot")
            << u"participant"_s << u"participant-bot-"_s << true << QStringList { u"Fathom"_s } << 0;
    }
    void eachSourcePostsItsNotificationWhileNotificationsAreOn()
    {
        QFETCH(QString, source);
        QFETCH(QString, identifierPrefix);
        QFETCH(bool, showNotifications);
        QFETCH(QStringList, allowed);
        QFETCH(int, posted);
        AppStateRig rig;
        rig.defaults.seed(u"showNotifications"_s, showNotifications);
        rig.defaults.seed(u"allowedBotIds"_s, allowed);
        launchStopped(rig);
        handle(*rig.state, source);
        QCOMPARE(rig.postedCount(identifierPrefix), posted);
        QCOMPARE(int(rig.notifications.added().size()), posted);
        QCOMPARE(int(rig.alerts.alerts().size()), posted);
    }

    void allowedFindingsLeaveEverythingUntouched_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("allowed");
        QTest::addColumn<bool>("logged");
        QTest::newRow("a process bot allowed by its signature") << u"process"_s << QStringList { u"otter"_s } << false;
        QTest::newRow("a process bot is not allowed by its name")
            << u"process"_s << QStringList { u"Otter.ai"_s } << true;
        QTest::newRow("a calendar bot allowed by its signature")
            << u"calendar"_s << QStringList { u"otter-cal"_s } << false;
        QTest::newRow("a participant allowed by its display name")
            << u"participant"_s << QStringList { u"Fathom"_s } << false;
        QTest::newRow("a participant is not allowed by its id")
            << u"participant"_s << QStringList { u"Zoom-fathom notetaker"_s } << true;
        QTest::newRow("a participant is not allowed by another case of its name")
            << u"participant"_s << QStringList { u"fathom"_s } << true;
        QTest::newRow("a banner is logged with its platform and type allowed")
            << u"banner"_s << QStringList { u"Zoom"_s, u"aiCompanion"_s, u"Zoom-ai companion"_s } << true;
    }
    void allowedFindingsLeaveEverythingUntouched()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, allowed);
        QFETCH(bool, logged);
        AppStateRig rig;
        rig.defaults.seed(u"allowedBotIds"_s, allowed);
        launchStopped(rig);
        rig.defaults.resetCounts();
        handle(*rig.state, source);
        QCOMPARE(rig.state->detectionLog().size(), logged ? 1 : 0);
        QCOMPARE(rig.defaults.writeCount(u"detectionLog"_s), logged ? 1 : 0);
        QCOMPARE(rig.alerts.alerts().size(), logged ? 1 : 0);
    }

    void withNotificationsOffAFindingIsLoggedAndStoredButNotShown_data()
    {
        QTest::addColumn<QString>("source");
        for (const QString& source : { u"process"_s, u"calendar"_s, u"participant"_s, u"banner"_s })
            QTest::addRow("%s", qPrintable(source)) << source;
    }
    void withNotificationsOffAFindingIsLoggedAndStoredButNotShown()
    {
        QFETCH(QString, source);
        AppStateRig rig;
        rig.defaults.seed(u"showNotifications"_s, false);
        launchStopped(rig);
        handle(*rig.state, source);
        QCOMPARE(rig.state->detectionLog().size(), 1);
        QVERIFY(rig.defaults.contains(u"detectionLog"_s));
        QVERIFY(rig.alerts.alerts().isEmpty());
        QVERIFY(rig.notifications.added().isEmpty());
    }

    void theLogKeepsItsNewest500()
    {
        AppStateRig rig;
        QList<DetectionEvent> full;
        for (int i = 1; i <= 500; ++i) {
            DetectionEvent event;
            event.botName = u"old "_s + QString::number(i);
            event.category = u"transcription"_s;
            event.method = u"processName"_s;
            full.append(event);
        }
        rig.defaults.seed(u"detectionLog"_s, DetectionEvent::encode(full));
        launchStopped(rig);
        AppState& state = *rig.state;
        QCOMPARE(state.detectionLog().size(), 500);

        state.handleParticipantBot(AppStateRig::participantBot());
        QCOMPARE(state.detectionLog().size(), 500);
        QCOMPARE(state.detectionLog().first().botName, u"old 2"_s);
        QCOMPARE(state.detectionLog().last().botName, u"Fathom"_s);
        const auto stored = DetectionEvent::decode(rig.defaults.object(u"detectionLog"_s).toByteArray());
        QCOMPARE(stored->size(), 500);
        QCOMPARE(stored->last().botName, u"Fathom"_s);
    }

    void aFindingThatComesBackIsLoggedAgain()
    {
        AppStateRig rig;
        launchStopped(rig);
        rig.runOtter();
        rig.processMonitor().scan();
        rig.settle();
        rig.processes.removeProcess(AppStateRig::otterPid);
        rig.clock.advance(10);
        rig.processMonitor().scan();
        rig.runOtter();
        rig.clock.advance(3);
        rig.processMonitor().scan();
        rig.settle();
        QCOMPARE(rig.state->detectionLog().size(), 2);
        QCOMPARE(rig.alerts.alerts().size(), 2);
    }

    void anUnusualCategoryOrMethodIsLoggedUnchanged()
    {
        AppStateRig rig;
        launchStopped(rig);
        DetectedBot bot = AppStateRig::processBot();
        bot.category = BotCategory::unknown;
        bot.method = DetectionMethod::bundleIdentifier;
        rig.state->handleProcessBot(bot);
        QCOMPARE(rig.state->detectionLog().first().category, u"unknown"_s);
        QCOMPARE(rig.state->detectionLog().first().method, u"bundleIdentifier"_s);
        QCOMPARE(rig.alerts.alerts().first().category, u"Unknown"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AppStateHandlers)
#include "tst_AppStateHandlers.moc"
