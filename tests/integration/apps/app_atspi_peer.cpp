// An application on the accessibility bus that says it is Chromium and offers a connection of its own at an
// address given to it; its tree is the application alone (no window).
//
//   app_atspi_peer --offer ADDRESS
//   app_atspi_peer --flood bus|direct
//
// Registered with the accessibility registry, it answers its toolkit's name, GetApplicationBusAddress with ADDRESS
// and the application object's role, name and (no) children; anything else gets an error. With --flood it sends
// children-changed signals without pause, whenever its socket takes them: over the accessibility bus, or over each
// connection made to the socket of its own that it then offers (and serves as it answers over the bus), saying
// "connected" once the first is up.
#include "linux/accessibility/SdBusOwners.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr char rootPath[] = "/org/a11y/atspi/accessible/root";
constexpr unsigned applicationRole = 75;
std::string offered;

int answer(sd_bus_message* call, void*, sd_bus_error* error)
{
    const char* member = sd_bus_message_get_member(call);
    const char* interface = sd_bus_message_get_interface(call);
    if (!member || !interface)
        return 0;
    const auto is
        = [&](const char* i, const char* m) { return std::strcmp(interface, i) == 0 && std::strcmp(member, m) == 0; };
    if (is("org.freedesktop.DBus.Properties", "Get")) {
        const char* of = nullptr;
        const char* property = nullptr;
        if (sd_bus_message_read(call, "ss", &of, &property) < 0)
            return -EINVAL;
        if (std::strcmp(property, "ToolkitName") == 0)
            return sd_bus_reply_method_return(call, "v", "s", "Chromium");
        if (std::strcmp(property, "Name") == 0 || std::strcmp(property, "Description") == 0)
            return sd_bus_reply_method_return(call, "v", "s", "");
        if (std::strcmp(property, "ChildCount") == 0)
            return sd_bus_reply_method_return(call, "v", "i", 0);
        return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_PROPERTY, property);
    }
    if (is("org.freedesktop.DBus.Properties", "GetAll"))
        return sd_bus_reply_method_return(call, "a{sv}", 2, "Name", "s", "", "Description", "s", "");
    if (is("org.a11y.atspi.Application", "GetApplicationBusAddress"))
        return sd_bus_reply_method_return(call, "s", offered.c_str());
    if (is("org.a11y.atspi.Accessible", "GetRole"))
        return sd_bus_reply_method_return(call, "u", applicationRole);
    if (is("org.a11y.atspi.Accessible", "GetChildren"))
        return sd_bus_reply_method_return(call, "a(so)", 0);
    return sd_bus_error_set(error, SD_BUS_ERROR_UNKNOWN_METHOD, member);
}

// As many signals as the connection's socket takes now, a few at a time.
void flood(sd_bus* connection)
{
    pollfd writable { sd_bus_get_fd(connection), POLLOUT, 0 };
    if (poll(&writable, 1, 0) <= 0)
        return;
    for (int i = 0; i < 16; ++i) {
        SdBus::Message message;
        const int made = sd_bus_message_new_signal(
            connection, SdBus::out(message), rootPath, "org.a11y.atspi.Event.Object", "ChildrenChanged");
        if (made >= 0 && sd_bus_message_append(message.get(), "siiv", "add", 0, 0, "i", 0) >= 0)
            sd_bus_send(connection, message.get(), nullptr);
    }
}

// A socket of its own to offer; its listening descriptor, -1 when none could be made.
int listenOwnSocket(std::string& address)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string path = std::string(runtime && *runtime ? runtime : "/tmp") + "/app_atspi_peer-"
        + std::to_string(getpid()) + ".socket";
    sockaddr_un name {};
    name.sun_family = AF_UNIX;
    if (path.size() >= sizeof name.sun_path)
        return -1;
    std::memcpy(name.sun_path, path.c_str(), path.size());
    unlink(path.c_str());
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&name), sizeof name) < 0 || listen(listener, 4) < 0)
        return -1;
    address = "unix:path=" + path;
    return listener;
}
} // namespace

