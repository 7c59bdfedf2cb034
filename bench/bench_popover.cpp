// The popover's first show with 50 findings listed, from activation to its first frame, each later show of the
// application's popover with none and with 50 findings (a closed popover is let go and its view made anew; what it
// shows is kept), and the redraw after one list change (a calendar bot found, then dismissed) with those 50 rows on
// screen.
//
// Target: reopening with 50 findings costs at most 1.5 times reopening with none (medians); the last line says
// whether it was met.
#include "app/PopoverWindow.h"
#include "app/VeyraAppApp.h"
#include "support/Targets.h"
#include "ui/Typography.h"
#include "unit/PopoverRig.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

namespace {
// The reopening's times (ms) by the number of findings shown.
std::map<int, std::vector<double>> g_reopenMs;
constexpr double reopenRatioTarget = 1.5;

// 20 bot applications, 28 calendar bots, one bot participant and one banner.
void findFifty(PopoverRig& rig)
{
    rig.findProcesses(20);
    rig.findCalendarBots(28);
    rig.seeMeeting({ u"Fathom Notetaker"_s, u"This meeting is being recorded"_s });
}

// Waits for the window's next frame; false after a second without one.
bool waitForFrame(QQuickWindow& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(1000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

struct Popover {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;

    // Builds the view and shows the window; returns when its first frame is on screen.
    bool show(AppState* state)
    {
        QQmlComponent component(&engine);
        component.setData("import Veyra\nMenuBarView {}", QUrl());
        view.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({ { QStringLiteral("appState"), QVariant::fromValue(state) } })));
        if (!view)
            return false;
        view->setParentItem(window.contentItem());
        window.resize(360, qCeil(view->implicitHeight()));
        window.show();
        return waitForFrame(window);
    }
    ~Popover() { view.reset(); }
};

void BM_FirstShowWithFiftyFindings(benchmark::State& state)
{
    PopoverRig rig;
    findFifty(rig);
    if (rig.state->totalDetectionCount() != 50) {
        state.SkipWithError("the rig did not find 50 bots");
        return;
    }
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Popover popover;
        if (!popover.show(rig.state.get())) {
            state.SkipWithError("the popover did not show");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FirstShowWithFiftyFindings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The application's popover opened again after it closed and the memory it held was returned, as the application
// returns it after a window closed: its view is made anew each time. Argument: the findings it shows (0 or 50).
void BM_ShowAgainAfterItWasLetGo(benchmark::State& state)
{
    PopoverRig rig;
    const int findings = int(state.range(0));
    if (findings > 0)
        findFifty(rig);
    if (rig.state->totalDetectionCount() != findings) {
        state.SkipWithError("the rig did not find the bots");
        return;
    }
    std::vector<double>& times = g_reopenMs[findings];
    times.clear();
    QQmlEngine engine;
    PopoverWindow popover(engine, { { QStringLiteral("appState"), QVariant::fromValue(rig.state.get()) } });
    const PopoverPlacement::Anchor anchor { QRect(1800, 0, 24, 24), {} };
    auto showAndDraw = [&] {
        popover.show(anchor);
        return popover.window() && waitForFrame(*popover.window());
    };
    auto closeAndReturnMemory = [&] {
        popover.close();
        QCoreApplication::processEvents();
        VeyraAppApp::returnMemory(engine);
    };
    // The first show, which loads the view's types.
    if (!showAndDraw()) {
        state.SkipWithError("the popover did not show");
        return;
    }
    closeAndReturnMemory();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!showAndDraw()) {
            state.SkipWithError("the popover did not show again");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        closeAndReturnMemory();
    }
}
BENCHMARK(BM_ShowAgainAfterItWasLetGo)
    ->ArgName("findings")
    ->Arg(0)
    ->Arg(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_RedrawAfterListChange(benchmark::State& state)
{
    PopoverRig rig;
    findFifty(rig);
    Popover popover;
    if (!popover.show(rig.state.get())) {
        state.SkipWithError("the popover did not show");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (round % 2 == 0) {
            rig.inviteOtterToAnEvent(u"extra-"_s + QString::number(round));
            rig.calendarMonitor().scan();
        } else {
            rig.calendarMonitor().dismiss(rig.state->calendarDetections().last());
        }
        PopoverRig::settle();
        if (!waitForFrame(popover.window)) {
            state.SkipWithError("no frame after the change");
            return;
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        ++round;
    }
}
BENCHMARK(BM_RedrawAfterListChange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);
} // namespace

int main(int argc, char** argv)
{
    // Drawn as the application draws its windows.
    VeyraAppApp::chooseRenderer();
    QGuiApplication application(argc, argv);
    // Frames as fast as they are drawn, so that the figures are the drawing's cost and not the display's rate.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
    Typography::registerBundledFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Targets targets;
    const bool measured = !g_reopenMs[0].empty() && !g_reopenMs[50].empty();
    if (measured) {
        const double empty = median(g_reopenMs[0]);
        const double full = median(g_reopenMs[50]);
        std::printf("reopened: median %.1f ms with none, %.1f ms with 50 findings: %.2f times\n", empty, full,
            full / std::max(0.001, empty));
        targets.check(full <= reopenRatioTarget * empty, u"reopening with 50 findings against none"_s,
            u"%1 times, target <= %2"_s.arg(full / std::max(0.001, empty), 0, 'f', 2).arg(reopenRatioTarget));
    }
    targets.printLastLine(measured);
    return targets.allMet() ? 0 : 1;
}
