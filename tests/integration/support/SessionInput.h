#pragma once

#include <QPoint>
#include <QString>
#include <memory>

struct wl_display;
struct wl_proxy;

// A pointer (and, on GNOME Shell, a keyboard) for the rig's sessions, giving input as a user's hand does: on sway
// a virtual pointer device (the wlr protocol), on GNOME Shell Mutter's remote-desktop session, on X11 xdotool.
// The headless compositors have no input devices of their own.
class SessionInput {
public:
    SessionInput();
    ~SessionInput();

    enum Button { Primary, Secondary, Middle };

    bool isReady() const { return m_ready; }
    // Why not, when not ready.
    const QString& error() const { return m_error; }
    // Moves the pointer to `point` (layout coordinates) and clicks that button `count` times.
    bool click(QPoint point, int count = 1, Button which = Primary);
    // Presses and releases a key (evdev code); on GNOME Shell this gives the seat a keyboard, which Wayland
    // clipboard readers need.
    bool tapKey(unsigned keycode);

private:
    bool moveTo(QPoint point);
    // GNOME Shell: presses or releases a key.
    bool setKey(unsigned keycode, bool pressed);

    QString m_session;
    bool m_ready = false;
    QString m_error;
    // sway
    wl_display* m_display = nullptr;
    wl_proxy* m_seat = nullptr;
    wl_proxy* m_manager = nullptr;
    wl_proxy* m_pointer = nullptr;
    // GNOME Shell
    QString m_remoteSession;
};
