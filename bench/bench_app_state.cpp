// Cost of one detection handler with a full detection log (the whole log is encoded and stored each time), and of
// the application state's start-up with both logs full, each over the in-memory store and the real settings file.
#include "fakes/AppStateRig.h"
#include "fakes/FakeUserDefaults.h"
#include "linux/storage/JsonUserDefaults.h"
#include "state/AppState.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
QList<DetectionEvent> fullDetectionLog()
{
    QList<DetectionEvent> events;
    for (int i = 0; i < int(AppState::detectionLogLimit); ++i) {
        DetectionEvent event;
        event.botName = u"Fireflies.ai Notetaker "_s + QString::number(i);
        event.category = u"transcription"_s;
        event.confidence = 90;
        event.method = u"calendarAttendee"_s;
        event.detectedAt = TimePoint::fromSecondsSinceReferenceDate(757382400.0 + i * 61.25);
        event.source = u"calendar"_s;
        event.eventStartDate = event.detectedAt.addingSeconds(3600);
        events.append(event);
    }
    return events;
}

QList<ObjectionRecord> fullObjectionLog()
{
    QList<ObjectionRecord> records;
    for (int i = 0; i < int(AppState::objectionLogLimit); ++i) {
        ObjectionRecord record;
        record.id = u"6F9619FF-8B86-D011-B42D-00C04FC9%1"_s.arg(i, 4, 10, QChar(u'0'));
        record.timestamp = TimePoint::fromSecondsSinceReferenceDate(757382400.0 - i * 3600.5);
        record.templateUsed = u"California (CCPA/CIPA)"_s;
        record.botName = u"Otter.ai"_s;
        record.meetingContext = u"Meeting on Zoom"_s;
        record.source = DetectionSource::participant;
        record.copiedToClipboard = true;
        records.append(record);
    }
    return records;
}

// The rig's fakes for every service but the settings store, finding nothing among a few hundred helper processes.
struct Services : AppStateRig {
    Services()
    {
        for (qint32 pid = 2; pid < 300; ++pid)
            processes.addProcess(pid, u"/usr/lib/some/helper-"_s + QString::number(pid));
    }
    // A state of its own over `store`, after its first deliveries.
    std::unique_ptr<AppState> launchOver(UserDefaults& store)
    {
        auto launched = std::make_unique<AppState>(services({ .defaults = &store }));
        QCoreApplication::processEvents();
        return launched;
    }
};

void seed(UserDefaults& defaults)
{
    defaults.setData(u"detectionLog"_s, DetectionEvent::encode(fullDetectionLog()));
    defaults.setData(u"objectionLog"_s, ObjectionRecord::encode(fullObjectionLog()));
}

DetectedBot newBot(int i)
{
    DetectedBot bot;
    bot.id = u"otter-"_s + QString::number(i);
    bot.signatureId = u"otter"_s;
    bot.name = u"Otter.ai"_s;
    bot.category = BotCategory::transcription;
    bot.confidence = 95;
    bot.method = DetectionMethod::processName;
    bot.processIdentifier = i;
    bot.matchedValue = u"otter"_s;
    bot.detectedAt = TimePoint::fromSecondsSinceReferenceDate(757382400.0 + i);
    return bot;
}

// One process finding while the log is full: append, drop the oldest, encode all 500 and store.
void BM_HandlerWithFullLog(benchmark::State& state)
{
    const bool realFile = state.range(0) == 1;
    QTemporaryDir folder;
    FakeUserDefaults memory;
    JsonUserDefaults file(folder.path() + u"/defaults.json"_s);
    UserDefaults& defaults = realFile ? static_cast<UserDefaults&>(file) : memory;
    seed(defaults);
    Services services;
    std::unique_ptr<AppState> appState = services.launchOver(defaults);
    if (appState->detectionLog().size() != AppState::detectionLogLimit) {
        state.SkipWithError("the log did not load full");
        return;
    }
    int i = 0;
    for (auto _ : state)
        appState->handleProcessBot(newBot(++i));
    state.SetLabel(realFile ? "settings file" : "in memory");
}
BENCHMARK(BM_HandlerWithFullLog)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The whole start-up with both logs full: opening the store, loading, wiring, start-up checks, monitoring start
// with the first process scan, and the first deliveries.
void BM_StartupWithFullLogs(benchmark::State& state)
{
    const bool realFile = state.range(0) == 1;
    QTemporaryDir folder;
    const QString path = folder.path() + u"/defaults.json"_s;
    FakeUserDefaults memory;
    {
        JsonUserDefaults file(path);
        seed(file);
    }
    seed(memory);
    Services services;
    for (auto _ : state) {
        std::unique_ptr<JsonUserDefaults> file;
        if (realFile)
            file = std::make_unique<JsonUserDefaults>(path);
        std::unique_ptr<AppState> appState = services.launchOver(realFile ? static_cast<UserDefaults&>(*file) : memory);
        benchmark::DoNotOptimize(appState->objectionLog().size());
        state.PauseTiming();
        appState.reset();
        file.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetLabel(realFile ? "settings file" : "in memory");
}
BENCHMARK(BM_StartupWithFullLogs)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
