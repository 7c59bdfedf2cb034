#pragma once

#include "app/PopoverPlacement.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>

// Where the panels show our icon, for the times nothing has said so yet: before the first click on it, a tray that
// draws the icon itself (a StatusNotifierItem host) tells no one where it put it. The icon's own bars are looked
// for in the panels' pixels: its top bar in the brand red, and the bars under it.
namespace TrayIconSearch {

// Where in `pixels` (a panel as the screen shows it, its top left at `origin` on the screen) the icon is, in screen
// coordinates; null when the panel shows no icon of ours, or more than one thing that could be it.
QRect find(const QImage& pixels, QPoint origin);

// The one icon that `panels` show between them, null when none does or more than one might.
QRect findOne(const QList<QPair<QImage, QPoint>>& panels);

// The icon on the panels of `desktop` as the screens show them now (an X11 desktop lets its clients read the
// screen; elsewhere nothing is found).
QRect onPanels(const PopoverPlacement::Desktop& desktop);

} // namespace TrayIconSearch
