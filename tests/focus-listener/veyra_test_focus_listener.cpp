// A client on the accessibility bus that listens for focus changes, as every screen reader does: while one is
// registered, Qt's bridge sends the state and focus events it keeps back otherwise. Prints "listening" once
// registered, then one line per focus gained: "focused ROLE\tNAME\tshowing" (or "hidden" when the element was not
// on the screen as it took the focus).
#include <atspi/atspi.h>
#include <cstdio>

namespace {
void onFocus(AtspiEvent* event, void*)
{
    if (event->detail1 == 1 && event->source) {
        gchar* role = atspi_accessible_get_role_name(event->source, nullptr);
        gchar* name = atspi_accessible_get_name(event->source, nullptr);
        AtspiStateSet* states = atspi_accessible_get_state_set(event->source);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states)
            g_object_unref(states);
        std::printf("focused %s\t%s\t%s\n", role ? role : "", name ? name : "", showing ? "showing" : "hidden");
        std::fflush(stdout);
        g_free(role);
        g_free(name);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}
} // namespace

int main()
{
    if (atspi_init() < 0) {
        std::fprintf(stderr, "no accessibility bus\n");
        return 1;
    }
    AtspiEventListener* listener = atspi_event_listener_new(onFocus, nullptr, nullptr);
    GError* error = nullptr;
    if (!atspi_event_listener_register(listener, "object:state-changed:focused", &error)) {
        std::fprintf(stderr, "could not listen: %s\n", error ? error->message : "");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
}
