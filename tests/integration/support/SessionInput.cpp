#include "integration/support/SessionInput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <cstring>
#include <wayland-client.h>

using namespace Qt::StringLiterals;

namespace {
// The wlr virtual-pointer protocol (version 1), as libwayland describes an interface.
extern const wl_interface pointerInterface;
const wl_interface* noTypes[] = { nullptr, nullptr, nullptr, nullptr, nullptr };
const wl_interface* createTypes[] = { &wl_seat_interface, &pointerInterface };
const wl_message managerRequests[] = { { "create_virtual_pointer", "?on", createTypes } };
const wl_message pointerRequests[] = {
    { "motion", "uff", noTypes },
    { "motion_absolute", "uuuuu", noTypes },
    { "button", "uuu", noTypes },
    { "axis", "uuf", noTypes },
    { "frame", "", noTypes },
    { "axis_source", "u", noTypes },
    { "axis_stop", "uu", noTypes },
    { "axis_discrete", "uufi", noTypes },
    { "destroy", "", noTypes },
};
const wl_interface managerInterface = { "zwlr_virtual_pointer_manager_v1", 1, 1, managerRequests, 0, nullptr };
const wl_interface pointerInterface = { "zwlr_virtual_pointer_v1", 1, 9, pointerRequests, 0, nullptr };
enum : uint32_t { motionAbsolute = 1, button = 2, frame = 4, destroyPointer = 8 };
constexpr uint32_t leftButton = 0x110; // BTN_LEFT
constexpr uint32_t rightButton = 0x111; // BTN_RIGHT
constexpr uint32_t middleButton = 0x112; // BTN_MIDDLE
constexpr int layoutWidth = 1280;
constexpr int layoutHeight = 800;

struct Globals {
    wl_proxy* seat = nullptr;
    wl_proxy* manager = nullptr;
};
const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* globals = static_cast<Globals*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
            globals->seat = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (std::strcmp(interface, managerInterface.name) == 0)
            globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1));
    },
    [](void*, wl_registry*, uint32_t) {},
};

uint32_t now()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return uint32_t(clock.elapsed());
}

const QString remoteDesktop = u"org.gnome.Mutter.RemoteDesktop"_s;
const QString remoteSessionInterface = u"org.gnome.Mutter.RemoteDesktop.Session"_s;

QDBusMessage callRemote(const QString& path, const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(remoteDesktop, path, interface, method);
    message.setArguments(args);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("%s: %s", qPrintable(method), qPrintable(reply.errorMessage()));
    return reply;
}
} // namespace

SessionInput::SessionInput()
    : m_session(qEnvironmentVariable("VEYRA_RIG_SESSION", u"x11"_s))
{
    if (m_session == u"sway"_s) {
        m_display = wl_display_connect(nullptr);
        if (!m_display) {
            m_error = u"no Wayland display"_s;
            return;
        }
        Globals globals;
        auto* registry = wl_display_get_registry(m_display);
        wl_registry_add_listener(registry, &registryListener, &globals);
        wl_display_roundtrip(m_display);
        wl_registry_destroy(registry);
        m_seat = globals.seat;
        m_manager = globals.manager;
        if (!m_manager) {
            m_error = u"the compositor offers no virtual pointer"_s;
            return;
        }
        m_pointer = wl_proxy_marshal_flags(
            m_manager, 0, &pointerInterface, wl_proxy_get_version(m_manager), 0, m_seat, nullptr);
        wl_display_roundtrip(m_display);
        // The panel binds its pointer once the seat announces one.
        QTest::qWait(300);
        m_ready = true;
    } else if (m_session == u"gnome"_s) {
        const QDBusMessage created
            = callRemote(u"/org/gnome/Mutter/RemoteDesktop"_s, remoteDesktop, u"CreateSession"_s, {});
        if (created.type() != QDBusMessage::ReplyMessage) {
            m_error = created.errorMessage();
            return;
        }
        m_remoteSession = created.arguments().value(0).value<QDBusObjectPath>().path();
        const QDBusMessage started = callRemote(m_remoteSession, remoteSessionInterface, u"Start"_s, {});
        if (started.type() != QDBusMessage::ReplyMessage) {
            m_error = started.errorMessage();
            return;
        }
        m_ready = true;
    } else {
        m_ready = true;
    }
}

