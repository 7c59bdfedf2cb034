#include "calendaraccess/CalendarAccessDialog.h"
#include "fakes/FakeSystemLog.h"
#include "fakes/FakeUserDefaults.h"
#include "fakes/ParticipationStatuses.h"
#include "fakes/RecurrenceRhythms.h"
#include "integration/support/EdsFixture.h"
#include "integration/support/Rig.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/calendar/EdsCalendarStore.h"
#include "logging/VeyraLog.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "platform/Clock.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Attendee = EdsFixture::Attendee;
using Event = EdsFixture::Event;

Q_DECLARE_METATYPE(ParticipantStatus)
Q_DECLARE_METATYPE(CalendarAccess::Answer)
Q_DECLARE_METATYPE(CalendarAuthorizationStatus)

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

namespace {
FakeSystemLog& recordingLog()
{
    static FakeSystemLog log;
    return log;
}

// How many times slower the sanitizer build runs the heaviest reads (the asan test preset says it is one).
int sanitizerSlowdown()
{
    return qEnvironmentVariableIsSet("VEYRA_SANITIZED") ? 5 : 1;
}

QDateTime soon(int minutes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC).addSecs(minutes * 60);
}

TimePoint pointOf(const QDateTime& time)
{
    return TimePoint::fromDateTime(time);
}

// A record file in a fresh folder, already holding `answer`.
struct AccessFile {
    explicit AccessFile(std::optional<CalendarAccess::Answer> answer = CalendarAccess::Answer::fullAccess)
    {
        if (answer)
            CalendarAccess(path()).setAnswer(*answer);
    }
    QString path() const { return folder.filePath(u"Veyra/calendar-access.json"_s); }
    QTemporaryDir folder;
};

std::unique_ptr<EdsCalendarStore> makeStore(
    const QString& accessPath, CalendarAccessPrompter prompter = {}, int budgetMs = 5000)
{
    return std::make_unique<EdsCalendarStore>(EdsCalendarStore::Options { accessPath, std::move(prompter), budgetMs });
}

QList<CalendarEvent> eventsOf(EdsCalendarStore& store, const QString& calendarUid, TimePoint start, TimePoint end)
{
    const QList<CalendarInfo> all = store.calendars();
    QList<CalendarInfo> chosen;
    for (const CalendarInfo& info : all)
        if (info.identifier == calendarUid)
            chosen.append(info);
    return EdsFixture::readEvents(store, start, end, chosen).events;
}

QList<CalendarEvent> nextDayOf(EdsCalendarStore& store, const QString& calendarUid)
{
    const TimePoint now = TimePoint::fromDateTime(QDateTime::currentDateTimeUtc());
    return eventsOf(store, calendarUid, now, now.addingSeconds(24 * 3600));
}

// Runs one function of ChildScenarios or DialogScenarios in a copy of this program; its output on failure.
QString runScenario(QProcessEnvironment environment, const QString& scenario, int timeoutMs = 60000)
{
    QProcess child;
    environment.insert(u"VEYRA_EDS_SCENARIO"_s, scenario);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { scenario });
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return u"the scenario did not finish in time:\n"_s + QString::fromUtf8(child.readAll());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QString::fromUtf8(child.readAll());
    return {};
}