int main(int argc, char** argv)
{
    const bool flooding = argc == 3 && std::strcmp(argv[1], "--flood") == 0;
    const bool direct = flooding && std::strcmp(argv[2], "direct") == 0;
    if (argc != 3 || (!flooding && std::strcmp(argv[1], "--offer") != 0)
        || (flooding && !direct && std::strcmp(argv[2], "bus") != 0)) {
        std::fprintf(stderr, "usage: app_atspi_peer --offer ADDRESS | --flood bus|direct\n");
        return 2;
    }
    int listener = -1;
    if (direct && (listener = listenOwnSocket(offered)) < 0) {
        std::fprintf(stderr, "no socket of its own: %s\n", std::strerror(errno));
        return 1;
    }
    if (!flooding)
        offered = argv[2];
    SdBus::FlushingBus session;
    SdBus::Message reply;
    const char* address = nullptr;
    const int opened = sd_bus_open_user(SdBus::out(session));
    const int asked = opened < 0 ? opened
                                 : sd_bus_call_method(session.get(), "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                     "GetAddress", nullptr, SdBus::out(reply), "");
    if (asked < 0 || sd_bus_message_read(reply.get(), "s", &address) < 0) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    SdBus::FlushingBus owned;
    const int made = sd_bus_new(SdBus::out(owned));
    sd_bus* bus = owned.get();
    if (made < 0 || sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0
        || sd_bus_start(bus) < 0) {
        std::fprintf(stderr, "cannot connect to the accessibility bus\n");
        return 1;
    }
    reply.reset();
    sd_bus_add_fallback(bus, nullptr, "/org/a11y/atspi/accessible", answer, nullptr);
    const char* unique = nullptr;
    sd_bus_get_unique_name(bus, &unique);
    SdBus::Error error;
    if (sd_bus_call_method(bus, "org.a11y.atspi.Registry", rootPath, "org.a11y.atspi.Socket", "Embed", &error, nullptr,
            "(so)", unique, rootPath)
        < 0) {
        std::fprintf(stderr, "not embedded: %s\n", error.message ? error.message : "");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    if (!flooding) {
        for (;;) {
            const int r = sd_bus_process(bus, nullptr);
            if (r < 0)
                return 0;
            if (r == 0)
                sd_bus_wait(bus, UINT64_MAX);
        }
    }
    std::vector<SdBus::ClosingBus> connections;
    bool announced = false; // "connected" is said once a connection of its own is up
    for (;;) {
        int r = 0;
        while ((r = sd_bus_process(bus, nullptr)) > 0) { }
        if (r < 0)
            return 0;
        if (!direct)
            flood(bus);
        if (const int accepted = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK); accepted >= 0) {
            SdBus::ClosingBus connection;
            sd_id128_t id {};
            sd_id128_randomize(&id);
            const int created = sd_bus_new(SdBus::out(connection));
            if (created >= 0 && sd_bus_set_fd(connection.get(), accepted, accepted) >= 0
                && sd_bus_set_server(connection.get(), 1, id) >= 0
                && sd_bus_add_fallback(connection.get(), nullptr, "/org/a11y/atspi/accessible", answer, nullptr) >= 0
                && sd_bus_start(connection.get()) >= 0)
                connections.push_back(std::move(connection));
        }
        for (auto it = connections.begin(); it != connections.end();) {
            while ((r = sd_bus_process(it->get(), nullptr)) > 0) { }
            if (r < 0) {
                it = connections.erase(it);
                continue;
            }
            if (sd_bus_is_ready(it->get()) > 0) {
                if (!announced) {
                    std::printf("connected\n");
                    std::fflush(stdout);
                    announced = true;
                }
                flood(it->get());
            }
            ++it;
        }
        // Waits only while no socket takes more.
        std::vector<pollfd> fds { { sd_bus_get_fd(bus), short(POLLIN | (direct ? 0 : POLLOUT)), 0 } };
        if (listener >= 0)
            fds.push_back({ listener, POLLIN, 0 });
        for (const SdBus::ClosingBus& connection : connections)
            fds.push_back({ sd_bus_get_fd(connection.get()), short(POLLIN | POLLOUT), 0 });
        poll(fds.data(), fds.size(), 100);
    }
}
