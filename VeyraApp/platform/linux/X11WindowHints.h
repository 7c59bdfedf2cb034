#pragma once

class QWindow;

// What Qt cannot say to an X11 window manager for a floating panel: show it on every workspace.
namespace X11WindowHints {
// Marks a not-yet-shown window sticky and on all desktops (_NET_WM_STATE_STICKY, _NET_WM_DESKTOP 0xFFFFFFFF).
// Does nothing outside X11.
void showOnAllDesktops(QWindow& window);
} // namespace X11WindowHints
