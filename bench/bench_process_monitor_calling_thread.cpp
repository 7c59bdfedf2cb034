// Read on the calling thread (the program lists processes on a thread of its own instead, readOnOwnThread):
// one process-monitor scan over a table of 1,000 extra long-lived processes, on a quiet machine and with a task
// started and ended before each scan, next to `ps -eo pid,comm,args` over the same table (CPU against CPU); the CPU
// of 30 s of the application's scans (10 process scans, 6 meeting-window scans' application lists) as it wires them
// and as two tables of their own would (a listing per reader); how long the first two scans over the 1,000 new
// processes hold the main thread; and the resident memory over 10,000 scans.
#include "linux/processes/LinuxRunningApplications.h"
#include "linux/processes/ProcfsProcessTable.h"
#include "monitors/ProcessMonitor.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;

namespace {
constexpr int extraProcesses = 1000;

pid_t spawn(const char* path, std::vector<const char*> arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    arguments.insert(arguments.begin(), path);
    arguments.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path, &actions, nullptr, const_cast<char* const*>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The processes this program starts, ended by their ids when it finishes.
struct ProcessCrowd {
    QTemporaryDir folder;
    std::vector<pid_t> pids;

    ProcessCrowd()
    {
        // One of them is a bot, so that every scan builds, merges and publishes a record.
        const QString otter = folder.path() + u"/otter"_s;
        QFile::copy(u"/bin/sleep"_s, otter);
        QFile::setPermissions(otter, QFile::permissions(otter) | QFile::ExeOwner);
        const QByteArray otterPath = QFile::encodeName(otter);
        pids.push_back(spawn(otterPath.constData(), { "300" }));
        for (int i = 1; i < extraProcesses; ++i)
            pids.push_back(spawn("/bin/sleep", { "300" }));
    }
    ~ProcessCrowd()
    {
        for (const pid_t pid : pids) {
            if (pid > 0)
                ::kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids) {
            if (pid > 0)
                ::waitpid(pid, nullptr, 0);
        }
    }
};

long residentKilobytes()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLong() * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The application listing and the process pass read one table, as the application wires them.
struct Monitor {
    ProcfsProcessTable processes;
    LinuxRunningApplications applications { processes };
    ProcessMonitor monitor { applications, processes, Clock::system() };
};

// Each reader with a table of its own: the process list and the application list list /proc apart.
struct MonitorOfOwnTables {
    ProcfsProcessTable processes;
    LinuxRunningApplications applications;
    ProcessMonitor monitor { applications, processes, Clock::system() };
};

// 30 s of the application: a process scan every 3 s, a meeting-window scan's application list every 5 s.
template <typename M> void thirtySeconds(M& m)
{
    for (int second = 0; second < 30; ++second) {
        if (second % 3 == 0)
            m.monitor.scan();
        if (second % 5 == 1)
            benchmark::DoNotOptimize(m.applications.runningApplications());
    }
}

template <typename M> void BM_ThirtySeconds(benchmark::State& state)
{
    M m;
    m.monitor.scan();
    for (auto _ : state)
        thirtySeconds(m);
}
BENCHMARK_TEMPLATE(BM_ThirtySeconds, Monitor)
    ->Name("BM_ThirtySeconds/shared_table")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_TEMPLATE(BM_ThirtySeconds, MonitorOfOwnTables)
    ->Name("BM_ThirtySeconds/own_tables")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Waits for a started program; the CPU (user and system) it used, in seconds, or a negative number.
double cpuSecondsOf(pid_t pid)
{
    int status = 0;
    rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return -1;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One scan after another on a quiet machine, and with a task started and ended before each scan, as on a busy one:
// in this PID namespace the ids handed out since the last scan are asked about, and the folder is read only every few
// scans.
void BM_Scan(benchmark::State& state)
{
    const bool busy = state.range(0) != 0;
    Monitor m;
    m.monitor.scan();
    const quint64 readsBefore = m.processes.linkReads();
    const quint64 folderReadsBefore = m.processes.folderReads();
    const quint64 keptBefore = m.processes.keptListings();
    for (auto _ : state) {
        if (busy) {
            state.PauseTiming();
            cpuSecondsOf(spawn("/bin/true", {}));
            state.ResumeTiming();
        }
        m.monitor.scan();
    }
    const double scans = double(qMax<qint64>(1, state.iterations()));
    state.counters["bots"] = double(m.monitor.detectedBots().size());
    state.counters["link_reads_per_scan"] = double(m.processes.linkReads() - readsBefore) / scans;
    state.counters["folder_reads_per_scan"] = double(m.processes.folderReads() - folderReadsBefore) / scans;
    state.counters["kept_listings_per_scan"] = double(m.processes.keptListings() - keptBefore) / scans;
}
BENCHMARK(BM_Scan)
    ->ArgName("busy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->MeasureProcessCPUTime();

// The main thread's hold by the scans that first meet the 1,000 processes: the first scan reads every process, and
// the second reads each again (a process may replace its program right after it started). Wall time of each scan.
void BM_FirstScans(benchmark::State& state)
{
    double first = 0;
    double second = 0;
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Monitor>();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        m->monitor.scan();
        const double firstMs = double(timer.nsecsElapsed()) / 1e6;
        timer.start();
        m->monitor.scan();
        const double secondMs = double(timer.nsecsElapsed()) / 1e6;
        first += firstMs;
        second += secondMs;
        longest = std::max({ longest, firstMs, secondMs });
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    const double runs = double(qMax<qint64>(1, state.iterations()));
    state.counters["first_scan_ms"] = first / runs;
    state.counters["second_scan_ms"] = second / runs;
    state.counters["longest_scan_ms"] = longest;
}
BENCHMARK(BM_FirstScans)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// ps's own CPU is counted: the time of this process is only the wait for it.
void BM_Ps(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        const double used = cpuSecondsOf(spawn("/bin/ps", { "-eo", "pid,comm,args" }));
        if (used < 0) {
            state.SkipWithError("ps could not be started");
            break;
        }
        cpu += used;
    }
    state.counters["ps_cpu_ms"] = cpu * 1000.0 / double(qMax<qint64>(1, state.iterations()));
}
BENCHMARK(BM_Ps)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();

void BM_TenThousandScans(benchmark::State& state)
{
    Monitor m;
    for (int i = 0; i < 100; ++i)
        m.monitor.scan();
    const long before = residentKilobytes();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            m.monitor.scan();
    }
    state.counters["rss_before_kB"] = double(before);
    state.counters["rss_after_kB"] = double(residentKilobytes());
}
BENCHMARK(BM_TenThousandScans)->Unit(benchmark::kSecond)->Iterations(1);

// Prints the scan's median as a share of the median of `ps`.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string name = run.run_name.args.empty()
                    ? run.run_name.function_name
                    : run.run_name.function_name + '/' + run.run_name.args;
                medians[name] = run.GetAdjustedRealTime();
                cpuMedians[name] = run.GetAdjustedCPUTime();
                if (const auto ps = run.counters.find("ps_cpu_ms"); ps != run.counters.end())
                    psCpuMilliseconds = ps->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The scan's CPU against ps's, over the same table.
        for (const char* name : { "BM_Scan/busy:0", "BM_Scan/busy:1" }) {
            if (cpuMedians.count(name) && psCpuMilliseconds > 0)
                std::printf("%s: median scan CPU %.3f ms / median ps CPU %.2f ms = %.4f (target <= 0.03)\n", name,
                    cpuMedians[name], psCpuMilliseconds, cpuMedians[name] / psCpuMilliseconds);
        }
        // CPU milliseconds per 30 s, as a share of one core.
        for (const char* name : { "BM_ThirtySeconds/shared_table", "BM_ThirtySeconds/own_tables" }) {
            if (cpuMedians.count(name))
                std::printf(
                    "%s: own CPU %.3f %% of a core (target <= 0.1)\n", name, cpuMedians[name] / 30000.0 * 100.0);
        }
        if (cpuMedians.count("BM_ThirtySeconds/shared_table") && cpuMedians["BM_ThirtySeconds/own_tables"] > 0)
            std::printf("shared table / own tables = %.3f\n",
                cpuMedians["BM_ThirtySeconds/shared_table"] / cpuMedians["BM_ThirtySeconds/own_tables"]);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> cpuMedians;
    double psCpuMilliseconds = 0;
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    ProcessCrowd crowd;
    std::printf("started %d processes; %lld in the table\n", extraProcesses,
        static_cast<long long>(ProcfsProcessTable().allProcessIdentifiers().size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
