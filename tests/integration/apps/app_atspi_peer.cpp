// An application on the accessibility bus that says it is Chromium and offers a connection of its own at an
// address given to it; its tree is the application alone (no window).
//
//   app_atspi_peer --offer ADDRESS
//
// Registered with the accessibility registry, it answers its toolkit's name, GetApplicationBusAddress with ADDRESS
// and the application object's role, name and (no) children; anything else gets an error.
#include <cstdio>
#include <cstring>
#include <string>
#include <systemd/sd-bus.h>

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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--offer") != 0) {
        std::fprintf(stderr, "usage: app_atspi_peer --offer ADDRESS\n");
        return 2;
    }
    offered = argv[2];
    sd_bus* session = nullptr;
    sd_bus_message* reply = nullptr;
    const char* address = nullptr;
    if (sd_bus_open_user(&session) < 0
        || sd_bus_call_method(
               session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, &reply, "")
            < 0
        || sd_bus_message_read(reply, "s", &address) < 0) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0 || sd_bus_set_address(bus, address) < 0 || sd_bus_set_bus_client(bus, 1) < 0
        || sd_bus_start(bus) < 0) {
        std::fprintf(stderr, "cannot connect to the accessibility bus\n");
        return 1;
    }
    sd_bus_message_unref(reply);
    sd_bus_add_fallback(bus, nullptr, "/org/a11y/atspi/accessible", answer, nullptr);
    const char* unique = nullptr;
    sd_bus_get_unique_name(bus, &unique);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_call_method(bus, "org.a11y.atspi.Registry", rootPath, "org.a11y.atspi.Socket", "Embed", &error, nullptr,
            "(so)", unique, rootPath)
        < 0) {
        std::fprintf(stderr, "not embedded: %s\n", error.message ? error.message : "");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        const int r = sd_bus_process(bus, nullptr);
        if (r < 0)
            return 0;
        if (r == 0)
            sd_bus_wait(bus, UINT64_MAX);
    }
}
