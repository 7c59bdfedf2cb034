#include "fakes/FakeClock.h"
#include "integration/support/NotificationServerRig.h"
#include "integration/support/Rig.h"
#include "linux/desktop/FreedesktopNotificationCenter.h"
#include "state/NotificationManager.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {
DetectedBot bot(const QString& signatureId, const QString& name)
{
    DetectedBot found;
    found.signatureId = signatureId;
    found.name = name;
    found.category = BotCategory::transcription;
    return found;
}

ParticipantBotDetection participant(int number, const QString& name)
{
    ParticipantBotDetection detection;
    detection.id = u"Zoom-p"_s + QString::number(number);
    detection.platformName = u"Zoom"_s;
    detection.matchedParticipantName = name;
    detection.botDisplayName = u"Otter.ai"_s;
    return detection;
}

QStringList bodies(const QList<QJsonObject>& calls)
{
    QStringList list;
    for (const QJsonObject& call : calls)
        list.append(call.value(u"body"_s).toString());
    return list;
}
} // namespace

// A notification server that stops answering, as a hung desktop shell does.
class tst_SilentNotificationServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void aSilentServerGetsOneNoticeAndOnlyTheCurrentOnesWhenItWakes()
    {
        NotificationServerRig server;
        QVERIFY(server.startServer());
        QDBusConnection connection = server.connect(u"center-wakes"_s);
        FakeClock clock;
        auto center = std::make_unique<FreedesktopNotificationCenter>(connection);
        NotificationManager manager(*center, clock);
        manager.notifyProcessBot(bot(u"otter"_s, u"Otter.ai"_s));
        QVERIFY(server.waitForCalls(u"Notify"_s, 1));

        server.setAnswering(false);
        manager.notifyProcessBot(bot(u"fathom"_s, u"Fathom"_s));
        QTRY_COMPARE(server.heldCalls(), QStringList { u"Notify"_s });
        manager.notifyParticipantBot(participant(0, u"Guest 0"_s));
        // Within the short call timeout the center stops waiting for the first and, while the second waits, only
        // asks whether the server is back.
        QTRY_VERIFY_WITH_TIMEOUT(server.heldCalls().contains(u"GetServerInformation"_s),
            FreedesktopNotificationCenter::callTimeoutMilliseconds + 5000);

        // More than the queue holds: the oldest give way.
        constexpr int count = int(FreedesktopNotificationCenter::queueLimit) + 4;
        for (int number = 0; number < count; ++number)
            manager.notifyParticipantBot(participant(number, u"Guest "_s + QString::number(number)));
        // Each replaces the waiting one of its identifier.
        manager.notifyParticipantBot(participant(count - 1, u"Renamed"_s));
        manager.notifyProcessBot(bot(u"krisp"_s, u"Krisp"_s));
        manager.notifyBotGone(bot(u"krisp"_s, u"Krisp"_s)); // its "found" never shows
        manager.notifyBotGone(bot(u"fathom"_s, u"Fathom"_s));
        // The oldest six gave way; a dismissed one that still waits is dropped too.
        manager.handleResponse(NotificationManager::participantIdentifier(participant(10, {})), u"DISMISS_ACTION"_s);

        QTest::qWait(100); // what the center would send reaches the server within this
        QCOMPARE(server.heldCalls().count(u"Notify"_s), 1);

        server.setAnswering(true);
        const int shown = int(FreedesktopNotificationCenter::queueLimit) + 1;
        QVERIFY(server.waitForCalls(u"Notify"_s, shown, 15000));
        QTest::qWait(200); // anything more would come within this
        QStringList expected { u"Otter.ai (Transcription) is running on this computer"_s,
            u"Fathom (Transcription) is running on this computer"_s };
        for (int number = 6; number < count - 1; ++number) {
            if (number != 10)
                expected.append(u"\"Guest %1\" (Otter.ai) detected in participant list"_s.arg(number));
        }
        expected.append(u"\"Renamed\" (Otter.ai) detected in participant list"_s);
        expected.append(u"Krisp is no longer running"_s);
        expected.append(u"Fathom is no longer running"_s);
        QCOMPARE(bodies(server.calls(u"Notify"_s)), expected);
        QVERIFY(server.calls(u"CloseNotification"_s).isEmpty());

        // Awake again: notices go out at once, each knowing the one it replaces.
        manager.notifyBotGone(bot(u"fathom"_s, u"Fathom"_s));
        QVERIFY(server.waitForCalls(u"Notify"_s, shown + 1));
        const QList<QJsonObject> calls = server.calls(u"Notify"_s);
        QCOMPARE(calls.last().value(u"replaces_id"_s).toInteger(), calls[shown - 1].value(u"id"_s).toInteger());

        center.reset();
        QDBusConnection::disconnectFromBus(u"center-wakes"_s);
    }

    void whileTheServerIsSilentFromTheStartEveryNoticeWaitsForItsFirstAnswer()
    {
        NotificationServerRig server;
        QVERIFY(server.startServer());
        server.setAnswering(false);
        QDBusConnection connection = server.connect(u"center-silent"_s);
        FakeClock clock;
        auto center = std::make_unique<FreedesktopNotificationCenter>(connection);
        NotificationManager manager(*center, clock);
        // More than wait for a server that has stopped answering: one not yet asked may just be slow to start.
        const int count = int(FreedesktopNotificationCenter::queueLimit) + 24;
        for (int number = 0; number < count; ++number)
            manager.notifyParticipantBot(participant(number, u"Guest "_s + QString::number(number)));
        QTRY_COMPARE(server.heldCalls(), QStringList { u"GetCapabilities"_s });
        manager.notifyParticipantBot(participant(99, u"Late"_s));
        server.setAnswering(true);
        const QString late = u"\"Late\" (Otter.ai) detected in participant list"_s;
        QTRY_VERIFY_WITH_TIMEOUT(bodies(server.calls(u"Notify"_s)).endsWith(late), 15000);
        QTest::qWait(200); // anything more would come within this

        // Woken at once, the server shows every notice in turn, the late one last (on a machine so slow that its
        // first answer came after the timeout: only the late one).
        const QStringList shown = bodies(server.calls(u"Notify"_s));
        QStringList expected;
        if (shown.size() > 1) {
            for (int number = 0; number < count; ++number)
                expected.append(u"\"Guest %1\" (Otter.ai) detected in participant list"_s.arg(number));
        }
        expected.append(late);
        QCOMPARE(shown, expected);

        center.reset();
        QDBusConnection::disconnectFromBus(u"center-silent"_s);
    }
};

QTEST_GUILESS_MAIN(tst_SilentNotificationServer)
#include "tst_SilentNotificationServer.moc"
