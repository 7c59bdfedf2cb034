// Reading the next 24 hours of events with their attendees from a 500-event EDS calendar, as one calendar scan
// does. Run inside the test rig: scripts/rig build/release/bench/bench_calendar_store
//
// Target: no pause of the main thread of 16 ms or more while a monitor scan is under way; the last line says
// whether it was met.
#include "fakes/FakeUserDefaults.h"
#include "integration/support/EdsFixture.h"
#include "linux/calendar/CalendarAccess.h"
#include "linux/calendar/EdsCalendarStore.h"
#include "monitors/calendar/CalendarMonitor.h"
#include "platform/Clock.h"
#include "support/Targets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {
struct Seeded {
    EdsFixture eds;
    QTemporaryDir folder;
    QString accessPath;
    QString calendarUid;
    int eventsInWindow = 0;
};

Seeded* g_seeded = nullptr;
Targets g_targets;
constexpr qint64 pauseTargetMs = 16;

Seeded& seeded()
{
    return *g_seeded;
}

// 500 events over ten days, every tenth one a weekly series, each with eight attendees.
void seed()
{
    {
        auto* seed = g_seeded = new Seeded;
        seed->accessPath = seed->folder.filePath(u"calendar-access.json"_s);
        CalendarAccess(seed->accessPath).setAnswer(CalendarAccess::Answer::fullAccess);
        const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-2);
        QList<EdsFixture::Event> events;
        for (int i = 0; i < 500; ++i) {
            EdsFixture::Event event;
            event.uid = u"bench-%1"_s.arg(i);
            event.summary = u"Meeting %1"_s.arg(i);
            event.start = base.addSecs(qint64(i) * 10 * 24 * 3600 / 500);
            event.end = event.start.addSecs(1800);
            event.organizer = u"mailto:organizer%1@example.com"_s.arg(i % 7);
            if (i % 10 == 0)
                event.rrule = u"FREQ=WEEKLY;COUNT=20"_s;
            for (int a = 0; a < 8; ++a)
                event.attendees.append({ u"mailto:person%1@example.com"_s.arg((i + a) % 300), u"Person %1"_s.arg(a),
                    a % 3 == 0 ? u"ACCEPTED"_s : u"NEEDS-ACTION"_s, a == 7 ? u"ROOM"_s : QString() });
            events.append(event);
        }
        seed->calendarUid = seed->eds.addLocalCalendar(u"Bench"_s, events, u"person1@example.com"_s);
    }
}

QList<CalendarInfo> benchCalendar(EdsCalendarStore& store)
{
    QList<CalendarInfo> chosen;
    for (const CalendarInfo& info : store.calendars())
        if (info.identifier == seeded().calendarUid)
            chosen.append(info);
    return chosen;
}

