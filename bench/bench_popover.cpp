// The popover's first show with 50 findings listed, from activation to its first frame, each later show of the
// application's popover (a closed popover is let go and made anew), and the redraw after one list change (a
// calendar bot found, then dismissed) with those 50 rows on screen.
#include "app/PopoverWindow.h"
#include "app/VeyraAppApp.h"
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
#include <benchmark/benchmark.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

namespace {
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
// returns it after a window closed: its view is made anew each time.
void BM_ShowAgainAfterItWasLetGo(benchmark::State& state)
{
    PopoverRig rig;
    findFifty(rig);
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
        closeAndReturnMemory();
    }
}
BENCHMARK(BM_ShowAgainAfterItWasLetGo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
    return 0;
}