// A bus of its own with scratch XDG folders, for the tests that stop or remove EDS: the shared rig session
// stays untouched. The scenario runs in a child copy of this program that lives inside the private session.
class PrivateSession {
public:
    explicit PrivateSession(bool withEds)
    {
        const QString root = m_root.path();
        for (const char* folder : { "home", "config", "data", "cache", "state", "tmp" })
            QDir(root).mkpath(QString::fromLatin1(folder));
        QDir(root).mkdir(u"runtime"_s);
        QFile::setPermissions(
            root + u"/runtime"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(u"HOME"_s, root + u"/home"_s);
        m_environment.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        m_environment.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
        m_environment.insert(u"XDG_CACHE_HOME"_s, root + u"/cache"_s);
        m_environment.insert(u"XDG_STATE_HOME"_s, root + u"/state"_s);
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, root + u"/runtime"_s);
        m_environment.insert(u"TMPDIR"_s, root + u"/tmp"_s);

        QStringList arguments { u"--nofork"_s, u"--nosyslog"_s, u"--print-address=1"_s };
        if (withEds) {
            arguments << u"--session"_s << u"--address=unix:dir="_s + root + u"/runtime"_s;
        } else {
            // The session bus without service folders: nothing can be activated, so EDS is absent.
            QFile config(root + u"/bus.conf"_s);
            config.open(QIODevice::WriteOnly);
            config.write(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                "<listen>unix:dir="
                + (root + u"/runtime"_s).toUtf8()
                + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                  "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
            arguments << u"--config-file="_s + config.fileName();
        }
        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(u"dbus-daemon"_s, arguments);
        if (m_bus.waitForStarted(5000) && m_bus.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        m_environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
    }

    ~PrivateSession()
    {
        m_bus.kill();
        m_bus.waitForFinished(2000);
        // The services the bus started still carry the private HOME.
        const QByteArray home = "HOME=" + m_environment.value(u"HOME"_s).toUtf8();
        QElapsedTimer waited;
        waited.start();
        for (int signal = SIGTERM; !waited.hasExpired(5000); QThread::msleep(100)) {
            bool any = false;
            const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            for (const QString& entry : entries) {
                QFile environment(u"/proc/"_s + entry + u"/environ"_s);
                if (entry.toLongLong() > 0 && environment.open(QIODevice::ReadOnly)
                    && environment.readAll().split('\0').contains(home)) {
                    ::kill(pid_t(entry.toLongLong()), SIGCONT);
                    ::kill(pid_t(entry.toLongLong()), signal);
                    any = true;
                }
            }
            if (!any)
                break;
            if (waited.hasExpired(2000))
                signal = SIGKILL;
        }
    }

    bool isReady() const { return !m_address.isEmpty(); }
    void setVariable(const QString& name, const QString& value) { m_environment.insert(name, value); }
    qint64 busProcessId() const { return m_bus.processId(); }

    // Runs one scenario function in a copy of this program inside the session; its output on failure.
    QString run(const QString& scenario, int timeoutMs = 60000)
    {
        return runScenario(m_environment, scenario, timeoutMs);
    }

private:
    QTemporaryDir m_root;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QString m_address;
};

void signalAll(const QList<qint64>& pids, int signal)
{
    for (qint64 pid : pids)
        ::kill(pid_t(pid), signal);
}
} // namespace

// Scenarios that run inside a private session (see PrivateSession), one per child process.
class ChildScenarios : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        VeyraLog::setSystemLog(&recordingLog());
    }

    void withoutEdsTheStoreIsRestricted()
    {
        AccessFile access(CalendarAccess::Answer::fullAccess);
        QElapsedTimer elapsed;
        elapsed.start();
        auto store = makeStore(access.path(), [](CalendarAccessAnswer answer) { answer(true, {}); });
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::restricted);
        QVERIFY(store->calendars().isEmpty());
        QVERIFY(store->sources().isEmpty());
        QVERIFY(EdsFixture::readEvents(*store, TimePoint::fromUnixSeconds(0), TimePoint::fromUnixSeconds(4e9),
            { CalendarInfo { u"system-calendar"_s, u"Personal"_s } })
                    .events.isEmpty());
        QVERIFY2(elapsed.elapsed() < 3000, "answering without EDS must be quick");
        const QString reason = qEnvironmentVariable("VEYRA_EXPECTED_REASON");
        QVERIFY2(recordingLog().contains(reason), qPrintable(recordingLog().text()));

        bool called = false;
        bool granted = true;
        QString error;
        store->requestFullAccessToEvents([&](bool g, const QString& e) {
            called = true;
            granted = g;
            error = e;
        });
        QVERIFY(!called);
        QTRY_VERIFY(called);
        QVERIFY(!granted);
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    void losingTheSessionBusLeavesTheProcessRunning()
    {
        EdsFixture eds;
        const QDateTime start = soon(45);
        const QString uid = eds.addLocalCalendar(u"Bus"_s,
            { Event { u"bus-1"_s, u"Sync"_s, start, start.addSecs(900), false, {}, {},
                { Attendee { u"mailto:c@example.com"_s, {}, {}, {} } }, {} } });
        AccessFile access;
        auto store = makeStore(access.path(), {}, 1500);
        QCOMPARE(nextDayOf(*store, uid).size(), 1);

        ::kill(pid_t(qEnvironmentVariableIntValue("VEYRA_BUS_PID")), SIGKILL);
        QTRY_VERIFY2(
            recordingLog().contains(u"The session bus connection was lost"_s), qPrintable(recordingLog().text()));
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(nextDayOf(*store, uid).isEmpty());
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::restricted);
        QVERIFY2(elapsed.elapsed() < 3000, "reads without a bus must be quick");
        // Still here: GLib's shared connection would have ended the process when the bus went away.
        QTest::qWait(200);
    }

    void aStoppedFactoryCostsTheBudgetOnceAndADeadOneRecovers()
    {
        EdsFixture eds;
        const QDateTime start = soon(60);
        const QString uid = eds.addLocalCalendar(u"Private"_s,
            { Event { u"private-1"_s, u"Stand-up"_s, start, start.addSecs(900), false, {}, {},
                { Attendee { u"mailto:a@example.com"_s, {}, u"ACCEPTED"_s, {} } }, {} } });
        QVERIFY(!uid.isEmpty());
        AccessFile access;
        auto store = makeStore(access.path(), {}, 1500);
        QCOMPARE(nextDayOf(*store, uid).size(), 1);

        const QList<qint64> factories = EdsFixture::calendarFactoryPids();
        QVERIFY(!factories.isEmpty());
        signalAll(factories, SIGSTOP);
        QElapsedTimer elapsed;
        elapsed.start();
        const QList<CalendarEvent> whileStopped = nextDayOf(*store, uid);
        const qint64 stoppedCost = elapsed.elapsed();
        signalAll(factories, SIGKILL);
        QVERIFY(whileStopped.isEmpty());
        QVERIFY2(stoppedCost < 1500 + 1000, qPrintable(u"a stopped factory cost %1 ms"_s.arg(stoppedCost)));
        QVERIFY(recordingLog().contains(u"Cannot read the events of the calendar \u201cPrivate\u201d"_s)
            || recordingLog().contains(u"took too long"_s));

        // The bus starts the factory again on the next request, and the store opens the calendar anew.
        QTRY_VERIFY_WITH_TIMEOUT(nextDayOf(*store, uid).size() == 1, 20000);
    }

    // A stopped calendar service holds neither the main thread nor the findings.
    void aCalendarThatCannotBeReadKeepsItsFindings()
    {
        EdsFixture eds;
        const QDateTime start = soon(60);
        const QString uid = eds.addLocalCalendar(u"Kept"_s,
            { Event { u"kept-1"_s, u"Planning"_s, start, start.addSecs(1800), false, {}, {},
                { Attendee { u"mailto:fred@fireflies.ai"_s, u"Fred"_s, u"ACCEPTED"_s, {} } }, {} } });
        AccessFile access;
        auto store = makeStore(access.path(), {}, 1000);
        FakeUserDefaults defaults;
        CalendarMonitor monitor(*store, defaults, Clock::system());
        int disappeared = 0;
        monitor.onBotDisappeared = [&](const CalendarBotDetection&) { ++disappeared; };
        QSignalSpy published(&monitor, &CalendarMonitor::calendarDetectionsChanged);
        auto scanOnce = [&] {
            published.clear();
            monitor.scan();
            return !published.isEmpty() || published.wait(20000);
        };
        QTRY_VERIFY_WITH_TIMEOUT((scanOnce(), monitor.calendarDetections().size() == 1), 20000);
        const QString found = monitor.calendarDetections().first().id;

        const QList<qint64> factories = EdsFixture::calendarFactoryPids();
        QVERIFY(!factories.isEmpty());
        signalAll(factories, SIGSTOP);
        for (int scan = 0; scan < 2; ++scan) {
            int ticks = 0;
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
            ticker.start(10);
            published.clear();
            monitor.scan();
            const bool answeredAtOnce = !published.isEmpty();
            QVERIFY(answeredAtOnce || published.wait(5000));
            // The main thread went on while the service did not answer.
            QVERIFY2(ticks >= 10, qPrintable(u"the main thread ran %1 timer ticks during the read"_s.arg(ticks)));
            QCOMPARE(monitor.calendarDetections().size(), 1);
            QCOMPARE(monitor.calendarDetections().first().id, found);
            QCOMPARE(disappeared, 0);
        }
        const QString failure = u"Cannot read the events of the calendar \u201cKept\u201d"_s;
        QVERIFY2(recordingLog().text().count(failure) == 1, qPrintable(recordingLog().text()));

        signalAll(factories, SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(
            (scanOnce(), recordingLog().contains(u"The calendar \u201cKept\u201d can be read again"_s)), 20000);
        QCOMPARE(monitor.calendarDetections().size(), 1);
        QCOMPARE(disappeared, 0);
    }

    void aFactoryKilledBetweenReadsGivesANeutralResult()
    {
        EdsFixture eds;
        const QDateTime start = soon(90);
        const QString uid = eds.addLocalCalendar(u"Doomed"_s,
            { Event { u"doomed-1"_s, u"Review"_s, start, start.addSecs(900), false, {}, {},
                { Attendee { u"mailto:b@example.com"_s, {}, {}, {} } }, {} } });
        AccessFile access;
        auto store = makeStore(access.path(), {}, 3000);
        QCOMPARE(nextDayOf(*store, uid).size(), 1);
        signalAll(EdsFixture::calendarFactoryPids(), SIGKILL);
        QElapsedTimer elapsed;
        elapsed.start();
        const QList<CalendarEvent> afterDeath = nextDayOf(*store, uid);
        QVERIFY(afterDeath.size() <= 1);
        QVERIFY2(elapsed.elapsed() < 3000 + 1000, "a dead factory must not hang the read");
        QTRY_VERIFY_WITH_TIMEOUT(nextDayOf(*store, uid).size() == 1, 20000);
    }

    void aFactoryKilledDuringAReadGivesANeutralResult()
    {
        EdsFixture eds;
        const QDateTime start = soon(30);
        QList<Event> events;
        for (int i = 0; i < 300; ++i) {
            Event event { u"busy-%1"_s.arg(i), u"Busy"_s, start.addSecs(i * 60), start.addSecs(i * 60 + 1800), false,
                {}, {}, {}, {} };
            for (int a = 0; a < 200; ++a)
                event.attendees.append(
                    Attendee { u"mailto:p%1@example.com"_s.arg(a), u"P %1"_s.arg(a), u"ACCEPTED"_s, {} });
            events.append(event);
        }
        const QString uid = eds.addLocalCalendar(u"Busy"_s, events);
        AccessFile access;
        // 60,000 attendees take several times as long to read in a sanitizer build.
        const int budget = 3000 * sanitizerSlowdown();
        auto store = makeStore(access.path(), {}, budget);
        QCOMPARE(nextDayOf(*store, uid).size(), 300);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(nextDayOf(*store, uid).size(), 300);
        const qint64 fullRead = elapsed.elapsed();

        const QList<qint64> factories = EdsFixture::calendarFactoryPids();
        std::unique_ptr<QThread> killer(QThread::create([factories, fullRead] {
            QThread::msleep(std::max<qint64>(1, fullRead / 100));
            signalAll(factories, SIGKILL);
        }));
        killer->start();
        elapsed.restart();
        const QList<CalendarEvent> duringDeath = nextDayOf(*store, uid);
        killer->wait();
        QVERIFY2(elapsed.elapsed() < budget + 1000, "a factory dying mid-read must not hang it");
        QVERIFY(duringDeath.size() == 0 || duringDeath.size() == 300);
        if (duringDeath.isEmpty())
            QVERIFY(recordingLog().contains(u"Cannot read the events of the calendar \u201cBusy\u201d"_s));
        QTRY_VERIFY_WITH_TIMEOUT(nextDayOf(*store, uid).size() == 300, 20000);
    }
};

