#include "integration/support/DesktopWindows.h"

#include <QHash>
#include <QProcess>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace Qt::StringLiterals;

namespace DesktopWindows {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QStringList visibleWindows(const QString& title)
{
    const QString out = run(u"xdotool"_s, { u"search"_s, u"--onlyvisible"_s, u"--name"_s, u'^' + title + u'$' });
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

QRect windowGeometry(const QString& window)
{
    const QString out = run(u"xdotool"_s, { u"getwindowgeometry"_s, u"--shell"_s, window });
    QHash<QString, int> values;
    for (const QString& line : out.split(u'\n')) {
        const auto parts = line.split(u'=');
        if (parts.size() == 2)
            values.insert(parts[0], parts[1].toInt());
    }
    return { values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s), values.value(u"HEIGHT"_s) };
}

bool closeWindow(const QString& window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window.toULong());
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Sent checked, and the answer waited for: the X server drops a connection that hangs up with its last requests
    // still unread, so a request merely flushed before the disconnect is lost now and then.
    const xcb_void_cookie_t cookie = xcb_send_event_checked(
        connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool sent = !error && !xcb_connection_has_error(connection);
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

} // namespace DesktopWindows
