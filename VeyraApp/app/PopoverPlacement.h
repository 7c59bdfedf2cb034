#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

// Where the tray icon's popover opens: next to the icon on the panel that holds it, at any edge of any screen,
// from what the tray host says of the click and what the desktop says of its panels, never partly off a screen.
// Trays differ in what they tell: a point on the icon, a point off every panel (mate-panel's x = 0), or nothing.
namespace PopoverPlacement {

// What the desktop says of itself; any part may be missing.
struct Desktop {
    // Each screen's geometry, the primary screen first.
    QList<QRect> screens;
    // The areas that panels reserve (their struts).
    QList<QRect> panels;
    // The desktop's work area (_NET_WORKAREA, or the compositor's usable area): where no panel publishes a strut,
    // the part of a screen outside it is taken for panels.
    QRect workArea;
};

// What the tray says of the user's click.
struct Anchor {
    // The icon's own geometry (an XEmbed tray tells it), null when unknown.
    QRect icon;
    // Points the click was at, the most trusted first (the host's, the pointer's); a null point is none.
    QList<QPoint> points;
};

// Gap between the popover and a point it hangs from where no panel is known.
constexpr int gap = 4;

// The areas one window reserves on a root window of `root` size by its _NET_WM_STRUT_PARTIAL (12 values) or
// _NET_WM_STRUT (4 values, the whole edge); none for other lengths.
QList<QRect> strutAreas(const QList<quint32>& strut, QSize root);

// The panels of the desktop: its struts, else the screens' edges outside its work area.
QList<QRect> panels(const Desktop& desktop);

// The part of the screen at `point` (the nearest screen where none holds it) that its panels leave free.
QRect usableArea(const Desktop& desktop, QPoint point);

// The frame of a popover of `size`: against the inner edge of the panel that holds the icon, centred on the icon
// or a point of the anchor that lies on a panel; for a point on no panel, at the end of the panel nearest it where
// trays sit (its right or bottom end); with no panel at all, next to the anchor's point, else at the top right of
// the work area. Always inside one screen's usable area, and no larger than it.
QRect place(QSize size, const Anchor& anchor, const Desktop& desktop);

} // namespace PopoverPlacement