// The default question, a window of the kit on an offscreen screen.
class DialogScenarios : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { REQUIRE_RIG(); }

    void theDialogAnswersWithTheButtonPressed_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("granted");
        QTest::addColumn<bool>("answered");
        QTest::newRow("allowing grants") << u"Allow Full Access"_s << true << true;
        QTest::newRow("refusing denies") << u"Don\u2019t Allow"_s << false << true;
        QTest::newRow("Return presses the first answer, focused as the question opens") << u"Return"_s << true << true;
        QTest::newRow("closing the window is no answer") << u"close"_s << false << false;
        QTest::newRow("Escape is no answer") << u"Escape"_s << false << false;
    }
    void theDialogAnswersWithTheButtonPressed()
    {
        QFETCH(QString, button);
        QFETCH(bool, granted);
        QFETCH(bool, answered);
        QQmlEngine engine;
        QList<bool> answers;
        QStringList errors;
        CalendarAccessDialog::prompter(engine)([&answers, &errors](bool allowed, const QString& error) {
            answers.append(allowed);
            errors.append(error);
        });
        QQuickWindow* box = nullptr;
        QTRY_VERIFY((box = [] {
            for (QWindow* window : QGuiApplication::topLevelWindows())
                if (auto* found = qobject_cast<QQuickWindow*>(window);
                    found && found->isVisible() && found->title() == CalendarAccessDialog::title())
                    return found;
            return static_cast<QQuickWindow*>(nullptr);
        }()));
        QCOMPARE(box->modality(), Qt::NonModal);
        QVERIFY(answers.isEmpty());
        QVERIFY(QTest::qWaitForWindowExposed(box));
        if (button == u"close"_s) {
            box->close();
        } else if (button == u"Escape"_s || button == u"Return"_s) {
            QTest::keyClick(box, button == u"Escape"_s ? Qt::Key_Escape : Qt::Key_Return);
        } else {
            QQuickItem* pressed = nullptr;
            for (QQuickItem* item : box->findChildren<QQuickItem*>())
                if (item->inherits("QQuickAbstractButton") && item->isVisible()
                    && item->property("text").toString() == button)
                    pressed = item;
            QVERIFY(pressed);
            QTest::mouseClick(box, Qt::LeftButton, {}, pressed->mapToScene(pressed->boundingRect().center()).toPoint());
        }
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.first(), granted);
        // An answer comes without an error; no answer comes with one, so the store records nothing.
        QCOMPARE(errors.first().isEmpty(), answered);
        QTest::qWait(50);
        QCOMPARE(answers.size(), 1);
    }
};

