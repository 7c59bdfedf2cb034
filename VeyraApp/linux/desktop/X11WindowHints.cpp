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

// A property of 32-bit values (CARDINAL or WINDOW), empty when the window has none.
QList<quint32> values(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<quint32> found;
    if (property == XCB_ATOM_NONE)
        return found;
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        found = QList<quint32>(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return found;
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

X11WindowHints::Reserved X11WindowHints::reservedEdges()
{
    Reserved reserved;
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return reserved;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return reserved;
    reserved.root = QSize(screen->width_in_pixels, screen->height_in_pixels);
    const xcb_atom_t partial = atom(connection, "_NET_WM_STRUT_PARTIAL");
    const xcb_atom_t whole = atom(connection, "_NET_WM_STRUT");
    const QList<quint32> clients
        = values(connection, screen->root, atom(connection, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    for (const quint32 client : clients) {
        QList<quint32> strut = values(connection, client, partial, XCB_ATOM_CARDINAL);
        if (strut.isEmpty())
            strut = values(connection, client, whole, XCB_ATOM_CARDINAL);
        if (!strut.isEmpty())
            reserved.struts.append(strut);
    }
    const QList<quint32> areas = values(connection, screen->root, atom(connection, "_NET_WORKAREA"), XCB_ATOM_CARDINAL);
    const QList<quint32> current
        = values(connection, screen->root, atom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const qsizetype at = 4 * qsizetype(current.value(0));
    if (areas.size() >= at + 4)
        reserved.workArea = QRect(int(areas[at]), int(areas[at + 1]), int(areas[at + 2]), int(areas[at + 3]));
    else if (areas.size() >= 4)
        reserved.workArea = QRect(int(areas[0]), int(areas[1]), int(areas[2]), int(areas[3]));
    return reserved;
}
