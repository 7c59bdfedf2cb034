#include "fakes/FakeCalendarStore.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeUserDefaults.h"
#include "monitors/calendar/CalendarMonitor.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {
// 500 events of the next 24 hours with 10 attendees each; every `botEvery`-th event has a bot among
// them (an exact address, a generic prefix or a display name, in turn).
void fill(FakeCalendarStore& store, const FakeClock& clock, int botEvery)
{
    for (int e = 0; e < 500; ++e) {
        CalendarEvent event;
        event.eventIdentifier = u"event-%1@example.com"_s.arg(e);
        event.title = u"Meeting %1"_s.arg(e);
        event.startDate = clock.now().addingSeconds(60.0 + e * 170.0);
        event.endDate = event.startDate.addingSeconds(1800);
        QList<CalendarParticipant> attendees;
        for (int a = 0; a < 10; ++a) {
            CalendarParticipant participant;
            participant.url = u"mailto:person.%1.%2@example.com"_s.arg(e).arg(a);
            participant.name = u"Person %1 %2"_s.arg(e).arg(a);
            participant.participantStatus = ParticipantStatus::accepted;
            participant.isCurrentUser = a == 0;
            attendees.append(participant);
        }
        if (botEvery > 0 && e % botEvery == 0) {
            CalendarParticipant& bot = attendees[9];
            switch ((e / botEvery) % 3) {
            case 0:
                bot.url = u"mailto:fred@fireflies.ai"_s;
                break;
            case 1:
                bot.url = u"mailto:notetaker@vendor.example"_s;
                break;
            case 2:
                bot.url = u"urn:uuid:bot"_s;
                bot.name = u"Otter.ai Notetaker"_s;
                break;
            }
        }
        event.attendees = attendees;
        store.addEvent(event);
    }
}

void scan(benchmark::State& state)
{
    FakeCalendarStore store;
    FakeUserDefaults defaults;
    FakeClock clock;
    fill(store, clock, int(state.range(0)));
    CalendarMonitor monitor(store, defaults, clock);
    monitor.scan(); // the launch's first scan; what follows is the scan of every 300 s
    for (auto _ : state)
        monitor.scan();
    state.counters["findings"] = double(monitor.calendarDetections().size());
}

// The first scan of a launch: every attendee is matched against the catalogue and every finding announced.
void firstScan(benchmark::State& state)
{
    FakeCalendarStore store;
    FakeClock clock;
    fill(store, clock, int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        FakeUserDefaults defaults;
        auto monitor = std::make_unique<CalendarMonitor>(store, defaults, clock);
        state.ResumeTiming();
        monitor->scan();
        state.PauseTiming();
        monitor.reset();
        state.ResumeTiming();
    }
}

// Argument: one event in N has a bot (0: none). Medians of 10 repetitions.
void withBotShares(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("botEvery")->Arg(0)->Arg(10)->Arg(1);
    benchmark->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);
}
} // namespace

BENCHMARK(scan)->Name("CalendarMonitor.scan/500 events x 10 attendees")->Apply(withBotShares);
BENCHMARK(firstScan)->Name("CalendarMonitor.scan/first of a launch/500 events x 10 attendees")->Apply(withBotShares);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