SessionInput::~SessionInput()
{
    if (m_pointer)
        wl_proxy_marshal_flags(m_pointer, destroyPointer, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    if (m_manager)
        wl_proxy_destroy(m_manager);
    if (m_seat)
        wl_proxy_destroy(m_seat);
    if (m_display)
        wl_display_disconnect(m_display);
    if (!m_remoteSession.isEmpty())
        callRemote(m_remoteSession, remoteSessionInterface, u"Stop"_s, {});
}

bool SessionInput::moveTo(QPoint point)
{
    if (m_pointer) {
        wl_proxy_marshal_flags(m_pointer, motionAbsolute, nullptr, 1, 0, now(), uint32_t(point.x()),
            uint32_t(point.y()), uint32_t(layoutWidth), uint32_t(layoutHeight));
        wl_proxy_marshal_flags(m_pointer, frame, nullptr, 1, 0);
        return wl_display_roundtrip(m_display) >= 0;
    }
    if (!m_remoteSession.isEmpty()) {
        // Relative motion only (absolute needs a screen cast): first into the bottom right corner (the top left
        // one is the Shell's hot corner), then there.
        for (const QPointF delta :
            { QPointF(layoutWidth, layoutHeight), QPointF(point) - QPointF(layoutWidth - 1, layoutHeight - 1) }) {
            if (callRemote(
                    m_remoteSession, remoteSessionInterface, u"NotifyPointerMotionRelative"_s, { delta.x(), delta.y() })
                    .type()
                != QDBusMessage::ReplyMessage)
                return false;
        }
        return true;
    }
    return QProcess::execute(u"xdotool"_s, { u"mousemove"_s, QString::number(point.x()), QString::number(point.y()) })
        == 0;
}

bool SessionInput::click(QPoint point, int count, Button which)
{
    if (!m_ready || !moveTo(point))
        return false;
    const uint32_t code = which == Secondary ? rightButton : which == Middle ? middleButton : leftButton;
    const QString xButton = which == Secondary ? u"3"_s : which == Middle ? u"2"_s : u"1"_s;
    QTest::qWait(50);
    for (int i = 0; i < count; ++i) {
        if (m_pointer) {
            for (const uint32_t state : { 1u, 0u }) {
                wl_proxy_marshal_flags(m_pointer, button, nullptr, 1, 0, now(), code, state);
                wl_proxy_marshal_flags(m_pointer, frame, nullptr, 1, 0);
            }
            if (wl_display_roundtrip(m_display) < 0)
                return false;
        } else if (!m_remoteSession.isEmpty()) {
            for (const bool pressed : { true, false }) {
                if (callRemote(
                        m_remoteSession, remoteSessionInterface, u"NotifyPointerButton"_s, { int(code), pressed })
                        .type()
                    != QDBusMessage::ReplyMessage)
                    return false;
            }
        } else if (QProcess::execute(u"xdotool"_s, { u"click"_s, xButton }) != 0) {
            return false;
        }
        if (i + 1 < count)
            QTest::qWait(60);
    }
    return true;
}

bool SessionInput::tapKey(unsigned keycode)
{
    if (m_remoteSession.isEmpty())
        return m_ready;
    return setKey(keycode, true) && setKey(keycode, false);
}

bool SessionInput::setKey(unsigned keycode, bool pressed)
{
    return !m_remoteSession.isEmpty()
        && callRemote(m_remoteSession, remoteSessionInterface, u"NotifyKeyboardKeycode"_s, { keycode, pressed }).type()
        == QDBusMessage::ReplyMessage;
}
