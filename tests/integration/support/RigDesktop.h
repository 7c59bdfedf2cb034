#pragma once

#include <QImage>
#include <QJsonObject>
#include <QRect>
#include <QString>

// What the tests of the program on the rig's other desktops (VEYRA_RIG_SESSION xfce, sway, gnome, lxqt, mate,
// plasma) read of them: the whole screen as the user sees it, where the tray shows the icon, how the compositor
// holds a window.
namespace RigDesktop {

// The session this test runs in (x11 unless the rig says otherwise).
QString session();
// When the rig's session is not `wanted` (with its panels laid out as `panel` says, VEYRA_RIG_PANEL of
// scripts/rig; empty for the session's default), runs this program again inside a rig of that session and gives its
// exit status; -1 when it already runs there (or outside any rig, where the test skips itself).
int runInside(const QString& wanted, int argc, char** argv, const QString& panel = {});
// The same for the plain X session with a screen of `size` (WIDTHxHEIGHT): runs this program again inside a rig
// whose screen has that size, unless this one's has.
int runOnScreen(const QString& size, int argc, char** argv);

// The whole screen, compositor and panels included (Xwayland alone shows only X windows): import on X11, grim on
// sway, the Shell's own screenshot call on GNOME.
QImage screenshot();
// The area of the tray icon in a panel along any edge (its brand-coloured bars), null when none shows.
QRect trayIcon(const QImage& screen);
// The part of the screen that panels leave free, as the session's compositor gives it.
QRect usableArea();

// sway: the node of the window of that title in the compositor's tree (null when none), with "floating" added.
QJsonObject swayWindow(const QString& title);
// The window that has the keyboard focus: its title.
QString focusedTitle();

} // namespace RigDesktop
