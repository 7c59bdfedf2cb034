#include "linux/clipboard/WaylandDataControlClipboard.h"

#include "logging/VeyraLog.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

using namespace Qt::StringLiterals;

// The interfaces of the wlr data-control protocol (version 1), as libwayland describes an interface.
namespace {
extern const wl_interface sourceInterface;
extern const wl_interface deviceInterface;
extern const wl_interface offerInterface;

const wl_interface* noTypes[] = { nullptr, nullptr };
const wl_interface* createSourceTypes[] = { &sourceInterface };
const wl_interface* getDeviceTypes[] = { &deviceInterface, &wl_seat_interface };
const wl_interface* sourceTypes[] = { &sourceInterface };
const wl_interface* offerTypes[] = { &offerInterface };

const wl_message managerRequests[] = {
    { "create_data_source", "n", createSourceTypes },
    { "get_data_device", "no", getDeviceTypes },
    { "destroy", "", noTypes },
};
const wl_message deviceRequests[] = {
    { "set_selection", "?o", sourceTypes },
    { "destroy", "", noTypes },
};
const wl_message deviceEvents[] = {
    { "data_offer", "n", offerTypes },
    { "selection", "?o", offerTypes },
    { "finished", "", noTypes },
};
const wl_message sourceRequests[] = {
    { "offer", "s", noTypes },
    { "destroy", "", noTypes },
};
const wl_message sourceEvents[] = {
    { "send", "sh", noTypes },
    { "cancelled", "", noTypes },
};
const wl_message offerRequests[] = {
    { "receive", "sh", noTypes },
    { "destroy", "", noTypes },
};
const wl_message offerEvents[] = {
    { "offer", "s", noTypes },
};

const wl_interface managerInterface = { "zwlr_data_control_manager_v1", 1, 3, managerRequests, 0, nullptr };
const wl_interface deviceInterface = { "zwlr_data_control_device_v1", 1, 2, deviceRequests, 3, deviceEvents };
const wl_interface sourceInterface = { "zwlr_data_control_source_v1", 1, 2, sourceRequests, 2, sourceEvents };
const wl_interface offerInterface = { "zwlr_data_control_offer_v1", 1, 2, offerRequests, 1, offerEvents };

enum : uint32_t {
    managerCreateSource = 0,
    managerGetDevice = 1,
    managerDestroy = 2,
    deviceSetSelection = 0,
    deviceDestroy = 1,
    sourceOffer = 0,
    sourceDestroy = 1,
    offerDestroy = 1,
};

// What other programs ask for when they paste text.
constexpr const char* textTypes[] = { "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT" };

void destroyProxy(wl_proxy* proxy, uint32_t opcode)
{
    if (proxy)
        wl_proxy_marshal_flags(proxy, opcode, nullptr, wl_proxy_get_version(proxy), WL_MARSHAL_FLAG_DESTROY);
}

WaylandDataControlClipboard* owner(void* data)
{
    return static_cast<WaylandDataControlClipboard*>(data);
}

struct DeviceListener {
    void (*dataOffer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
};
const DeviceListener deviceListener = {
    [](void*, wl_proxy*, wl_proxy*) {},
    [](void* data, wl_proxy*, wl_proxy* offer) { owner(data)->handleSelection(offer); },
    [](void* data, wl_proxy*) { owner(data)->handleFinished(); },
};

struct SourceListener {
    void (*send)(void*, wl_proxy*, const char*, int32_t);
    void (*cancelled)(void*, wl_proxy*);
};
const SourceListener sourceListener = {
    [](void* data, wl_proxy* source, const char* mimeType, int32_t fd) {
        owner(data)->handleSend(source, mimeType, fd);
    },
    [](void* data, wl_proxy* source) { owner(data)->handleCancelled(source); },
};

const wl_registry_listener registryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        // The first seat: a desktop session has one.
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && !owner(data)->hasSeat()) {
            owner(data)->setSeat(static_cast<wl_proxy*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
        } else if (std::strcmp(interface, managerInterface.name) == 0) {
            owner(data)->setManager(static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerInterface, 1)));
        }
    },
    [](void*, wl_registry*, uint32_t) {},
};
} // namespace

