// Reading the next 24 hours of events with their attendees from a 500-event EDS calendar, as one calendar scan
// does. Run inside the test rig: scripts/rig build/release/bench/bench_calendar_store
#include "integration/support/EdsFixture.h"
#include "platform/linux/CalendarAccess.h"
#include "platform/linux/EdsCalendarStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
    return ready ? 0 : 1;
}
