// How long the running program's main thread is held while an objection is filed from its notification (the
// statement copied to the clipboard, spoken into the rig's sound server, logged), as another program sees it: its
// tray item's Status read every 20 ms from another bus connection, for a second at rest and then from "Object Now"
// until a second after the statement is heard, 5 s after the notification came. Each objection is made by a fresh run
// of the real binary on a note-taker's notification; the longest answer and p99 are given per objection and over all of
// them, beside the same pings at rest.
//
//   bench_objection_ping [--objections N]
//   inside scripts/rig (scripts/bench does that)
//
// Target: every answer while objecting under 16 ms.
#include "app/AppDesktopDriver.h"
#include "app/AppObjectionPings.h"
#include "app/AppReadings.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/VeyraAppRun.h"
#include "support/MainThreadPinger.h"
#include "support/RigProgram.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace AppObjectionPings;

namespace {
constexpr double targetMs = 16;
constexpr int settleMs = 5000;

// One objection by a fresh run of the program; nothing, with the reason, when a step did not come.
std::optional<Pings> objectOnce(QString& failure)
{
    VeyraAppRun app;
    if (!app.isValid()) {
        failure = u"no home folder for the run"_s;
        return std::nullopt;
    }
    app.writeOnboardingDone();
    NamedProcess otter(app);
    if (!otter.start()) {
        failure = u"the note-taker did not start"_s;
        return std::nullopt;
    }
    // An empty clipboard, as the objection's rig test starts with.
    run(u"xclip"_s, { u"-i"_s, u"-selection"_s, u"clipboard"_s, u"/dev/null"_s });
    const uint before = AppReadings::newestObjectNotification();
    AppDesktopDriver::TrayDesktop desktop;
    if (!desktop.launch(app)) {
        failure = desktop.failure();
        return std::nullopt;
    }
    uint notification = 0;
    if (!QTest::qWaitFor([&] { return (notification = AppReadings::newestObjectNotification()) != before; }, 15000)) {
        failure = u"no notification with Object Now"_s;
        return std::nullopt;
    }
    // The start's own work (the first scans, the notification) is over before the pings at rest.
    QTest::qWait(settleMs);
    std::optional<Pings> pings = objectUnderPings(app, notification, failure);
    app.stop();
    return pings;
}

void report(const char* label, const std::vector<double>& pings)
{
    const auto over = std::count_if(pings.begin(), pings.end(), [](double ms) { return ms >= targetMs; });
    std::printf("  %-28s %5zu pings  p50 %6.2f  p99 %6.2f  max %6.2f ms  (%lld at %.0f ms or more)\n", label,
        pings.size(), percentile(pings, 0.5), percentile(pings, 0.99), percentile(pings, 1), qlonglong(over), targetMs);
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption objectionsOption(u"objections"_s, u"Objections to make."_s, u"count"_s, u"5"_s);
    if (!startRigProgram(parser, { objectionsOption }, "bench_objection_ping"))
        return 1;
    const int objections = std::max(1, parser.value(objectionsOption).toInt());
    std::printf("Main-thread ping every 20 ms (round trip) while an objection is filed from a notification\n");
    std::vector<double> allAtRest;
    std::vector<double> allObjecting;
    int failures = 0;
    for (int i = 1; i <= objections; ++i) {
        QString failure;
        const std::optional<Pings> pings = objectOnce(failure);
        if (!pings) {
            std::fprintf(stderr, "bench_objection_ping: objection %d: %s\n", i, qPrintable(failure));
            return 1;
        }
        std::printf("objection %d\n", i);
        report("at rest", pings->atRest);
        report("objecting", pings->objecting);
        allAtRest.insert(allAtRest.end(), pings->atRest.begin(), pings->atRest.end());
        allObjecting.insert(allObjecting.end(), pings->objecting.begin(), pings->objecting.end());
        failures += pings->failures;
    }
    std::printf("all %d objections\n", objections);
    report("at rest", allAtRest);
    report("objecting", allObjecting);
    std::printf("  failed pings: %d; target: every answer while objecting under %.0f ms: %s\n", failures, targetMs,
        percentile(allObjecting, 1) < targetMs ? "met" : "missed");
    return failures == 0 ? 0 : 1;
}
