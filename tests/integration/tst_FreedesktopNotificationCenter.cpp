#include "fakes/FakeClock.h"
#include "integration/support/AppStateOnRig.h"
#include "integration/support/NotificationServerRig.h"
#include "linux/desktop/FreedesktopNotificationCenter.h"
#include "state/NotificationManager.h"
#include "state/ObjectionTemplates.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace Qt::StringLiterals;

using Post = std::function<void(NotificationManager&)>;
Q_DECLARE_METATYPE(Post)

namespace {
DetectedBot bot(const QString& signatureId, const QString& name)
{
    DetectedBot found;
    found.signatureId = signatureId;
    found.name = name;
    found.category = BotCategory::transcription;
    return found;
}

ParticipantBotDetection participant(const QString& name)
{
    ParticipantBotDetection detection;
    detection.id = u"Zoom-otter"_s;
    detection.platformName = u"Zoom"_s;
    detection.matchedParticipantName = name;
    detection.botDisplayName = u"Otter.ai"_s;
    return detection;
}

RecordingIndicatorDetection recording(const QString& text)
{
    RecordingIndicatorDetection detection;
    detection.id = u"Zoom-recording"_s;
    detection.platformName = u"Zoom"_s;
    detection.indicatorText = text;
    return detection;
}

QStringList strings(const QJsonValue& array)
{
    QStringList list;
    for (const QJsonValue& value : array.toArray())
        list.append(value.toString());
    return list;
}

const QStringList objectAndDismiss { u"OBJECT_ACTION"_s, u"Object Now"_s, u"DISMISS_ACTION"_s, u"Dismiss"_s };
} // namespace

// A notification center and its manager on a private bus with the tests' server.
struct CenterOnServer {
    NotificationServerRig server;
    QDBusConnection connection = server.connect(u"center"_s);
    FakeClock clock;
    std::unique_ptr<FreedesktopNotificationCenter> center;
    std::unique_ptr<NotificationManager> manager;

    // Starts the server first, so that the center finds it at once.
    bool start(const QStringList& capabilities = {})
    {
        const bool started = capabilities.isEmpty() ? server.startServer() : server.startServer(capabilities);
        create();
        return started;
    }
    ~CenterOnServer()
    {
        manager.reset();
        center.reset();
        QDBusConnection::disconnectFromBus(u"center"_s);
    }
    void create()
    {
        center = std::make_unique<FreedesktopNotificationCenter>(connection);
        manager = std::make_unique<NotificationManager>(*center, clock);
    }
    uint lastId() const { return uint(server.calls(u"Notify"_s).last().value(u"id"_s).toInteger()); }
};

