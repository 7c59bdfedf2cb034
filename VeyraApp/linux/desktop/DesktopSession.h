#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Which desktop the program runs in, read from the session's environment, and what follows for its windows.
namespace DesktopSession {

enum class Kind {
    X11, // an X11 session, whatever its desktop
    Gnome, // GNOME Shell on Wayland
    Sway, // sway on Wayland
    OtherWayland, // another Wayland compositor
};

Kind kind(const QProcessEnvironment& environment);
// Whether XDG_CURRENT_DESKTOP names GNOME (on X11 or Wayland).
bool isGnome(const QProcessEnvironment& environment);

// The Qt platform to ask for before the application starts, empty for Qt's own choice. In a Wayland session
// that offers Xwayland it is "xcb": a Wayland client cannot place its windows (the popover next to the tray icon,
// the alert panel at the top right), is given the focus when it shows one, and may not set the clipboard unless
// it had the last input. A platform the user chose (QT_QPA_PLATFORM) is kept.
QByteArray preferredQtPlatform(const QProcessEnvironment& environment);

// One line for the log: the session and the platform chosen.
QString describe(const QProcessEnvironment& environment, const QString& platformName);

} // namespace DesktopSession
