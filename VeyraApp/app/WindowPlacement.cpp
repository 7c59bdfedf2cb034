#include "app/WindowPlacement.h"

#include "app/PopoverWindow.h"
#include "linux/desktop/SwayWindowRules.h"
#include "linux/desktop/X11WindowHints.h"
#include "ui/WindowFit.h"

#include <QGuiApplication>
#include <QRegion>
#include <QWindow>
#include <memory>

using namespace Qt::StringLiterals;

namespace WindowPlacement {

std::optional<AlertPanelWindow::Desktop> panelDesktop(const QString& platformName, bool onSway)
{
    // sway hands the pointer to a window over its whole surface, whatever its input shape (X) or input region
    // (Wayland): there a shadow's clear margin would take the clicks meant for the windows below, and the panel goes
    // without one.
    if (platformName == u"xcb"_s)
        return AlertPanelWindow::Desktop { X11WindowHints::compositing, X11WindowHints::setInputRegion,
            [onSway] { return !onSway; } };
    if (onSway)
        return AlertPanelWindow::Desktop { [] { return true; },
            [](QWindow& window, const QRegion& region) { window.setMask(region); }, [] { return false; } };
    return std::nullopt;
}

void install(AlertPanelWindow& panel, PopoverWindow& popover, SwayWindowRules* sway)
{
    if (std::optional<AlertPanelWindow::Desktop> desktop = panelDesktop(QGuiApplication::platformName(), sway))
        panel.setDesktop(std::move(*desktop));
    panel.setWindowPreparer([sway](QWindow& window, QRect banner) {
        X11WindowHints::floatingPanel(window);
        if (!sway)
            return;
        // The banner placed in the part of the output that swaybar leaves (sway publishes no work area to X
        // clients).
        const QRect area = sway->usableArea();
        if (!area.isValid())
            return;
        const QPoint origin = AlertPanelWindow::panelPosition(area, banner.topLeft());
        window.setPosition(origin);
        sway->keepAt(window, origin);
    });

    popover.setBeforeShow([](QWindow& window, QRect) { X11WindowHints::skipTaskbarAndPager(window); });
    if (!sway)
        return;
    popover.setResizeWaitsForFirstFrame(false);
    sway->install(AlertPanelWindow::panelWidth);
    // sway centres every floating window: the popover is moved next to the icon once sway has it, inside the part
    // of the output that swaybar leaves.
    popover.setWorkArea([sway] { return sway->usableArea(); });
    WindowFit::setWorkArea([sway](const QScreen&) { return sway->usableArea(); });
    auto target = std::make_shared<QPoint>();
    popover.setBeforeShow([target](QWindow& window, QRect frame) {
        X11WindowHints::skipTaskbarAndPager(window);
        window.setPosition(frame.topLeft());
        *target = frame.topLeft();
    });
    popover.setAfterShow([sway, target](QWindow& window, QRect) { sway->keepAt(window, *target); });
}

} // namespace WindowPlacement
