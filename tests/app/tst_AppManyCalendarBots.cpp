#include "integration/support/EdsFixture.h"
#include "integration/support/FileContents.h"
#include "integration/support/Rig.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/calendar/CalendarAccess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
constexpr int events = 1000;
constexpr int bots = 100;

// The rig's notification server: the calendar findings Veyra announced to it so far.
int calendarNotices()
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, u"Calls"_s));
    int count = 0;
    for (const QJsonValue& call : QJsonDocument::fromJson(calls.value().toUtf8()).array()) {
        const QJsonObject object = call.toObject();
        if (object.value(u"method"_s).toString() == u"Notify"_s && object.value(u"app_name"_s).toString() == u"Veyra"_s
            && object.value(u"body"_s).toString().contains(u" detected in a calendar event"_s))
            ++count;
    }
    return count;
}

// The calendar findings of the detection log as the program stored it.
int storedCalendarFindings(const VeyraAppRun& app)
{
    const QJsonObject stored
        = QJsonDocument::fromJson(FileContents::read(app.defaultsPath())).object().value(u"detectionLog"_s).toObject();
    const QJsonArray log
        = QJsonDocument::fromJson(QByteArray::fromBase64(stored.value(u"value"_s).toString().toLatin1())).array();
    int count = 0;
    for (const QJsonValue& event : log)
        count += event.toObject().value(u"source"_s).toString() == u"calendar"_s;
    return count;
}
} // namespace

// A user whose calendar holds a thousand meetings of the next day, a hundred of them with a note-taker bot invited,
// starts the program: every one of those findings is announced and kept in the detection log, the log saved within
// about a second of the last, without waiting for the program to quit.
class tst_AppManyCalendarBots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(30 * 60);
        const QString me = u"mailto:me@example.com"_s;
        QList<EdsFixture::Event> list;
        for (int number = 0; number < events; ++number) {
            EdsFixture::Event event;
            event.uid = u"many-%1@app.example"_s.arg(number);
            event.summary = u"Meeting %1"_s.arg(number);
            event.start = first.addSecs(qint64(number) * 80);
            event.end = event.start.addSecs(1800);
            event.organizer = me;
            event.attendees = { { me, u"Me"_s, u"ACCEPTED"_s, {} },
                { u"mailto:colleague%1@example.com"_s.arg(number), u"Colleague"_s, u"ACCEPTED"_s, {} } };
            if (number % (events / bots) == 0)
                event.attendees.append(
                    { u"mailto:fred%1@fireflies.ai"_s.arg(number), u"Fred"_s, u"NEEDS-ACTION"_s, {} });
            list.append(event);
        }
        QVERIFY(!m_eds
                     .addLocalCalendar(
                         u"Many "_s + QString::number(QCoreApplication::applicationPid()), list, u"me@example.com"_s)
                     .isEmpty());
    }

    void everyFindingOfABusyCalendarIsAnnouncedAndLogged()
    {
        VeyraAppRun app;
        QVERIFY(app.isValid());
        app.writeOnboardingDone();
        QVERIFY(CalendarAccess(app.configDir() + u"/Veyra/calendar-access.json"_s)
                    .setAnswer(CalendarAccess::Answer::fullAccess));
        const int before = calendarNotices();
        QVERIFY(app.start());
        QTRY_COMPARE_WITH_TIMEOUT(calendarNotices() - before, bots, 60000);
        // Saved within about a second of the last finding, while the program runs on.
        QTRY_COMPARE_WITH_TIMEOUT(storedCalendarFindings(app), bots, 3000);
        QVERIFY(app.isRunning());
        QVERIFY(app.stop());
        QCOMPARE(storedCalendarFindings(app), bots);
        QCOMPARE(calendarNotices() - before, bots);
        const QString log = QString::fromUtf8(FileContents::read(app.logPath()));
        QVERIFY2(!log.contains(u"waiting notices was dropped"_s), qPrintable(log.right(2000)));
    }

private:
    EdsFixture m_eds;
};

QTEST_MAIN(tst_AppManyCalendarBots)
#include "tst_AppManyCalendarBots.moc"
