#include "X11WindowHints.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QRegion>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_connection_t* x11Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Adds states to what an unmapped window holds: Qt merges its own states (above) into them when it maps it.
void appendStates(xcb_connection_t* connection, xcb_window_t id, std::initializer_list<const char*> names)
{
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    if (state == XCB_ATOM_NONE)
        return;
    for (const char* name : names) {
        const xcb_atom_t value = atom(connection, name);
        if (value != XCB_ATOM_NONE)
            xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, state, XCB_ATOM_ATOM, 32, 1, &value);
    }
}

} // namespace

void X11WindowHints::showOnAllDesktops(QWindow& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = xcb_window_t(window.winId());
    appendStates(connection, id, { "_NET_WM_STATE_STICKY" });
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    if (desktop != XCB_ATOM_NONE) {
        const uint32_t allDesktops = 0xFFFFFFFFu;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    }
    xcb_flush(connection);
}

void X11WindowHints::skipTaskbarAndPager(QWindow& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    appendStates(
        connection, xcb_window_t(window.winId()), { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" });
    xcb_flush(connection);
}

void X11WindowHints::floatingPanel(QWindow& window)
{
    showOnAllDesktops(window);
    skipTaskbarAndPager(window);
}

bool X11WindowHints::compositing()
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    // The screen Qt opened its windows on: the one the display name gives.
    int display = 0;
    int screen = 0;
    char* host = nullptr;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const xcb_atom_t selection = atom(connection, QByteArray("_NET_WM_CM_S" + QByteArray::number(screen)).constData());
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

void X11WindowHints::setInputRegion(QWindow& window, const QRegion& region)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region)
        rectangles.push_back({ int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()) });
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
        xcb_window_t(window.winId()), 0, 0, uint32_t(rectangles.size()), rectangles.data());
    xcb_flush(connection);
}