class tst_FreedesktopNotificationCenter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s)
            QSKIP("needs the headless session of scripts/rig");
        NotificationServerRig probe;
        QVERIFY2(probe.isReady(), "dbus-daemon did not start a private bus");
    }

    void everyNotificationAsTheServerReceivesIt_data()
    {
        QTest::addColumn<Post>("post");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("sound");
        const auto row = [](const char* name, Post post) -> QTestData& { return QTest::newRow(name) << post; };
        row("a bot running on this computer",
            [](NotificationManager& m) { m.notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s)); })
            << u"AI Recorder Found"_s << u"Otter.ai (Transcription) is running on this computer"_s << objectAndDismiss
            << true;
        row("a silent bot-gone notice without buttons",
            [](NotificationManager& m) { m.notifyBotGone(bot(u"otter"_s, u"Otter.ai"_s)); })
            << u"Otter.ai Stopped"_s << u"Otter.ai is no longer running"_s << QStringList() << false;
        row("a bot invited to a meeting under way",
            [](NotificationManager& m) {
                const TimePoint now = FakeClock().now();
                CalendarBotDetection detection;
                detection.signatureId = u"fireflies"_s;
                detection.botName = u"Fireflies.ai Notetaker"_s;
                detection.eventIdentifier = u"evt-1"_s;
                detection.eventStartDate = now.addingSeconds(-60);
                detection.eventEndDate = now.addingSeconds(1800);
                m.notifyCalendarBot(detection);
            })
            << u"Bot in Active Meeting"_s << u"Fireflies.ai Notetaker detected in a calendar event (happening now)"_s
            << objectAndDismiss << true;
        row("a participant name is escaped for a server that reads markup",
            [](NotificationManager& m) { m.notifyParticipantBot(participant(u"<b>Notes</b> & Co"_s)); })
            << u"AI Recorder Found in Zoom"_s
            << u"\"&lt;b&gt;Notes&lt;/b&gt; &amp; Co\" (Otter.ai) detected in participant list"_s << objectAndDismiss
            << true;
        row("control characters of a participant name are escaped as the log escapes them",
            [](NotificationManager& m) { m.notifyParticipantBot(participant(u"Otter\x1b[2J\x07\nBot\u202e"_s)); })
            << u"AI Recorder Found in Zoom"_s
            << u"\"Otter\\x1b[2J\\x07\\nBot\\u202e\" (Otter.ai) detected in participant list"_s << objectAndDismiss
            << true;
        row("control characters of a banner text are escaped too",
            [](NotificationManager& m) { m.notifyRecordingIndicator(recording(u"Recording\r\n\x1b]0;title\x07"_s)); })
            << u"Meeting Being Recorded"_s << u"Zoom: \"Recording\\r\\n\\x1b]0;title\\x07\""_s
            << QStringList { u"DISMISS_ACTION"_s, u"Dismiss"_s } << true;
        row("a recording banner offers only Dismiss",
            [](NotificationManager& m) { m.notifyRecordingIndicator(recording(u"Recording"_s)); })
            << u"Meeting Being Recorded"_s << u"Zoom: \"Recording\""_s
            << QStringList { u"DISMISS_ACTION"_s, u"Dismiss"_s } << true;
    }
    void everyNotificationAsTheServerReceivesIt()
    {
        QFETCH(Post, post);
        QFETCH(bool, sound);
        CenterOnServer rig;
        QVERIFY(rig.start());
        post(*rig.manager);
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 1));
        const QJsonObject call = rig.server.calls(u"Notify"_s).first();
        QCOMPARE(call.value(u"app_name"_s).toString(), u"Veyra"_s);
        QCOMPARE(call.value(u"app_icon"_s).toString(), u"com.orvane.VeyraApp"_s);
        QCOMPARE(call.value(u"replaces_id"_s).toInteger(), 0);
        QCOMPARE(call.value(u"expire_timeout"_s).toInteger(), -1);
        QTEST(call.value(u"summary"_s).toString(), "summary");
        QTEST(call.value(u"body"_s).toString(), "body");
        QTEST(strings(call.value(u"actions"_s)), "actions");
        const QJsonObject hints = call.value(u"hints"_s).toObject();
        QCOMPARE(hints.value(u"desktop-entry"_s).toString(), u"com.orvane.VeyraApp"_s);
        QCOMPARE(hints.value(u"sound-name"_s).toString(), sound ? u"message-new-instant"_s : QString());
        QCOMPARE(hints.value(u"suppress-sound"_s).toBool(), !sound);
    }

    void manyNoticesPostedAtOnceAllReachAnAnsweringServerInOrder()
    {
        // A calendar of many bots at launch announces them in one turn, far more than wait for a silent server.
        CenterOnServer rig;
        QVERIFY(rig.start());
        constexpr int count = int(FreedesktopNotificationCenter::queueLimit) * 2;
        QStringList expected;
        for (int number = 0; number < count; ++number) {
            const QString name = u"Guest "_s + QString::number(number);
            ParticipantBotDetection detection = participant(name);
            detection.id = u"Zoom-many-"_s + QString::number(number);
            rig.manager->notifyParticipantBot(detection);
            expected.append(u"\"%1\" (Otter.ai) detected in participant list"_s.arg(name));
        }
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, count, 15000));
        QStringList bodies;
        for (const QJsonObject& call : rig.server.calls(u"Notify"_s))
            bodies.append(call.value(u"body"_s).toString());
        QCOMPARE(bodies, expected);
    }

    void whatTheServerCannotDoIsLeftOut_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<bool>("soundName");
        QTest::newRow("a server without actions gets no buttons")
            << QStringList { u"body"_s, u"body-markup"_s, u"sound"_s }
            << u"\"Notes &amp; Co\" (Otter.ai) detected in participant list"_s << QStringList() << true;
        QTest::newRow("a server without markup gets the plain text")
            << QStringList { u"actions"_s, u"body"_s, u"sound"_s }
            << u"\"Notes & Co\" (Otter.ai) detected in participant list"_s << objectAndDismiss << true;
        QTest::newRow("a server without sound gets no sound name")
            << QStringList { u"actions"_s, u"body"_s } << u"\"Notes & Co\" (Otter.ai) detected in participant list"_s
            << objectAndDismiss << false;
    }
    void whatTheServerCannotDoIsLeftOut()
    {
        QFETCH(QStringList, capabilities);
        CenterOnServer rig;
        QVERIFY(rig.start(capabilities));
        rig.manager->notifyParticipantBot(participant(u"Notes & Co"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 1));
        const QJsonObject call = rig.server.calls(u"Notify"_s).first();
        QTEST(call.value(u"body"_s).toString(), "body");
        QTEST(strings(call.value(u"actions"_s)), "actions");
        QTEST(call.value(u"hints"_s).toObject().contains(u"sound-name"_s), "soundName");
    }

    void theSameIdentifierReplacesTheEarlierNotification()
    {
        CenterOnServer rig;
        QVERIFY(rig.start());
        // Posted in one turn: the second waits for the first's id.
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        rig.manager->notifyProcessBot(bot(u"fathom"_s, u"Fathom"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 3));
        const QList<QJsonObject> calls = rig.server.calls(u"Notify"_s);
        const qint64 first = calls[0].value(u"id"_s).toInteger();
        QCOMPARE(calls[1].value(u"replaces_id"_s).toInteger(), first);
        QCOMPARE(calls[1].value(u"id"_s).toInteger(), first);
        QCOMPARE(calls[2].value(u"replaces_id"_s).toInteger(), 0);
        QVERIFY(calls[2].value(u"id"_s).toInteger() != first);
    }

    void answersCountOnlyFromTheServerForOurNotifications()
    {
        CenterOnServer rig;
        QVERIFY(rig.start());
        QStringList objections;
        rig.manager->onObjectAction = [&objections](const QString& identifier) { objections.append(identifier); };
        QSignalSpy answers(rig.center.get(), &NotificationCenter::actionInvoked);
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 1));
        const uint id = rig.lastId();

        // Each step ends with a click on the notification body from the server, which arrives after whatever
        // was sent before it and files nothing.
        const auto fence = [&] {
            const qsizetype before = answers.size();
            rig.server.emitActionInvoked(id, u"default"_s);
            QTRY_COMPARE(answers.size(), before + 1);
            QCoreApplication::processEvents();
        };
        rig.server.emitForeignActionInvoked(id, u"OBJECT_ACTION"_s);
        rig.server.emitForeignActionInvoked(id, u"OBJECT_ACTION"_s, rig.connection.baseService());
        rig.server.emitActionInvoked(id + 100, u"OBJECT_ACTION"_s);
        fence();
        QCOMPARE(objections, QStringList());
        QCOMPARE(answers.size(), 1);

        rig.server.emitActionInvoked(id, u"OBJECT_ACTION"_s);
        QTRY_COMPARE(objections, QStringList { u"bot-detected-otter"_s });

        // Dismiss closes it; the server's closing notice makes its id foreign.
        rig.server.emitActionInvoked(id, u"DISMISS_ACTION"_s);
        QVERIFY(rig.server.waitForCalls(u"CloseNotification"_s, 1));
        QCOMPARE(rig.server.calls(u"CloseNotification"_s).first().value(u"id"_s).toInteger(), id);
        const qsizetype seen = answers.size();
        rig.server.emitActionInvoked(id, u"OBJECT_ACTION"_s);
        rig.manager->notifyBotGone(bot(u"otter"_s, u"Otter.ai"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 2));
        QCOMPARE(answers.size(), seen);
        QCOMPARE(objections.size(), 1);
        // Posting the same identifier again starts a new notification.
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 3));
        QCOMPARE(rig.server.calls(u"Notify"_s).last().value(u"replaces_id"_s).toInteger(), 0);
    }

    void aServerClosingANotificationForgetsIt()
    {
        CenterOnServer rig;
        QVERIFY(rig.start());
        QSignalSpy answers(rig.center.get(), &NotificationCenter::actionInvoked);
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 1));
        const uint id = rig.lastId();
        rig.manager->notifyProcessBot(bot(u"fathom"_s, u"Fathom"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 2));
        const uint other = rig.lastId();

        rig.server.emitNotificationClosed(id, 2);
        rig.server.emitActionInvoked(id, u"OBJECT_ACTION"_s);
        rig.server.emitActionInvoked(other, u"default"_s); // arrives after both
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first().at(0).toString(), u"bot-detected-fathom"_s);
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 3));
        QCOMPARE(rig.server.calls(u"Notify"_s).last().value(u"replaces_id"_s).toInteger(), 0);
    }

    void permissionIsWhetherAServerAnswers()
    {
        CenterOnServer rig;
        rig.create();
        QSignalSpy status(rig.center.get(), &NotificationCenter::authorizationStatusReceived);
        rig.center->requestNotificationSettings();
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(status.takeFirst().at(0).value<NotificationCenter::AuthorizationStatus>(),
            NotificationCenter::AuthorizationStatus::denied);

        QVERIFY(rig.server.startServer());
        rig.center->requestNotificationSettings();
        QTRY_COMPARE(status.size(), 1);
        QCOMPARE(status.takeFirst().at(0).value<NotificationCenter::AuthorizationStatus>(),
            NotificationCenter::AuthorizationStatus::authorized);
    }

    void aServerThatComesLaterOrRestartsIsPickedUp()
    {
        CenterOnServer rig;
        rig.create();
        rig.manager->notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s)); // nobody to show it
        QVERIFY(rig.server.startServer({ u"body"_s }));
        QTRY_VERIFY(rig.server.calls(u"GetCapabilities"_s).size() == 1);
        rig.manager->notifyProcessBot(bot(u"fathom"_s, u"Fathom"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 1));
        QCOMPARE(rig.server.calls(u"Notify"_s).size(), 1);
        QCOMPARE(strings(rig.server.calls(u"Notify"_s).first().value(u"actions"_s)), QStringList());

        // A restarted server with other capabilities: its capabilities are read again, old ids are forgotten.
        QVERIFY(rig.server.startServer());
        QTRY_VERIFY(rig.server.calls(u"GetCapabilities"_s).size() == 1);
        rig.manager->notifyProcessBot(bot(u"fathom"_s, u"Fathom"_s));
        QVERIFY(rig.server.waitForCalls(u"Notify"_s, 1));
        const QJsonObject call = rig.server.calls(u"Notify"_s).first();
        QCOMPARE(call.value(u"replaces_id"_s).toInteger(), 0);
        QCOMPARE(strings(call.value(u"actions"_s)), objectAndDismiss);
    }

    // The whole road: two bots found, the user answers the second one's notification on the server.
    void objectNowFilesTheObjectionForTheBotOfItsNotification()
    {
        NotificationServerRig server;
        QVERIFY(server.startServer());
        QDBusConnection connection = server.connect(u"app"_s);
        FreedesktopNotificationCenter center(connection);
        AppStateRig rig;
        AppState& state = launchWith(rig, { .notifications = &center });

        rig.runOtter();
        rig.processes.addProcess(914, u"/opt/Fathom.app/fathom"_s);
        rig.processMonitor().scan();
        QVERIFY(server.waitForCalls(u"Notify"_s, 2));
        QCOMPARE(state.detectedBots().size(), 2);
        QCOMPARE(state.detectedBots().first().name, u"Otter.ai"_s);
        uint fathomId = 0;
        for (const QJsonObject& call : server.calls(u"Notify"_s)) {
            if (call.value(u"body"_s).toString().startsWith(u"Fathom"_s))
                fathomId = uint(call.value(u"id"_s).toInteger());
        }
        QVERIFY(fathomId != 0);

        QSignalSpy answers(&center, &NotificationCenter::actionInvoked);
        server.emitForeignActionInvoked(fathomId, u"OBJECT_ACTION"_s, connection.baseService());
        server.emitActionInvoked(fathomId, u"OBJECT_ACTION"_s);
        server.emitActionInvoked(fathomId, u"default"_s); // arrives after both, files nothing
        QTRY_COMPARE(answers.size(), 2);
        AppStateRig::settle();
        QCOMPARE(state.objectionLog().size(), 1);
        QCOMPARE(state.objectionLog().first().botName, u"Fathom"_s);
        QCOMPARE(rig.pasteboard.string(), objectionTemplateTexts(state.selectedTemplate()).formalText);
        rig.state.reset();
        QDBusConnection::disconnectFromBus(u"app"_s);
    }
};

QTEST_GUILESS_MAIN(tst_FreedesktopNotificationCenter)
#include "tst_FreedesktopNotificationCenter.moc"
