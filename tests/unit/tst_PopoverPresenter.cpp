#include "state/ObjectionTemplates.h"
#include "state/presenters/PopoverPresenter.h"
#include "state/presenters/PopoverText.h"
#include "unit/PopoverRig.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QStringList fathomInZoom { u"Fathom Notetaker"_s };
} // namespace

class tst_PopoverPresenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void countsAndStatus_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("pill");
        QTest::addColumn<QString>("status");
        QTest::addColumn<PopoverPresenter::StatusTone>("tone");
        QTest::newRow("monitoring, nothing found")
            << true << 0 << u"All Clear"_s << u"All Clear"_s << PopoverPresenter::Safe;
        QTest::newRow("one bot") << true << 1 << u"1 Bot"_s << u"1 Bot Detected"_s << PopoverPresenter::Alert;
        QTest::newRow("two bots") << true << 2 << u"2 Bots"_s << u"2 Bots Detected"_s << PopoverPresenter::Alert;
        QTest::newRow("twelve bots") << true << 12 << u"12 Bots"_s << u"12 Bots Detected"_s << PopoverPresenter::Alert;
    }
    void countsAndStatus()
    {
        QFETCH(bool, monitoring);
        QFETCH(int, found);
        QFETCH(QString, pill);
        QFETCH(QString, status);
        QFETCH(PopoverPresenter::StatusTone, tone);
        PopoverRig rig(monitoring);
        rig.findCalendarBots(found);
        QCOMPARE(rig.presenter.countPillText(), pill);
        QCOMPARE(rig.presenter.statusText(), status);
        QCOMPARE(rig.presenter.statusTone(), tone);
        QCOMPARE(rig.presenter.hasDetections(), found > 0);
        QCOMPARE(rig.presenter.showsObjectAction(), found > 0);
    }

    void stoppingKeepsTheListsButNotTheAlarm()
    {
        PopoverRig rig;
        rig.findProcesses(1);
        rig.state->stopMonitoring();
        PopoverRig::settle();
        QCOMPARE(rig.presenter.statusText(), u"Monitoring Off"_s);
        QCOMPARE(rig.presenter.statusTone(), PopoverPresenter::Inactive);
        QCOMPARE(rig.presenter.countPillText(), u"1 Bot"_s);
        QCOMPARE(rig.presenter.monitoringHint(), u"Tap to start monitoring"_s);
        QCOMPARE(rig.cards(), QStringList { u"computer"_s });
    }

    void cardsFollowTheListsAndMonitoring_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<bool>("calendarAccess");
        QTest::addColumn<bool>("accessibility");
        QTest::addColumn<int>("processes");
        QTest::addColumn<int>("calendarBots");
        QTest::addColumn<QStringList>("meeting");
        QTest::addColumn<QStringList>("cards");
        const QStringList none;
        QTest::newRow("monitoring off and nothing found: no card")
            << false << true << true << 0 << 0 << none << QStringList {};
        QTest::newRow("monitoring off with calendar and accessibility missing: still no prompt")
            << false << false << false << 0 << 0 << none << QStringList {};
        QTest::newRow("monitoring on, nothing found, everything granted: only all clear")
            << true << true << true << 0 << 0 << none << QStringList { u"all clear"_s };
        QTest::newRow("monitoring on, permissions missing: all clear, then both prompts")
            << true << false << false << 0 << 0 << none
            << QStringList { u"all clear"_s, u"calendar access prompt"_s, u"live detection prompt"_s };
        QTest::newRow("a bot process only") << true << true << true << 1 << 0 << none << QStringList { u"computer"_s };
        QTest::newRow("every source at once, all clear gone")
            << true << true << true << 2 << 1 << fathomInZoom
            << QStringList { u"meeting"_s, u"upcoming"_s, u"computer"_s };
        QTest::newRow("a banner alone opens the meeting card")
            << true << true << true << 0 << 0 << QStringList { u"This meeting is being recorded"_s }
            << QStringList { u"meeting"_s };
    }
    void cardsFollowTheListsAndMonitoring()
    {
        QFETCH(bool, monitoring);
        QFETCH(bool, calendarAccess);
        QFETCH(bool, accessibility);
        QFETCH(int, processes);
        QFETCH(int, calendarBots);
        QFETCH(QStringList, meeting);
        QFETCH(QStringList, cards);
        PopoverRig rig(false);
        rig.calendarStore.setAuthorizationStatus(
            calendarAccess ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied);
        rig.accessibility.setTrusted(accessibility);
        rig.state->refreshAccessibilityPermission();
        if (monitoring)
            rig.state->startMonitoring();
        PopoverRig::settle();
        rig.findProcesses(processes);
        if (calendarBots)
            rig.findCalendarBots(calendarBots);
        if (!meeting.isEmpty())
            rig.seeMeeting(meeting);
        QCOMPARE(rig.cards(), cards);
    }

    void workCalendarPromptAndSourceChips()
    {
        PopoverRig rig;
        rig.calendarStore.clearSources();
        rig.calendarStore.addSource({ u"iCloud"_s, CalendarSourceType::calDAV });
        rig.state->refreshCalendarAccounts();
        PopoverRig::settle();
        QVERIFY(rig.presenter.showsWorkCalendarPrompt());
        QVERIFY(rig.presenter.calendarSourceActive());
        QCOMPARE(rig.presenter.calendarSourceAccessibleName(), u"Calendar detection active"_s);
        rig.state->settings()->setCalendarMonitorEnabled(false);
        QVERIFY2(!rig.presenter.calendarSourceActive(), "switching the source off greys its chip at once");
        QVERIFY(rig.presenter.meetingSourceActive());
        rig.accessibility.setTrusted(false);
        rig.state->refreshAccessibilityPermission();
        PopoverRig::settle();
        QVERIFY(!rig.presenter.meetingSourceActive());
        QCOMPARE(rig.presenter.calendarSourceAccessibleName(), u"Calendar detection inactive"_s);
        QCOMPARE(rig.presenter.meetingSourceAccessibleName(), u"Meeting detection inactive"_s);
        QCOMPARE(rig.presenter.processSourceAccessibleName(), u"Process detection active"_s);
    }

    void meetingRowsListBannersBeforeParticipants()
    {
        PopoverRig rig;
        rig.seeMeeting({ u"Fathom Notetaker"_s, u"This meeting is being recorded"_s });
        QList<DetectionRow> rows = rig.presenter.indicatorRows()->rows();
        rows += rig.presenter.participantRows()->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).kind, DetectionRow::Kind::indicator);
        QCOMPARE(rows.at(0).accessibleName, u"Recording Active on Zoom, live"_s);
        QCOMPARE(rows.at(1).kind, DetectionRow::Kind::participant);
        QCOMPARE(rows.at(1).title, u"Fathom"_s);
        QCOMPARE(rows.at(1).subtitle, u"Zoom • Transcription"_s);
        QCOMPARE(rows.at(1).objectLabel, u"Object to Fathom"_s);
        QCOMPARE(rig.presenter.meetingPlatform(), u"Zoom"_s);
    }

    void calendarAndProcessRows()
    {
        PopoverRig rig;
        rig.findCalendarBots(1);
        rig.findProcesses(1);
        const DetectionRow calendar = rig.presenter.upcomingRows()->rows().value(0);
        QCOMPARE(calendar.title, u"Otter.ai"_s);
        QCOMPARE(calendar.objectLabel, u"Object to Otter.ai"_s);
        QCOMPARE(calendar.dismissLabel, u"Dismiss Otter.ai"_s);
        QVERIFY2(calendar.subtitle.endsWith(u" (1h)"_s), qPrintable(calendar.subtitle));
        const DetectionRow process = rig.presenter.computerRows()->rows().value(0);
        QCOMPARE(process.accessibleName, u"Otter.ai, Transcription"_s);
        QVERIFY(process.objectLabel.isEmpty());

        // The time text follows the clock on the next tick, changing the row rather than rebuilding the list.
        QSignalSpy reset(rig.presenter.upcomingRows(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(rig.presenter.upcomingRows(), &QAbstractItemModel::dataChanged);
        rig.clock.advance(15 * 60);
        rig.presenter.updateTimes();
        QVERIFY2(rig.presenter.upcomingRows()->rows().value(0).subtitle.endsWith(u" (45m)"_s),
            qPrintable(rig.presenter.upcomingRows()->rows().value(0).subtitle));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reset.size(), 0);
    }

    void quickObjectionNamesTheFirstBot_data()
    {
        QTest::addColumn<QStringList>("meeting");
        QTest::addColumn<int>("calendarBots");
        QTest::addColumn<int>("processes");
        QTest::addColumn<QString>("botName");
        QTest::addColumn<QString>("context");
        QTest::newRow("a meeting bot comes first, with the platform as context")
            << fathomInZoom << 1 << 1 << u"Fathom"_s << u"Zoom"_s;
        QTest::newRow("a calendar bot gives its name twice")
            << QStringList {} << 1 << 1 << u"Otter.ai"_s << u"Otter.ai"_s;
        QTest::newRow("a bot process gives no context") << QStringList {} << 0 << 1 << u"Otter.ai"_s << QString();
        QTest::newRow("banners alone: no name, no context")
            << QStringList { u"This meeting is being recorded"_s } << 0 << 0 << QString() << QString();
    }
    void quickObjectionNamesTheFirstBot()
    {
        QFETCH(QStringList, meeting);
        QFETCH(int, calendarBots);
        QFETCH(int, processes);
        QFETCH(QString, botName);
        QFETCH(QString, context);
        PopoverRig rig;
        if (!meeting.isEmpty())
            rig.seeMeeting(meeting);
        if (calendarBots)
            rig.findCalendarBots(calendarBots);
        rig.findProcesses(processes);
        QVERIFY(rig.presenter.showsObjectAction());
        rig.presenter.fileQuickObjection();
        const ObjectionRecord record = rig.lastObjection();
        QCOMPARE(record.botName.value_or(QString()), botName);
        QCOMPARE(record.botName.has_value(), !botName.isEmpty());
        QCOMPARE(record.meetingContext.value_or(QString()), context);
        QCOMPARE(record.meetingContext.has_value(), !context.isEmpty());
        QVERIFY(!record.source);
        QCOMPARE(rig.pasteboard.string(), objectionTemplateTexts(ObjectionTemplate::california).formalText);
        QVERIFY(rig.state->showingObjectionToast());
    }

    void rowObjectionsAndDismissal()
    {
        PopoverRig rig;
        rig.seeMeeting(fathomInZoom);
        rig.findCalendarBots(2);
        rig.presenter.objectToParticipant(rig.state->participantBotDetections().value(0).id);
        QCOMPARE(rig.lastObjection().botName, u"Fathom"_s);
        QCOMPARE(rig.lastObjection().meetingContext, u"Zoom"_s);
        QCOMPARE(rig.lastObjection().source, DetectionSource::participant);

        const QString first = rig.state->calendarDetections().value(0).id;
        rig.presenter.objectToCalendarDetection(first);
        QCOMPARE(rig.lastObjection().botName, u"Otter.ai"_s);
        QCOMPARE(rig.lastObjection().meetingContext, u"Otter.ai"_s);
        QCOMPARE(rig.lastObjection().source, DetectionSource::calendar);

        QSignalSpy removed(rig.presenter.upcomingRows(), &QAbstractItemModel::rowsRemoved);
        rig.presenter.dismissCalendarDetection(first);
        PopoverRig::settle();
        QCOMPARE(rig.presenter.upcomingRows()->count(), 1);
        QCOMPARE(removed.size(), 1);
        rig.presenter.dismissCalendarDetection(rig.state->calendarDetections().value(0).id);
        PopoverRig::settle();
        QVERIFY2(!rig.presenter.showsUpcomingSection(), "dismissing the last calendar bot removes its card");
        rig.calendarMonitor().scan();
        PopoverRig::settle();
        QVERIFY2(!rig.presenter.showsUpcomingSection(), "a dismissed bot stays away on the next scan");

        const int objections = int(rig.state->objectionLog().size());
        rig.presenter.objectToCalendarDetection(first);
        QCOMPARE(rig.state->objectionLog().size(), objections);
    }

    void shareTextAndItsToast()
    {
        PopoverRig rig;
        rig.findProcesses(1);
        rig.presenter.setToastDuration(50);
        rig.presenter.shareRecommendation();
        QVERIFY(rig.presenter.showingShareToast());
        QCOMPARE(rig.pasteboard.string(),
            u"Heads up — I just detected Otter.ai on my computer using Veyra, a tool that spots AI recording bots in "
            u"Zoom, Teams & Meet. Free to try: "_s
                + PopoverPresenter::webAddress());
        // A later share does not put off the first share's reset.
        rig.presenter.setToastDuration(60 * 60 * 1000);
        rig.seeMeeting(fathomInZoom);
        rig.presenter.shareRecommendation();
        QVERIFY(rig.pasteboard.string().startsWith(u"Heads up — I just detected Fathom in my meeting"_s));
        QTRY_VERIFY(!rig.presenter.showingShareToast());
    }

    void lastScanLine()
    {
        PopoverRig rig(false);
        QVERIFY(!rig.presenter.isMonitoring());
        QCOMPARE(rig.presenter.lastScanText(), u"Scanning..."_s);
        rig.state->startMonitoring();
        PopoverRig::settle();
        QCOMPARE(rig.presenter.lastScanText(), u"Last scan: 0 sec. ago"_s);
        QSignalSpy changed(&rig.presenter, &PopoverPresenter::lastScanTextChanged);
        rig.clock.advance(12);
        rig.presenter.updateTimes();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.presenter.lastScanText(), u"Last scan: 12 sec. ago"_s);
    }

    void refreshStartsMonitoringFirst()
    {
        PopoverRig rig(false);
        rig.runOtter();
        rig.presenter.refreshAll();
        PopoverRig::settle();
        QVERIFY(rig.state->isMonitoring());
        QCOMPARE(rig.presenter.computerRows()->count(), 1);
    }

    void historySheet()
    {
        const TimePoint nine = TimePoint::fromDateTime(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        const auto event = [](const QString& name, TimePoint at) {
            DetectionEvent entry;
            entry.botName = name;
            entry.category = u"localRecorder"_s;
            entry.method = u"processName"_s;
            entry.detectedAt = at;
            return entry;
        };
        AppStateRig seeded;
        seeded.defaults.seed(u"hasCompletedOnboarding"_s, true);
        seeded.defaults.seed(u"detectionLog"_s,
            DetectionEvent::encode({ event(u"nine"_s, nine), event(u"eleven"_s, nine.addingSeconds(7200)),
                event(u"ten, first logged"_s, nine.addingSeconds(3600)),
                event(u"ten, logged later"_s, nine.addingSeconds(3600)) }));
        seeded.launch();
        PopoverPresenter presenter;
        presenter.setAppState(seeded.state.get());
        DetectionHistoryModel* history = presenter.historyRows();
        QStringList names;
        for (int row = 0; row < history->rowCount(); ++row)
            names.append(history->index(row).data(DetectionHistoryModel::BotNameRole).toString());
        QCOMPARE(names, (QStringList { u"eleven"_s, u"ten, first logged"_s, u"ten, logged later"_s, u"nine"_s }));
        QCOMPARE(history->index(0).data(DetectionHistoryModel::CategoryRole).toString(), u"localRecorder"_s);
        QString time = history->index(0).data(DetectionHistoryModel::DetectedAtTextRole).toString();
        time.replace(QChar(0x202F), u' ');
        QCOMPARE(time, u"3/14/26, 11:00 AM"_s);
        // No seconds where the locale's short time has them.
        const QString inC = PopoverText::historyDateTime(nine.addingSeconds(3600), QLocale::c());
        QVERIFY2(
            inC.endsWith(nine.addingSeconds(3600).toDateTime().toLocalTime().toString(u", HH:mm"_s)), qPrintable(inC));
        QCOMPARE(presenter.historyCount(), 4);
        QCOMPARE(seeded.state->detectionLog().first().botName, u"nine"_s);

        presenter.showHistory();
        QVERIFY(seeded.state->showingLogSheet());
        presenter.windowDeactivated();
        QVERIFY(!seeded.state->showingLogSheet());
    }

    void onboardingIsAskedForEachShowUntilCompleted()
    {
        AppStateRig rig;
        rig.launch();
        PopoverPresenter presenter;
        presenter.setAppState(rig.state.get());
        QSignalSpy asked(&presenter, &PopoverPresenter::onboardingRequested);
        presenter.setActive(true);
        presenter.setActive(false);
        presenter.setActive(true);
        QCOMPARE(asked.size(), 2);
        rig.state->settings()->setHasCompletedOnboarding(true);
        presenter.setActive(false);
        presenter.setActive(true);
        QCOMPARE(asked.size(), 2);
    }

    void unchangedListsLeaveTheRowsAlone()
    {
        PopoverRig rig;
        rig.findProcesses(3);
        QSignalSpy reset(rig.presenter.computerRows(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(rig.presenter.computerRows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(rig.presenter.computerRows(), &QAbstractItemModel::dataChanged);
        rig.processMonitor().scan();
        PopoverRig::settle();
        QCOMPARE(reset.size() + inserted.size() + changed.size(), 0);
        rig.findProcesses(4);
        PopoverRig::settle();
        QCOMPARE(rig.presenter.computerRows()->count(), 4);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_PopoverPresenter)
#include "tst_PopoverPresenter.moc"