// A scan of a running store: the calendar is open and its view is live.
void BM_next24HoursWarm(benchmark::State& state)
{
    EdsCalendarStore store({ seeded().accessPath, {}, 10000 });
    const QList<CalendarInfo> calendars = benchCalendar(store);
    const TimePoint now = TimePoint::fromDateTime(QDateTime::currentDateTimeUtc());
    qsizetype events = 0;
    qsizetype attendees = 0;
    EdsFixture::readEvents(store, now, now.addingSeconds(24 * 3600), calendars);
    for (auto _ : state) {
        const QList<CalendarEvent> read
            = EdsFixture::readEvents(store, now, now.addingSeconds(24 * 3600), calendars).events;
        events = read.size();
        attendees = 0;
        for (const CalendarEvent& event : read)
            attendees += event.attendees ? event.attendees->size() : 0;
        benchmark::DoNotOptimize(read);
    }
    state.counters["events"] = double(events);
    state.counters["attendees"] = double(attendees);
    if (events == 0)
        state.SkipWithError("no events were read");
}
BENCHMARK(BM_next24HoursWarm)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first scan after launch: a new store lists the calendars, opens the calendar and reads.
void BM_next24HoursFromANewStore(benchmark::State& state)
{
    const TimePoint now = TimePoint::fromDateTime(QDateTime::currentDateTimeUtc());
    qsizetype events = 0;
    for (auto _ : state) {
        EdsCalendarStore store({ seeded().accessPath, {}, 10000 });
        events = EdsFixture::readEvents(store, now, now.addingSeconds(24 * 3600), benchCalendar(store)).events.size();
    }
    state.counters["events"] = double(events);
    if (events == 0)
        state.SkipWithError("no events were read");
}
BENCHMARK(BM_next24HoursFromANewStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double threadCpuMs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// A calendar scan of the monitor over EDS: 500 events of the next 24 hours with ten attendees each (a bot in
// every tenth), and a calendar shared by someone else holding one hostile invitation (argument 0: an event
// since 1900 repeating every second; 1: an event with 400,000 attendees). The time is the main thread's CPU
// time per scan; the counters say how long scan() itself ran and the longest pause of a 1 ms timer on the
// main thread while the scan was under way.
void BM_monitorScanWithAHostileCalendar(benchmark::State& state)
{
    EdsFixture eds;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<EdsFixture::Event> work;
    for (int i = 0; i < 500; ++i) {
        EdsFixture::Event event;
        event.uid = u"scan-%1"_s.arg(i);
        event.summary = u"Meeting %1"_s.arg(i);
        event.start = now.addSecs(60 + i * 170);
        event.end = event.start.addSecs(1800);
        for (int a = 0; a < 10; ++a)
            event.attendees.append(
                { u"mailto:person.%1.%2@example.com"_s.arg(i).arg(a), u"Person %1"_s.arg(a), u"ACCEPTED"_s, {} });
        if (i % 10 == 0)
            event.attendees.last().address = u"mailto:fred@fireflies.ai"_s;
        work.append(event);
    }
    EdsFixture::Event hostile;
    hostile.uid = u"hostile"_s;
    hostile.summary = u"Hostile"_s;
    if (state.range(0) == 0) {
        hostile.start = QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC);
        hostile.end = hostile.start.addSecs(1);
        hostile.rrule = u"FREQ=SECONDLY"_s;
        hostile.attendees.append({ u"mailto:x@hostile.example"_s, {}, {}, {} });
    } else {
        hostile.start = now.addSecs(1800);
        hostile.end = hostile.start.addSecs(3600);
        for (int i = 0; i < 400'000; ++i)
            hostile.attendees.append({ u"mailto:guest%1@hostile.example"_s.arg(i), {}, {}, {} });
    }
    const QString workUid = eds.addLocalCalendar(u"Bench work"_s, work);
    const QString hostileUid = eds.addLocalCalendar(u"Bench shared"_s, { hostile });
    EdsCalendarStore store({ seeded().accessPath, {}, 3000 });
    QList<CalendarInfo> calendars;
    bool answered = QTest::qWaitFor(
        [&] {
            calendars.clear();
            for (const CalendarInfo& info : store.calendars())
                if (info.identifier == workUid || info.identifier == hostileUid)
                    calendars.append(info);
            return calendars.size() == 2;
        },
        20000);
    FakeUserDefaults defaults;
    CalendarMonitor monitor(store, defaults, Clock::system());
    int published = 0;
    QObject::connect(&monitor, &CalendarMonitor::calendarDetectionsChanged, [&published] { ++published; });
    // The launch's first scan opens the calendars.
    monitor.scan();
    answered = answered && QTest::qWaitFor([&] { return published > 0; }, 20000);

    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    double scanCallMs = 0;
    for (auto _ : state) {
        const double cpu = threadCpuMs();
        QElapsedTimer call;
        call.start();
        sinceTick.start();
        ticker.start(1);
        const int before = published;
        monitor.scan();
        scanCallMs = std::max(scanCallMs, double(call.nsecsElapsed()) / 1e6);
        answered = answered && QTest::qWaitFor([&] { return published != before; }, 20000);
        ticker.stop();
        longestPause = std::max(longestPause, sinceTick.elapsed());
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
    }
    qsizetype bots = 0;
    for (const CalendarBotDetection& detection : monitor.calendarDetections())
        bots += detection.calendarName == u"Bench work"_s;
    state.counters["findings"] = double(bots);
    state.counters["longestScanCallMs"] = scanCallMs;
    state.counters["longestMainThreadPauseMs"] = double(longestPause);
    g_targets.check(longestPause < pauseTargetMs,
        u"longest main-thread pause during a scan with hostile/%1"_s.arg(state.range(0)),
        u"%1 ms, target < %2"_s.arg(longestPause).arg(pauseTargetMs));
    if (!answered)
        state.SkipWithError("a scan was not answered");
    else if (bots != 50)
        state.SkipWithError("the bots of the work calendar were not all found");
}
BENCHMARK(BM_monitorScanWithAHostileCalendar)
    ->ArgName("hostile")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!EdsFixture::onRig()) {
        fprintf(stderr, "bench_calendar_store: run it inside scripts/rig\n");
        return 1;
    }
    seed();
    const bool ready = !seeded().calendarUid.isEmpty();
    if (ready) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    delete g_seeded;
    g_targets.printLastLine(ready);
    return ready && g_targets.allMet() ? 0 : 1;
}