std::unique_ptr<WaylandDataControlClipboard> WaylandDataControlClipboard::connect(QObject* parent)
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return nullptr;
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        VeyraLog::appState().notice(u"The Wayland display does not answer; the clipboard goes through Qt"_s);
        return nullptr;
    }
    std::unique_ptr<WaylandDataControlClipboard> clipboard(new WaylandDataControlClipboard(display, parent));
    if (!clipboard->m_manager || !clipboard->m_seat) {
        VeyraLog::appState().info(u"The Wayland compositor offers no data control; the clipboard goes through Qt"_s);
        return nullptr;
    }
    return clipboard;
}

WaylandDataControlClipboard::WaylandDataControlClipboard(wl_display* display, QObject* parent)
    : QObject(parent)
    , m_display(display)
{
    m_registry = reinterpret_cast<wl_proxy*>(wl_display_get_registry(m_display));
    wl_registry_add_listener(reinterpret_cast<wl_registry*>(m_registry), &registryListener, this);
    wl_display_roundtrip(m_display);
    if (!m_manager || !m_seat)
        return;
    m_device = wl_proxy_marshal_flags(
        m_manager, managerGetDevice, &deviceInterface, wl_proxy_get_version(m_manager), 0, nullptr, m_seat);
    wl_proxy_add_listener(m_device, reinterpret_cast<void (**)()>(const_cast<DeviceListener*>(&deviceListener)), this);
    wl_display_roundtrip(m_display);
    m_notifier = new QSocketNotifier(wl_display_get_fd(m_display), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &WaylandDataControlClipboard::dispatch);
}

WaylandDataControlClipboard::~WaylandDataControlClipboard()
{
    delete m_notifier;
    destroyProxy(m_source, sourceDestroy);
    destroyProxy(m_offer, offerDestroy);
    destroyProxy(m_device, deviceDestroy);
    destroyProxy(m_manager, managerDestroy);
    if (m_seat)
        wl_proxy_destroy(m_seat);
    if (m_registry)
        wl_proxy_destroy(m_registry);
    wl_display_disconnect(m_display);
}

void WaylandDataControlClipboard::dispatch()
{
    // Only what arrived: the notifier says the socket is readable.
    if (wl_display_prepare_read(m_display) == 0) {
        wl_display_read_events(m_display);
    }
    wl_display_dispatch_pending(m_display);
    wl_display_flush(m_display);
}

bool WaylandDataControlClipboard::setText(const QString& text)
{
    if (!m_device)
        return false;
    m_text = text.toUtf8();
    destroyProxy(m_source, sourceDestroy);
    m_source = wl_proxy_marshal_flags(
        m_manager, managerCreateSource, &sourceInterface, wl_proxy_get_version(m_manager), 0, nullptr);
    wl_proxy_add_listener(m_source, reinterpret_cast<void (**)()>(const_cast<SourceListener*>(&sourceListener)), this);
    for (const char* type : textTypes)
        wl_proxy_marshal_flags(m_source, sourceOffer, nullptr, wl_proxy_get_version(m_source), 0, type);
    wl_proxy_marshal_flags(m_device, deviceSetSelection, nullptr, wl_proxy_get_version(m_device), 0, m_source);
    if (wl_display_roundtrip(m_display) < 0) {
        VeyraLog::appState().error(u"The Wayland connection failed while setting the clipboard"_s);
        m_source = nullptr;
        return false;
    }
    return m_source != nullptr;
}

void WaylandDataControlClipboard::handleSend(wl_proxy* source, const char*, int fd)
{
    if (source == m_source) {
        // A reader that goes away early must not end the program with SIGPIPE, nor one that never reads block it.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        struct sigaction previous { };
        struct sigaction ignore { };
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
        qsizetype written = 0;
        while (written < m_text.size()) {
            const ssize_t n = ::write(fd, m_text.constData() + written, size_t(m_text.size() - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
    ::close(fd);
}

void WaylandDataControlClipboard::handleCancelled(wl_proxy* source)
{
    if (source == m_source)
        m_source = nullptr;
    destroyProxy(source, sourceDestroy);
}

void WaylandDataControlClipboard::handleSelection(wl_proxy* offer)
{
    // Only the latest offer is valid; nothing here reads the clipboard.
    if (m_offer && m_offer != offer)
        destroyProxy(m_offer, offerDestroy);
    m_offer = offer;
}

void WaylandDataControlClipboard::handleFinished()
{
    VeyraLog::appState().notice(u"The Wayland compositor ended the clipboard's data control"_s);
    destroyProxy(m_source, sourceDestroy);
    m_source = nullptr;
    destroyProxy(m_device, deviceDestroy);
    m_device = nullptr;
}
