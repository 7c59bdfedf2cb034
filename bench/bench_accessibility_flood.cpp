// What a signal flood from one accessibility peer costs the running program: the real binary beside a peer that
// calls itself Zoom with Chromium's toolkit and sends children-changed signals without pause, once over the
// accessibility bus and once over the connection of its own that it offers; beside the same peer quiet as the
// baseline. Each figure is the program's CPU (user and system, of one core) over the measured time, with the
// peer's own CPU beside it (how hard it floods).
//
//   bench_accessibility_flood [--flood-seconds S]
//   inside scripts/rig (scripts/bench does that)
//
// Target: the flood over the peer's own connection costs no more than the same flood over the bus.
#include "app/AppReadings.h"
#include "integration/support/AccessibilityRig.h"
#include "integration/support/FileContents.h"
#include "integration/support/VeyraAppRun.h"
#include "support/RigProgram.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Seconds of CPU (user and system) the process used so far.
std::optional<double> cpuSeconds(qint64 pid)
{
    const QByteArray stat = FileContents::read(u"/proc/%1/stat"_s.arg(pid));
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}

struct Reading {
    double programPercent = 0;
    double peerPercent = 0;
    bool readOverTheBus = false; // the program gave the peer's own connection up
};

// The program beside the peer started with `arguments`, measured for `seconds` once its scans read the peer.
std::optional<Reading> measure(const QStringList& arguments, int seconds, QString& failure)
{
    VeyraAppRun app;
    if (!app.isValid()) {
        failure = u"no home folder for the run"_s;
        return std::nullopt;
    }
    app.writeOnboardingDone();
    const QString zoomPath = app.home() + u"/bin/zoom"_s;
    if (!QDir().mkpath(app.home() + u"/bin"_s)
        || !QFile::copy(QStringLiteral(VEYRA_TEST_APPS_DIR "/app_atspi_peer"), zoomPath)) {
        failure = u"the peer could not be copied"_s;
        return std::nullopt;
    }
    QProcess zoom;
    zoom.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    zoom.setProcessEnvironment(app.environment());
    zoom.start(zoomPath, arguments);
    const auto endZoom = qScopeGuard([&] {
        zoom.kill();
        zoom.waitForFinished(3000);
    });
    if (!zoom.waitForStarted(5000) || !QTest::qWaitFor([&] { return zoom.canReadLine(); }, 10000)
        || zoom.readLine().trimmed() != "ready") {
        failure = u"the peer did not come up"_s;
        return std::nullopt;
    }
    if (!AppReadings::startMonitoring(app)) {
        failure = u"participant monitoring did not start"_s;
        return std::nullopt;
    }
    // Two scans read the peer (and open its own connection when it offers one).
    QTest::qWait(11000);
    const std::optional<double> programBefore = cpuSeconds(app.pid());
    const std::optional<double> peerBefore = cpuSeconds(zoom.processId());
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::qWait(seconds * 1000);
    const std::optional<double> programAfter = cpuSeconds(app.pid());
    const std::optional<double> peerAfter = cpuSeconds(zoom.processId());
    const double wall = double(elapsed.elapsed()) / 1000.0;
    if (!programBefore || !programAfter || !peerBefore || !peerAfter) {
        failure = u"the program or the peer ended"_s;
        return std::nullopt;
    }
    if (arguments.last() == u"direct"_s && !zoom.readAll().contains("connected")) {
        failure = u"the program never opened the peer's own connection"_s;
        return std::nullopt;
    }
    Reading reading;
    reading.programPercent = 100.0 * (*programAfter - *programBefore) / wall;
    reading.peerPercent = 100.0 * (*peerAfter - *peerBefore) / wall;
    reading.readOverTheBus = FileContents::read(app.logPath()).contains("it is read over the bus");
    app.stop();
    return reading;
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption secondsOption(u"flood-seconds"_s, u"Length of each measurement."_s, u"seconds"_s, u"20"_s);
    if (!startRigProgram(parser, { secondsOption }, "bench_accessibility_flood"))
        return 1;
    AccessibilityRig::setAccessibilityEnabled(true);
    const int seconds = std::max(1, parser.value(secondsOption).toInt());
    struct Situation {
        const char* name;
        QStringList arguments;
    };
    const Situation situations[] = {
        { "quiet peer (baseline)", { u"--offer"_s, u"unix:path=/nonexistent/socket"_s } },
        { "signal flood over the bus", { u"--flood"_s, u"bus"_s } },
        { "signal flood over its own connection", { u"--flood"_s, u"direct"_s } },
    };
    std::printf("The program's CPU beside a flooding accessibility peer, %d s each (%% of one core)\n", seconds);
    double overBus = 0;
    double overDirect = 0;
    for (const Situation& situation : situations) {
        QString failure;
        const std::optional<Reading> reading = measure(situation.arguments, seconds, failure);
        if (!reading) {
            std::fprintf(stderr, "bench_accessibility_flood: %s: %s\n", situation.name, qPrintable(failure));
            return 1;
        }
        std::printf("  %-40s program %6.1f %%  peer %6.1f %%%s\n", situation.name, reading->programPercent,
            reading->peerPercent, reading->readOverTheBus ? "  (its own connection given up: read over the bus)" : "");
        if (situation.arguments.last() == u"bus"_s)
            overBus = reading->programPercent;
        if (situation.arguments.last() == u"direct"_s)
            overDirect = reading->programPercent;
    }
    std::printf("  own connection against the bus: %.2fx (target <= 1)\n", overBus > 0 ? overDirect / overBus : 0.0);
    return 0;
}
