#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <functional>

class QScreen;
class QWindow;

// Every window that places itself is kept inside the part of its screen that panels leave (the work area), at any
// scale factor and font size: one larger than that area is made as large as the area, its content scrolling, with
// its title bar on the screen.
namespace WindowFit {

// Where a window whose content wants `wanted`, drawn inside a frame of `frame` (title bar and borders), goes in
// `area`: the content as large as it wants up to what the area leaves inside the frame, centred, its frame never
// beyond any of the area's edges, whether the window manager takes the position for the content's or the frame's.
// The content's geometry.
QRect place(QSize wanted, QMargins frame, QRect area);

// The work area of `screen`: Qt's available geometry unless the desktop publishes its own (see setWorkArea).
QRect workArea(const QScreen& screen);
// For desktops that tell X clients no work area (sway): where the windows may go on a screen. An invalid rectangle
// from it falls back to Qt's available geometry. Set once by the composition root, before any window shows.
void setWorkArea(std::function<QRect(const QScreen&)> area);

// Sizes `window` to `wanted`, or to what its screen's work area holds, fixed at that size, and centres it there.
// The desktop's frame is known only once the window is mapped: the first exposure after each show places it again
// if the frame it got would reach beyond the area.
void fitAndCentre(QWindow& window, QSize wanted);

// Moves `window`, at its present size, to be centred on `over` where that shows, else on its screen's work area,
// kept inside that area.
void centreOver(QWindow& window, const QWindow* over);

} // namespace WindowFit
