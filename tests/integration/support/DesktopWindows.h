#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// What the tests of the real application read of its windows on the rig's X display, through xdotool.
namespace DesktopWindows {

// Runs a program to its end (at most 5 s) and returns what it printed, trimmed.
QString run(const QString& program, const QStringList& arguments);
// The visible top-level windows of exactly that title, as X window ids.
QStringList visibleWindows(const QString& title);
// Where a window is on the screen and how large.
QRect windowGeometry(const QString& window);
// Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW); false when the request
// was not taken by the X server.
bool closeWindow(const QString& window);

} // namespace DesktopWindows