class tst_EdsCalendarStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        VeyraLog::setSystemLog(&recordingLog());
    }
    void init() { recordingLog().clear(); }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "log:" << recordingLog().text();
    }

    // An event within 24 h with a room, the current user and a guest: the event, the attendees and statuses.
    void readsAnUpcomingMeetingWithItsAttendeesAndStatuses()
    {
        EdsFixture eds;
        const QDateTime start = soon(120);
        const QString uid = eds.addLocalCalendar(u"Team Calendar"_s,
            { Event { u"weekly-sync@example.com"_s, u"Weekly sync"_s, start, start.addSecs(1800), false, {},
                u"mailto:boss@example.com"_s,
                { Attendee { u"mailto:room-4b@resources.example.com"_s, u"Room 4B"_s, u"ACCEPTED"_s, u"ROOM"_s },
                    Attendee { u"mailto:Me@Example.com"_s, u"Me Myself"_s, u"TENTATIVE"_s, u"INDIVIDUAL"_s },
                    Attendee { u"mailto:notes@notetaker.example"_s, u"Notetaker Bot"_s, u"NEEDS-ACTION"_s, {} } },
                {} } },
            u"me@example.com"_s);
        QVERIFY(!uid.isEmpty());
        AccessFile access;
        auto store = makeStore(access.path());
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);

        const QList<CalendarInfo> calendars = store->calendars();
        QVERIFY(std::any_of(calendars.begin(), calendars.end(),
            [&uid](const CalendarInfo& info) { return info.identifier == uid && info.title == u"Team Calendar"_s; }));

        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1);
        const CalendarEvent& event = events.first();
        QCOMPARE(event.eventIdentifier, std::optional(u"weekly-sync@example.com"_s));
        QCOMPARE(event.title, std::optional(u"Weekly sync"_s));
        QCOMPARE(event.calendarTitle, u"Team Calendar"_s);
        QVERIFY(!event.isAllDay);
        QCOMPARE(event.startDate, pointOf(start));
        QCOMPARE(event.endDate, pointOf(start.addSecs(1800)));
        QVERIFY(!event.occurrenceDate);
        QVERIFY(event.attendees);
        QCOMPARE(event.attendees->size(), 3);

        const CalendarParticipant& room = event.attendees->at(0);
        QCOMPARE(room.url, u"mailto:room-4b@resources.example.com"_s);
        QCOMPARE(room.name, std::optional(u"Room 4B"_s));
        QCOMPARE(room.participantStatus, ParticipantStatus::accepted);
        QVERIFY(!room.isCurrentUser);

        const CalendarParticipant& me = event.attendees->at(1);
        QCOMPARE(me.url, u"mailto:Me@Example.com"_s);
        QCOMPARE(me.participantStatus, ParticipantStatus::tentative);
        QVERIFY(me.isCurrentUser);

        const CalendarParticipant& bot = event.attendees->at(2);
        QCOMPARE(bot.name, std::optional(u"Notetaker Bot"_s));
        QCOMPARE(bot.participantStatus, ParticipantStatus::pending);
        QVERIFY(!bot.isCurrentUser);
    }

    void participationStatuses_data() { ParticipationStatuses::addRows(); }
    void participationStatuses()
    {
        QFETCH(QString, partstat);
        QFETCH(ParticipantStatus, status);
        EdsFixture eds;
        const QDateTime start = soon(30);
        const QString uid = eds.addLocalCalendar(u"Statuses"_s,
            { Event { {}, u"Status check"_s, start, start.addSecs(600), false, {}, {},
                { Attendee { u"mailto:guest@example.com"_s, {}, partstat, {} } }, {} } });
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1);
        QVERIFY(events.first().attendees);
        QCOMPARE(events.first().attendees->first().participantStatus, status);
        QVERIFY(!events.first().attendees->first().name);
    }

    void listsSourcesWithTheirTypes()
    {
        EdsFixture eds;
        QVERIFY(!eds.addLocalCalendar(u"Local One"_s, {}).isEmpty());
        QVERIFY(!eds.addAccount(u"Work Google %1"_s.arg(QCoreApplication::applicationPid()), u"google"_s).isEmpty());
        QVERIFY(!eds.addAccount(u"Shared DAV %1"_s.arg(QCoreApplication::applicationPid()), u"webdav"_s).isEmpty());
        QVERIFY(!eds.addRemoteCalendar(u"Office Exchange %1"_s.arg(QCoreApplication::applicationPid()), u"ews"_s)
                     .isEmpty());
        QVERIFY(!eds.addRemoteCalendar(u"Company 365 %1"_s.arg(QCoreApplication::applicationPid()), u"microsoft365"_s)
                     .isEmpty());
        QVERIFY(
            !eds.addRemoteCalendar(u"Nextcloud %1"_s.arg(QCoreApplication::applicationPid()), u"caldav"_s).isEmpty());
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarSource> sources = store->sources();
        auto typeOf = [&sources](const QString& title) -> std::optional<CalendarSourceType> {
            for (const CalendarSource& source : sources)
                if (source.title == title)
                    return source.sourceType;
            return std::nullopt;
        };
        const qint64 pid = QCoreApplication::applicationPid();
        QCOMPARE(typeOf(u"Work Google %1"_s.arg(pid)), std::optional(CalendarSourceType::calDAV));
        QCOMPARE(typeOf(u"Office Exchange %1"_s.arg(pid)), std::optional(CalendarSourceType::exchange));
        QCOMPARE(typeOf(u"Company 365 %1"_s.arg(pid)), std::optional(CalendarSourceType::exchange));
        QCOMPARE(typeOf(u"Nextcloud %1"_s.arg(pid)), std::optional(CalendarSourceType::calDAV));
        QCOMPARE(typeOf(u"Shared DAV %1"_s.arg(pid)), std::optional(CalendarSourceType::calDAV));
        // Stand-alone local calendars belong to the account that groups them on this computer.
        QVERIFY(std::any_of(sources.begin(), sources.end(),
            [](const CalendarSource& source) { return source.sourceType == CalendarSourceType::local; }));
        QVERIFY(std::none_of(sources.begin(), sources.end(),
            [](const CalendarSource& source) { return source.title == u"Local One"_s; }));
        // EDS's own calendar of the address book's birthdays and anniversaries is not an account of meetings.
        QVERIFY(std::none_of(sources.begin(), sources.end(),
            [](const CalendarSource& source) { return source.title == u"Contacts"_s; }));
    }

    void reportsAnAddedEventWithinOneSecond()
    {
        EdsFixture eds;
        const QString uid = eds.addLocalCalendar(u"Changing"_s, {});
        AccessFile access;
        auto store = makeStore(access.path());
        QVERIFY(nextDayOf(*store, uid).isEmpty());
        QSignalSpy changed(store.get(), &CalendarStore::storeChanged);
        QTest::qWait(200); // let the registry's own notices about the new calendar pass
        changed.clear();

        const QDateTime start = soon(45);
        QElapsedTimer elapsed;
        QVERIFY(eds.addEvent(uid,
            Event { u"added-later"_s, u"Added later"_s, start, start.addSecs(600), false, {}, {},
                { Attendee { u"mailto:late@example.com"_s, {}, {}, {} } }, {} }));
        elapsed.start();
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 1000);
        QVERIFY(elapsed.elapsed() <= 1000);
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().eventIdentifier, std::optional(u"added-later"_s));
    }

    // The store's own opening of calendars changes their connection state; that is no change of contents.
    void readingReportsNoChange()
    {
        EdsFixture eds;
        const QDateTime start = soon(20);
        const QString uid = eds.addLocalCalendar(
            u"Quiet"_s, { Event { u"quiet"_s, u"Quiet"_s, start, start.addSecs(600), false, {}, {}, {}, {} } });
        AccessFile access;
        auto store = makeStore(access.path());
        QSignalSpy changed(store.get(), &CalendarStore::storeChanged);
        QCOMPARE(nextDayOf(*store, uid).size(), 1);
        QTest::qWait(300);
        changed.clear();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(nextDayOf(*store, uid).size(), 1);
        QTest::qWait(500);
        QCOMPARE(changed.size(), 0);
    }

    void reportsACalendarAddedAndRemoved()
    {
        EdsFixture eds;
        AccessFile access;
        auto store = makeStore(access.path());
        QVERIFY(store->calendars().size() >= 0);
        QSignalSpy changed(store.get(), &CalendarStore::storeChanged);
        const QString uid = eds.addLocalCalendar(u"Arriving"_s, {});
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 2000);
        changed.clear();
        QVERIFY(eds.removeSource(uid));
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 2000);
        const QList<CalendarInfo> calendars = store->calendars();
        QVERIFY(std::none_of(
            calendars.begin(), calendars.end(), [&uid](const CalendarInfo& info) { return info.identifier == uid; }));
    }

    void expandsRecurringEventsIntoOccurrences()
    {
        EdsFixture eds;
        const QDateTime first = soon(60).addDays(-3);
        Event series { u"daily-standup"_s, u"Daily"_s, first, first.addSecs(900), false, u"FREQ=DAILY;COUNT=10"_s, {},
            { Attendee { u"mailto:team@example.com"_s, u"Team"_s, u"ACCEPTED"_s, {} } }, {} };
        const QString uid = eds.addLocalCalendar(u"Recurring"_s, { series });
        AccessFile access;
        auto store = makeStore(access.path());
        const TimePoint from = pointOf(first.addDays(2));
        const TimePoint to = pointOf(first.addDays(5).addSecs(-1));
        const QList<CalendarEvent> events = eventsOf(*store, uid, from, to);
        // The occurrences of days 2, 3 and 4 after the first.
        QCOMPARE(events.size(), 3);
        for (int day = 0; day < 3; ++day) {
            const CalendarEvent& occurrence = events.at(day);
            QCOMPARE(occurrence.eventIdentifier, std::optional(u"daily-standup"_s));
            QCOMPARE(occurrence.startDate, pointOf(first.addDays(2 + day)));
            QCOMPARE(occurrence.endDate, pointOf(first.addDays(2 + day).addSecs(900)));
            QCOMPARE(occurrence.occurrenceDate, std::optional(pointOf(first.addDays(2 + day))));
            QVERIFY(occurrence.attendees);
            QCOMPARE(occurrence.attendees->first().name, std::optional(u"Team"_s));
        }
    }

    void aFloodingRuleIsCutShort_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("budget");
        QTest::newRow("1400 occurrences, one a minute, are cut to the first 1000")
            << soon(30) << u"FREQ=MINUTELY;COUNT=1400"_s << 10000;
        // Neither EDS nor the reader may walk the 126 years before the window one second at a time.
        QTest::newRow("an endless rule, one a second since 1900, is expanded from the window within its allowance")
            << QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC) << u"FREQ=SECONDLY"_s << 1500;
    }
    void aFloodingRuleIsCutShort()
    {
        QFETCH(QDateTime, first);
        QFETCH(QString, rule);
        QFETCH(int, budget);
        EdsFixture eds;
        const QString uid = eds.addLocalCalendar(u"Flood"_s,
            { Event { u"every-second"_s, u"Flood"_s, first, first.addSecs(1), false, rule, {},
                { Attendee { u"mailto:f@example.com"_s, {}, {}, {} } }, {} } });
        AccessFile access;
        auto store = makeStore(access.path(), {}, budget);
        QElapsedTimer elapsed;
        elapsed.start();
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QVERIFY2(elapsed.elapsed() < budget + 1000, qPrintable(u"the read took %1 ms"_s.arg(elapsed.elapsed())));
        QCOMPARE(events.size(), 1000);
        QVERIFY(recordingLog().contains(u"more than 1000 occurrences"_s));
        const TimePoint now = TimePoint::fromDateTime(QDateTime::currentDateTimeUtc());
        // The first occurrences of the window, not the first of the rule.
        QVERIFY(!(events.first().endDate < now.addingSeconds(-60)));
        QVERIFY(events.first().startDate < std::max(pointOf(first), now).addingSeconds(60));
    }

    // Expanded from the window, a series from long ago keeps the rhythm it has had since its start.
    void aSeriesFromLongAgoKeepsItsRhythm_data() { RecurrenceRhythms::addRows(); }
    void aSeriesFromLongAgoKeepsItsRhythm()
    {
        QFETCH(QDateTime, first);
        QFETCH(QString, rule);
        QFETCH(int, periodSeconds);
        QFETCH(QList<int>, offsetSeconds);
        QFETCH(int, windowDays);
        EdsFixture eds;
        const int duration = 600;
        const QString uid = eds.addLocalCalendar(u"Old series"_s,
            { Event { u"old-series"_s, u"Old"_s, first, first.addSecs(duration), false, rule, {},
                { Attendee { u"mailto:o@example.com"_s, {}, {}, {} } }, {} } });
        const qint64 from = soon(0).toSecsSinceEpoch();
        const qint64 to = from + qint64(windowDays) * 86400;
        const QList<qint64> expected
            = RecurrenceRhythms::expectedStarts(first, periodSeconds, offsetSeconds, duration, from, to);
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events
            = eventsOf(*store, uid, TimePoint::fromUnixSeconds(double(from)), TimePoint::fromUnixSeconds(double(to)));
        QList<qint64> starts;
        for (const CalendarEvent& event : events)
            starts.append(qint64(event.startDate.unixSeconds()));
        QVERIFY(!expected.isEmpty());
        QCOMPARE(starts, expected);
    }

    // 2,000 attendees and an occurrence a minute: one list for the whole series, not one per occurrence.
    void occurrencesOfASeriesShareOneAttendeeList()
    {
        EdsFixture eds;
        const QDateTime first = soon(-5);
        Event series { u"minutely"_s, u"Minutely"_s, first, first.addSecs(30), false, u"FREQ=MINUTELY"_s, {}, {}, {} };
        for (int i = 0; i < 2000; ++i)
            series.attendees.append(
                Attendee { u"mailto:guest%1@example.com"_s.arg(i), u"Guest %1"_s.arg(i), u"ACCEPTED"_s, {} });
        const QString uid = eds.addLocalCalendar(u"Crowded"_s, { series });
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1000);
        const CalendarParticipant* shared = events.first().attendees->constData();
        for (const CalendarEvent& event : events) {
            QCOMPARE(event.attendees->size(), 2000);
            QCOMPARE(event.attendees->constData(), shared);
        }
    }

    void aMovedOrCancelledOccurrenceReplacesItsSlot()
    {
        EdsFixture eds;
        const QDateTime first = soon(60);
        const QDateTime movedFrom = first.addDays(1);
        const QDateTime movedTo = movedFrom.addSecs(2 * 3600);
        const QString stamp = first.addDays(2).toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
        Event series { u"weekly-series"_s, u"Series"_s, first, first.addSecs(1800), false, u"FREQ=DAILY;COUNT=4"_s, {},
            { Attendee { u"mailto:x@example.com"_s, {}, {}, {} } }, { u"EXDATE:"_s + stamp } };
        Event moved { u"weekly-series"_s, u"Series (moved)"_s, movedTo, movedTo.addSecs(1800), false, {}, {},
            { Attendee { u"mailto:y@example.com"_s, {}, {}, {} } },
            { u"RECURRENCE-ID:"_s + movedFrom.toString(u"yyyyMMdd'T'HHmmss'Z'"_s) } };
        const QString uid = eds.addLocalCalendar(u"Exceptions"_s, { series, moved });
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events
            = eventsOf(*store, uid, pointOf(first.addSecs(-60)), pointOf(first.addDays(4).addSecs(-60)));
        QStringList seen;
        for (const CalendarEvent& event : events)
            seen << event.title.value_or(u"?"_s) + u"@"_s + event.startDate.toDateTime().toString(Qt::ISODate);
        const QStringList expected { u"Series@"_s + first.toString(Qt::ISODate),
            u"Series (moved)@"_s + movedTo.toString(Qt::ISODate),
            u"Series@"_s + first.addDays(3).toString(Qt::ISODate) };
        QCOMPARE(seen, expected);
        QCOMPARE(events.at(1).occurrenceDate, std::optional(pointOf(movedFrom)));
        QCOMPARE(events.at(1).attendees->first().url, u"mailto:y@example.com"_s);
    }

    void readsAllDayEventsInLocalTime()
    {
        EdsFixture eds;
        const QDate today = QDate::currentDate();
        Event holiday { u"offsite"_s, u"Offsite"_s, QDateTime(today, QTime(12, 0), Qt::UTC),
            QDateTime(today.addDays(1), QTime(12, 0), Qt::UTC), true, {}, {},
            { Attendee { u"mailto:all@example.com"_s, {}, {}, {} } }, {} };
        const QString uid = eds.addLocalCalendar(u"All day"_s, { holiday });
        AccessFile access;
        auto store = makeStore(access.path());
        const QDateTime midnight(today, QTime(0, 0));
        const QList<CalendarEvent> events
            = eventsOf(*store, uid, pointOf(midnight.addSecs(3600)), pointOf(midnight.addSecs(2 * 3600)));
        QCOMPARE(events.size(), 1);
        QVERIFY(events.first().isAllDay);
        QCOMPARE(events.first().startDate, pointOf(midnight));
        QCOMPARE(events.first().endDate, pointOf(midnight.addDays(1)));
    }

    void onlyEventsOverlappingTheWindowAreRead()
    {
        EdsFixture eds;
        const QDateTime now = soon(0);
        const QString uid = eds.addLocalCalendar(u"Window"_s,
            { Event { u"past"_s, u"Past"_s, now.addSecs(-7200), now.addSecs(-3600), false, {}, {}, {}, {} },
                Event { u"running"_s, u"Running"_s, now.addSecs(-600), now.addSecs(600), false, {}, {}, {}, {} },
                Event { u"tomorrow-late"_s, u"Too late"_s, now.addDays(1).addSecs(3600), now.addDays(1).addSecs(7200),
                    false, {}, {}, {}, {} },
                Event { u"no-end"_s, u"No end"_s, now.addSecs(1200), {}, false, {}, {}, {}, {} } });
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events = eventsOf(*store, uid, pointOf(now), pointOf(now.addDays(1)));
        QStringList ids;
        for (const CalendarEvent& event : events)
            ids << event.eventIdentifier.value_or(QString());
        QCOMPARE(ids, (QStringList { u"running"_s, u"no-end"_s }));
        QVERIFY(!events.first().attendees); // no attendee list at all
        QCOMPARE(events.at(1).endDate, events.at(1).startDate);
    }

    void readsTimesInTheirOwnZones_data()
    {
        QTest::addColumn<QString>("dtstart");
        QTest::addColumn<QString>("rrule");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime berlinTen(QDate(2026, 12, 21), QTime(9, 0), Qt::UTC); // 10:00 CET
        QTest::newRow("a zone by its name")
            << u"DTSTART;TZID=Europe/Berlin:20261221T100000"_s << QString() << berlinTen;
        QTest::newRow("a zone by the libical path name")
            << u"DTSTART;TZID=/freeassociation.sourceforge.net/Europe/Berlin:20261221T100000"_s << QString()
            << berlinTen;
        QTest::newRow("a weekly series in a zone")
            << u"DTSTART;TZID=Europe/Berlin:20261214T100000"_s << u"RRULE:FREQ=WEEKLY;COUNT=5"_s << berlinTen;
        QTest::newRow("a zone nobody knows reads as local time")
            << u"DTSTART;TZID=Mars/Olympus_Mons:20261221T100000"_s << QString()
            << QDateTime(QDate(2026, 12, 21), QTime(10, 0)).toUTC();
    }
    void readsTimesInTheirOwnZones()
    {
        QFETCH(QString, dtstart);
        QFETCH(QString, rrule);
        QFETCH(QDateTime, expected);
        EdsFixture eds;
        Event event { u"zoned"_s, u"Zoned"_s, {}, {}, false, {}, {},
            { Attendee { u"mailto:z@example.com"_s, {}, {}, {} } }, { dtstart, u"DURATION:PT30M"_s } };
        if (!rrule.isEmpty())
            event.extraLines << rrule;
        // The fixture writes DTSTART itself only when it has a start.
        const QString uid = eds.addLocalCalendar(u"Zones"_s, { event });
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events
            = eventsOf(*store, uid, pointOf(expected.addSecs(-3600)), pointOf(expected.addSecs(3600)));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().startDate.toDateTime(), expected);
        QCOMPARE(events.first().endDate.toDateTime(), expected.addSecs(1800));
        QCOMPARE(bool(events.first().occurrenceDate), !rrule.isEmpty());
    }

    void readsThousandsOfAttendees()
    {
        EdsFixture eds;
        const QDateTime start = soon(75);
        Event townHall { u"town-hall"_s, u"Town hall"_s, start, start.addSecs(3600), false, {},
            u"mailto:ceo@example.com"_s, {}, {} };
        for (int i = 0; i < 5000; ++i)
            townHall.attendees.append(
                Attendee { u"mailto:person%1@example.com"_s.arg(i), u"Person %1"_s.arg(i), u"ACCEPTED"_s, {} });
        const QString uid = eds.addLocalCalendar(u"Big"_s, { townHall });
        AccessFile access;
        auto store = makeStore(access.path());
        QElapsedTimer elapsed;
        elapsed.start();
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().attendees->size(), 5000);
        QCOMPARE(events.first().attendees->at(4999).url, u"mailto:person4999@example.com"_s);
        QCOMPARE(events.first().attendees->at(4999).name, std::optional(u"Person 4999"_s));
        qInfo() << "5000 attendees read in" << elapsed.elapsed() << "ms (including opening the calendar)";
    }

    void anEventWithMoreThan10000AttendeesIsCutShort()
    {
        EdsFixture eds;
        const QDateTime start = soon(75);
        Event broadcast { u"broadcast"_s, u"Broadcast"_s, start, start.addSecs(3600), false, {}, {}, {}, {} };
        for (int i = 0; i < 10'001; ++i)
            broadcast.attendees.append(Attendee { u"mailto:viewer%1@example.com"_s.arg(i), {}, {}, {} });
        const QString uid = eds.addLocalCalendar(u"Broadcasts"_s, { broadcast });
        AccessFile access;
        auto store = makeStore(access.path());
        for (int read = 0; read < 2; ++read) {
            const QList<CalendarEvent> events = nextDayOf(*store, uid);
            QCOMPARE(events.size(), 1);
            QCOMPARE(events.first().attendees->size(), 10'000);
            QCOMPARE(events.first().attendees->last().url, u"mailto:viewer9999@example.com"_s);
        }
        // Said once, not at every read.
        QCOMPARE(recordingLog().text().count(u"more than 10000 attendees"_s), 1);
    }

    // Attendee values are the store's raw text: the callers parse addresses themselves.
    void passesMalformedAddressesThroughUnchanged_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isCurrentUser");
        QTest::newRow("mailto without an address") << u"mailto:"_s << false;
        QTest::newRow("mailto without an at sign") << u"mailto:not-an-address"_s << false;
        QTest::newRow("capital MAILTO with blanks around the address") << u"MAILTO: Owner@Example.COM "_s << true;
        QTest::newRow("a bare address without mailto") << u"owner@example.com"_s << true;
        QTest::newRow("mailto twice") << u"mailto:mailto:owner@example.com"_s << false;
        QTest::newRow("another scheme") << u"urn:uuid:1234"_s << false;
        QTest::newRow("percent signs and quotes are only text") << u"mailto:%s%n\"'@example.com"_s << false;
    }
    void passesMalformedAddressesThroughUnchanged()
    {
        QFETCH(QString, value);
        QFETCH(bool, isCurrentUser);
        EdsFixture eds;
        const QDateTime start = soon(50);
        Event event { u"odd-addresses"_s, u"Odd"_s, start, start.addSecs(600), false, {}, {},
            { Attendee { value, u"Someone"_s, {}, {} } }, {} };
        const QString uid = eds.addLocalCalendar(u"Odd"_s, { event }, u"owner@example.com"_s);
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1);
        QVERIFY(events.first().attendees);
        QCOMPARE(events.first().attendees->first().url, value.trimmed());
        QCOMPARE(events.first().attendees->first().isCurrentUser, isCurrentUser);
    }

    void readsEventsWithoutOrganizerTitleOrIdentity()
    {
        EdsFixture eds;
        const QDateTime start = soon(40);
        const QString uid = eds.addLocalCalendar(u"Sparse"_s,
            { Event { u"sparse"_s, {}, start, start.addSecs(600), false, {}, {},
                { Attendee { u"mailto:me@example.com"_s, {}, {}, {} } }, {} } });
        AccessFile access;
        auto store = makeStore(access.path());
        const QList<CalendarEvent> events = nextDayOf(*store, uid);
        QCOMPARE(events.size(), 1);
        QVERIFY(!events.first().title);
        // The calendar has no identity of its own, so no attendee is the current user.
        QVERIFY(!events.first().attendees->first().isCurrentUser);
    }

    void authorizationFollowsTheRecord_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<CalendarAuthorizationStatus>("status");
        QTest::addColumn<bool>("logged");
        QTest::newRow("no record is not determined")
            << QByteArray() << CalendarAuthorizationStatus::notDetermined << false;
        QTest::newRow("a granted record is full access")
            << QByteArray(R"({"status":"fullAccess"})") << CalendarAuthorizationStatus::fullAccess << false;
        QTest::newRow("a refused record is denied")
            << QByteArray(R"({"status":"denied"})") << CalendarAuthorizationStatus::denied << false;
        QTest::newRow("a damaged record is not determined and logged")
            << QByteArray("{\"status\":\"fullAcc") << CalendarAuthorizationStatus::notDetermined << true;
        QTest::newRow("an unknown answer is not determined and logged")
            << QByteArray(R"({"status":"writeOnly"})") << CalendarAuthorizationStatus::notDetermined << true;
        QTest::newRow("a record of the wrong type is not determined")
            << QByteArray(R"(["fullAccess"])") << CalendarAuthorizationStatus::notDetermined << true;
    }
    void authorizationFollowsTheRecord()
    {
        QFETCH(QByteArray, content);
        QFETCH(CalendarAuthorizationStatus, status);
        QFETCH(bool, logged);
        AccessFile access(std::nullopt);
        if (!content.isEmpty()) {
            QDir().mkpath(QFileInfo(access.path()).absolutePath());
            QFile file(access.path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        auto store = makeStore(access.path());
        QCOMPARE(store->authorizationStatus(), status);
        QCOMPARE(recordingLog().contains(u"calendar access record"_s), logged);
        if (status != CalendarAuthorizationStatus::fullAccess) {
            QVERIFY(store->calendars().isEmpty());
            QVERIFY(store->sources().isEmpty());
        }
    }

    void aRecordThatIsNoRegularFileIsRefusedWithoutWaiting()
    {
        AccessFile access(std::nullopt);
        QDir().mkpath(QFileInfo(access.path()).absolutePath());
        QCOMPARE(::mkfifo(QFile::encodeName(access.path()).constData(), 0600), 0);
        QElapsedTimer elapsed;
        elapsed.start();
        auto store = makeStore(access.path());
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
        QVERIFY2(elapsed.elapsed() < 2000, "a FIFO in place of the record must not hold up the start");
        QVERIFY2(recordingLog().contains(u"it is a FIFO"_s), qPrintable(recordingLog().text()));
    }

    void theRequestAsksOnceAndAnswersLaterOnTheMainThread_data()
    {
        QTest::addColumn<bool>("userAllows");
        QTest::addColumn<bool>("answersAtOnce");
        QTest::newRow("allowed after a while") << true << false;
        QTest::newRow("refused after a while") << false << false;
        QTest::newRow("allowed by a prompter that answers at once") << true << true;
    }
    void theRequestAsksOnceAndAnswersLaterOnTheMainThread()
    {
        QFETCH(bool, userAllows);
        QFETCH(bool, answersAtOnce);
        AccessFile access(std::nullopt);
        int prompts = 0;
        auto store = makeStore(access.path(), [&](CalendarAccessAnswer answer) {
            ++prompts;
            if (answersAtOnce)
                answer(userAllows, {});
            else
                QTimer::singleShot(50, [answer, userAllows] { answer(userAllows, {}); });
        });
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
        QList<bool> answers;
        QList<QThread*> threads;
        for (int i = 0; i < 2; ++i)
            store->requestFullAccessToEvents([&](bool granted, const QString& error) {
                QVERIFY(error.isEmpty());
                answers.append(granted);
                threads.append(QThread::currentThread());
            });
        QVERIFY(answers.isEmpty());
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(prompts, 1);
        QCOMPARE(answers, (QList<bool> { userAllows, userAllows }));
        QCOMPARE(threads.first(), QCoreApplication::instance()->thread());
        const auto expected
            = userAllows ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied;
        QCOMPARE(store->authorizationStatus(), expected);
        // The answer is kept: a new store (a new launch) reads it and does not ask again.
        auto relaunched = makeStore(access.path(), [&](CalendarAccessAnswer) { ++prompts; });
        QCOMPARE(relaunched->authorizationStatus(), expected);
        bool answered = false;
        relaunched->requestFullAccessToEvents([&](bool granted, const QString&) {
            answered = true;
            QCOMPARE(granted, userAllows);
        });
        QTRY_VERIFY(answered);
        QCOMPARE(prompts, 1);
    }

    void aQuestionClosedUnansweredAndATakenBackDenialAskAgain()
    {
        AccessFile access(std::nullopt);
        QList<CalendarAccessAnswer> prompts;
        auto store = makeStore(access.path(), [&](CalendarAccessAnswer answer) { prompts.append(answer); });
        QList<bool> answers;
        const auto request
            = [&] { store->requestFullAccessToEvents([&](bool granted, const QString&) { answers.append(granted); }); };

        request();
        QTRY_COMPARE(prompts.size(), 1);
        prompts.last()(false, u"The question was closed without an answer"_s);
        QTRY_COMPARE(answers, QList<bool> { false });
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::notDetermined);

        request();
        QTRY_COMPARE(prompts.size(), 2);
        prompts.last()(false, {});
        QTRY_COMPARE(answers.size(), 2);
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::denied);
        request();
        QTRY_COMPARE(answers.size(), 3);
        QCOMPARE(prompts.size(), 2);

        store->forgetDenial();
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
        request();
        QTRY_COMPARE(prompts.size(), 3);
        prompts.last()(true, {});
        QTRY_COMPARE(answers.size(), 4);
        QCOMPARE(answers.last(), true);
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
        // A granted access is not taken back.
        store->forgetDenial();
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
    }

    void aPrompterAnsweringTwiceFromAnotherThreadCountsOnce()
    {
        AccessFile access(std::nullopt);
        std::unique_ptr<QThread> thread;
        auto store = makeStore(access.path(), [&](CalendarAccessAnswer answer) {
            thread.reset(QThread::create([answer] {
                answer(true, {});
                answer(false, {});
            }));
            thread->start();
        });
        QList<bool> answers;
        bool onMainThread = false;
        store->requestFullAccessToEvents([&](bool granted, const QString&) {
            answers.append(granted);
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        QTRY_COMPARE(answers.size(), 1);
        thread->wait();
        QTest::qWait(50);
        QCOMPARE(answers, QList<bool> { true });
        QVERIFY(onMainThread);
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
    }

    void aPrompterThatCannotAskLeavesTheQuestionOpen()
    {
        AccessFile access(std::nullopt);
        auto store = makeStore(access.path(), [](CalendarAccessAnswer answer) { answer(false, u"no display"_s); });
        QString error;
        bool called = false;
        store->requestFullAccessToEvents([&](bool granted, const QString& e) {
            called = true;
            QVERIFY(!granted);
            error = e;
        });
        QTRY_VERIFY(called);
        QCOMPARE(error, u"no display"_s);
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::notDetermined);
        QVERIFY(recordingLog().contains(u"no display"_s));
    }

    void anUnwritableRecordKeepsTheAnswerForThisSession()
    {
        QTemporaryDir folder;
        QFile blocker(folder.filePath(u"Veyra"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the record's folder should be
        blocker.close();
        auto store = makeStore(
            folder.filePath(u"Veyra/calendar-access.json"_s), [](CalendarAccessAnswer answer) { answer(true, {}); });
        bool granted = false;
        store->requestFullAccessToEvents([&](bool g, const QString&) { granted = g; });
        QTRY_VERIFY(granted);
        QCOMPARE(store->authorizationStatus(), CalendarAuthorizationStatus::fullAccess);
        QVERIFY(recordingLog().contains(u"calendar access record"_s));
    }

    void aStoreDestroyedBeforeTheAnswerIsNotCalled()
    {
        AccessFile access(std::nullopt);
        CalendarAccessAnswer pending;
        auto store = makeStore(access.path(), [&](CalendarAccessAnswer answer) { pending = answer; });
        bool called = false;
        store->requestFullAccessToEvents([&](bool, const QString&) { called = true; });
        store.reset();
        pending(true, {});
        QTest::qWait(50);
        QVERIFY(!called);
    }

    void theDialogAnswersWithTheButtonPressed()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        const QString failure = runScenario(environment, u"theDialogAnswersWithTheButtonPressed"_s);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void withoutAGuiApplicationTheDialogCannotAsk()
    {
        QQmlEngine engine;
        QString error;
        bool granted = true;
        CalendarAccessDialog::prompter(engine)([&](bool allowed, const QString& e) {
            granted = allowed;
            error = e;
        });
        QVERIFY(!granted);
        QVERIFY(!error.isEmpty());
    }

    void withoutEdsTheStoreIsRestrictedAndSaysWhy_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("installed but not on this bus")
            << QString() << QString() << u"installed but cannot be reached on the session bus"_s;
        QTest::newRow("not installed at all") << u"XDG_DATA_DIRS"_s << u"/nonexistent"_s << u"is not installed"_s;
        QTest::newRow("no session bus") << u"DBUS_SESSION_BUS_ADDRESS"_s << u"unix:path=/nonexistent/bus"_s
                                        << u"There is no session bus"_s;
    }
    void withoutEdsTheStoreIsRestrictedAndSaysWhy()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, reason);
        PrivateSession session(false);
        QVERIFY(session.isReady());
        if (!variable.isEmpty())
            session.setVariable(variable, value);
        session.setVariable(u"VEYRA_EXPECTED_REASON"_s, reason);
        const QString failure = session.run(u"withoutEdsTheStoreIsRestricted"_s);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void losingTheSessionBusLeavesTheProcessRunning()
    {
        PrivateSession session(true);
        QVERIFY(session.isReady());
        session.setVariable(u"VEYRA_BUS_PID"_s, QString::number(session.busProcessId()));
        const QString failure = session.run(u"losingTheSessionBusLeavesTheProcessRunning"_s);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void aStoppedFactoryCostsTheBudgetOnceAndADeadOneRecovers()
    {
        PrivateSession session(true);
        QVERIFY(session.isReady());
        const QString failure = session.run(u"aStoppedFactoryCostsTheBudgetOnceAndADeadOneRecovers"_s);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void aCalendarThatCannotBeReadKeepsItsFindings()
    {
        PrivateSession session(true);
        QVERIFY(session.isReady());
        const QString failure = session.run(u"aCalendarThatCannotBeReadKeepsItsFindings"_s);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void aFactoryKilledBetweenReadsGivesANeutralResult()
    {
        PrivateSession session(true);
        QVERIFY(session.isReady());
        const QString failure = session.run(u"aFactoryKilledBetweenReadsGivesANeutralResult"_s);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void aFactoryKilledDuringAReadGivesANeutralResult()
    {
        PrivateSession session(true);
        QVERIFY(session.isReady());
        const QString failure
            = session.run(u"aFactoryKilledDuringAReadGivesANeutralResult"_s, 60000 * sanitizerSlowdown());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

int main(int argc, char** argv)
{
    const QByteArray scenario = qgetenv("VEYRA_EDS_SCENARIO");
    if (scenario == "theDialogAnswersWithTheButtonPressed") {
        QGuiApplication app(argc, argv);
        DialogScenarios scenarios;
        return QTest::qExec(&scenarios, { QString::fromUtf8(argv[0]), QString::fromUtf8(scenario) });
    }
    QCoreApplication app(argc, argv);
    if (!scenario.isEmpty()) {
        ChildScenarios scenarios;
        return QTest::qExec(&scenarios, { QString::fromUtf8(argv[0]), QString::fromUtf8(scenario) });
    }
    tst_EdsCalendarStore tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "tst_EdsCalendarStore.moc"
