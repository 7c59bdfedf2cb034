// Cost of one match against the shared catalogues, and the growth of that cost with the input's length.
#include "catalogue/BotSignatureDatabase.h"
#include "catalogue/CalendarBotDatabase.h"

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

const BotSignatureDatabase& processes()
{
    return BotSignatureDatabase::shared();
}

const CalendarBotDatabase& calendars()
{
    return CalendarBotDatabase::shared();
}

template <typename Match> void runOnInputs(benchmark::State& state, const QStringList& inputs, Match match)
{
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(match(inputs.at(i)));
        i = (i + 1) % inputs.size();
    }
}

// A realistic mixture: one bot and several ordinary values, which walk the whole catalogue.
const QStringList bundleIdentifiers { u"com.aisense.otter"_s, u"us.zoom.xos"_s, u"com.google.Chrome"_s,
    u"com.plaud.desktop"_s, u"org.mozilla.firefox"_s };
const QStringList paths { u"/Applications/Otter.app/Contents/MacOS/Otter"_s,
    u"/Applications/zoom.us.app/Contents/MacOS/zoom.us"_s, u"/usr/lib/chromium/chromium"_s,
    u"/opt/Plaud Note/plaudnote.app/x"_s, u"/usr/bin/gnome-shell"_s };
const QStringList processNames { u"Otter"_s, u"zoom.us"_s, u"Google Chrome Helper (Renderer)"_s, u"plaud"_s,
    u"gnome-shell"_s };
const QStringList emails { u"fred@fireflies.ai"_s, u"jane.doe@example.com"_s, u"acme@assistant.gong.io"_s,
    u"bob@jiminny.com"_s, u"team-lead@corp.example.org"_s };
const QStringList displayNames { u"Fred (Fireflies)"_s, u"Jane Doe"_s, u"Jiminny Notetaker"_s,
    u"Dr. Maximilian Example-Person"_s, u"Tactiq"_s };

} // namespace

static void BM_BundleIdentifier(benchmark::State& state)
{
    runOnInputs(state, bundleIdentifiers, [](const QString& s) { return processes().matchBundleIdentifier(s); });
}
static void BM_Path(benchmark::State& state)
{
    runOnInputs(state, paths, [](const QString& s) { return processes().matchPath(s); });
}
static void BM_ProcessName(benchmark::State& state)
{
    runOnInputs(state, processNames,
        [](const QString& s) { return BotSignatureDatabase::matchProcessName(s, processes().signatures); });
}
static void BM_Email(benchmark::State& state)
{
    runOnInputs(state, emails, [](const QString& s) { return calendars().matchEmail(s); });
}
static void BM_DisplayName(benchmark::State& state)
{
    runOnInputs(state, displayNames, [](const QString& s) { return calendars().matchDisplayName(s); });
}

// Worst-case ordinary inputs that match nothing, so every matcher reads them against every entry.
static QString longInput(qsizetype length)
{
    QString text;
    text.reserve(length);
    static const QString piece = u"Abc-d\u00e9f/ghi@jkl.mn "_s;
    while (text.size() < length)
        text += piece;
    text.truncate(length);
    return text;
}

template <typename Match> void runLong(benchmark::State& state, Match match)
{
    const QString input = longInput(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(match(input));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * qint64(sizeof(QChar)));
}

static void BM_LongBundleIdentifier(benchmark::State& state)
{
    runLong(state, [](const QString& s) { return processes().matchBundleIdentifier(s); });
}
static void BM_LongPath(benchmark::State& state)
{
    runLong(state, [](const QString& s) { return processes().matchPath(s); });
}
static void BM_LongProcessName(benchmark::State& state)
{
    runLong(state, [](const QString& s) { return BotSignatureDatabase::matchProcessName(s, processes().signatures); });
}
static void BM_LongEmail(benchmark::State& state)
{
    runLong(state, [](const QString& s) { return calendars().matchEmail(s); });
}
static void BM_LongGenericPrefix(benchmark::State& state)
{
    runLong(state, [](const QString& s) { return calendars().matchGenericPrefix(s); });
}
static void BM_LongDisplayName(benchmark::State& state)
{
    runLong(state, [](const QString& s) { return calendars().matchDisplayName(s); });
}

BENCHMARK(BM_BundleIdentifier)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Path)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProcessName)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Email)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DisplayName)->Repetitions(9)->ReportAggregatesOnly(true);

#define VEYRA_LONG_INPUT(bench) BENCHMARK(bench)->RangeMultiplier(4)->Range(1 << 12, 1 << 20)->Complexity(benchmark::oN)
VEYRA_LONG_INPUT(BM_LongBundleIdentifier);
VEYRA_LONG_INPUT(BM_LongPath);
VEYRA_LONG_INPUT(BM_LongProcessName);
VEYRA_LONG_INPUT(BM_LongEmail);
VEYRA_LONG_INPUT(BM_LongGenericPrefix);
VEYRA_LONG_INPUT(BM_LongDisplayName);

BENCHMARK_MAIN();
