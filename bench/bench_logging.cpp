// Cost of one log call on the caller's thread, and how many lines per second the file mirror writes.
#include "logging/FileLogMirror.h"
#include "logging/VeyraLog.h"
#include "platform/Clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int flushMs = 120'000;

const QString& typicalMessage()
{
    static const QString message
        = u"Calendar scan found 3 events in the next 24h; bot attendee notetaker@example.com on \"Weekly sync\""_s;
    return message;
}

// The facade as the application uses it: the shared mirror, started by the bootstrap.
void BM_LogCall(benchmark::State& state)
{
    for (auto _ : state)
        VeyraLog::calendar().info(typicalMessage());
    state.SetItemsProcessed(state.iterations());
    FileLogMirror::shared().flush(flushMs);
}
BENCHMARK(BM_LogCall)->Iterations(100'000)->Repetitions(11)->ReportAggregatesOnly(true);

// Building the file line alone, the part of a log call that does not touch the queue.
void BM_FileLine(benchmark::State& state)
{
    for (auto _ : state) {
        QByteArray line = VeyraLog::fileLine(
            Clock::system().now(), VeyraLogLevel::info, u"calendar", typicalMessage(), __FILE__, __LINE__);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_FileLine)->Repetitions(5)->ReportAggregatesOnly(true);

// The same call timed one by one, reported as the median and the 99th percentile of single calls.
void BM_LogCallPercentiles(benchmark::State& state)
{
    std::vector<double> nanoseconds;
    nanoseconds.reserve(std::size_t(state.max_iterations));
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        VeyraLog::calendar().info(typicalMessage());
        const auto end = std::chrono::steady_clock::now();
        nanoseconds.push_back(std::chrono::duration<double, std::nano>(end - begin).count());
    }
    FileLogMirror::shared().flush(flushMs);
    std::sort(nanoseconds.begin(), nanoseconds.end());
    state.counters["p50_ns"] = nanoseconds[nanoseconds.size() / 2];
    state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
}
BENCHMARK(BM_LogCallPercentiles)->Iterations(200'000);

// Lines handed over as fast as possible; the time runs until the last one is in the file, rotations included.
void BM_MirrorThroughput(benchmark::State& state)
{
    QTemporaryDir folder;
    FileLogMirror mirror(folder.path() + u"/Logs"_s, Clock::system());
    mirror.start();
    mirror.flush(flushMs);
    const QByteArray line = VeyraLog::fileLine(Clock::system().now(), VeyraLogLevel::info, u"participant",
        typicalMessage(), "MeetingParticipantMonitor.cpp", 412);
    const auto lines = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < lines; ++i)
            mirror.enqueue(line);
        mirror.flush(flushMs);
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.SetBytesProcessed(state.iterations() * lines * line.size());
}
BENCHMARK(BM_MirrorThroughput)->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Lines logged through the formatting path on the caller's thread, until the last one is in the file.
void BM_MirrorThroughputThroughLogCalls(benchmark::State& state)
{
    QTemporaryDir folder;
    FileLogMirror mirror(folder.path() + u"/Logs"_s, Clock::system());
    mirror.start();
    mirror.flush(flushMs);
    const auto lines = state.range(0);
    for (auto _ : state) {
        for (int64_t i = 0; i < lines; ++i)
            mirror.log(VeyraLogLevel::info, u"participant", typicalMessage(), __FILE__, __LINE__);
        mirror.flush(flushMs);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_MirrorThroughputThroughLogCalls)->Arg(100'000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
    // The shared mirror writes below XDG_STATE_HOME: keep it in a scratch folder wherever this runs.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    VeyraLog::bootstrap();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FileLogMirror::shared().shutdown(flushMs);
    return 0;
}
