#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QRegion;
class QWindow;

// What Qt cannot say to an X11 window manager for a floating panel or a popover (show it on every workspace, keep
// it out of the taskbar and the pager), nor read of the desktop's panels for the popover's place.
namespace X11WindowHints {
// Marks a not-yet-shown window sticky and on all desktops (_NET_WM_STATE_STICKY, _NET_WM_DESKTOP 0xFFFFFFFF).
// Does nothing outside X11.
void showOnAllDesktops(QWindow& window);
// Keeps a not-yet-shown window out of taskbars and pagers (_NET_WM_STATE_SKIP_TASKBAR, _NET_WM_STATE_SKIP_PAGER).
// The window manager drops these states when the window is hidden: call it before every show. Does nothing
// outside X11.
void skipTaskbarAndPager(QWindow& window);
// Both of the above, for the alert panel.
void floatingPanel(QWindow& window);
// Whether a compositing manager runs on the display's default screen (it owns that screen's _NET_WM_CM_S<n>
// selection): only then do a translucent window's clear pixels show what lies below; without one they show black.
// False outside X11.
bool compositing();
// The window takes pointer input only inside `region` (its X input shape); elsewhere clicks reach what lies below.
// Does nothing outside X11.
void setInputRegion(QWindow& window, const QRegion& region);

// What the window manager and the panels publish of the screen's reserved edges.
struct Reserved {
    // The root window's size, which struts are measured from.
    QSize root;
    // Each managed window's _NET_WM_STRUT_PARTIAL, or its _NET_WM_STRUT where it has no partial one.
    QList<QList<quint32>> struts;
    // _NET_WORKAREA of the current desktop, null when none is published.
    QRect workArea;
};
// Empty outside X11.
Reserved reservedEdges();
} // namespace X11WindowHints
