// A client on the accessibility bus that listens for focus changes, as every screen reader does: while one is
// registered, Qt's bridge sends the state and focus events it keeps back otherwise. Prints "listening" once
// registered, then one line per focus gained: "focused ROLE\tNAME\tWHERE", WHERE being "showing", "not showing"
// (the element's showing state is off) or "outside its window" (its extents on the screen leave its window's).
#include <atspi/atspi.h>
#include <cstdio>

namespace {
AtspiRect* screenExtents(AtspiAccessible* accessible)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
    if (!component)
        return nullptr;
    AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    return rect;
}

// The window that holds the element: its ancestor whose parent is the application.
AtspiAccessible* windowOf(AtspiAccessible* accessible)
{
    AtspiAccessible* current = static_cast<AtspiAccessible*>(g_object_ref(accessible));
    for (int depth = 0; depth < 100; ++depth) {
        AtspiAccessible* parent = atspi_accessible_get_parent(current, nullptr);
        if (!parent)
            break;
        if (atspi_accessible_get_role(parent, nullptr) == ATSPI_ROLE_APPLICATION) {
            g_object_unref(parent);
            return current;
        }
        g_object_unref(current);
        current = parent;
    }
    g_object_unref(current);
    return nullptr;
}

const char* where(AtspiAccessible* accessible)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    if (!showing)
        return "not showing";
    const char* answer = "showing";
    AtspiAccessible* window = windowOf(accessible);
    AtspiRect* own = screenExtents(accessible);
    AtspiRect* frame = window && window != accessible ? screenExtents(window) : nullptr;
    if (own && frame && frame->width > 0 && own->width > 0
        && (own->x < frame->x || own->y < frame->y || own->x + own->width > frame->x + frame->width
            || own->y + own->height > frame->y + frame->height))
        answer = "outside its window";
    g_free(own);
    g_free(frame);
    if (window)
        g_object_unref(window);
    return answer;
}

void onFocus(AtspiEvent* event, void*)
{
    if (event->detail1 == 1 && event->source) {
        gchar* role = atspi_accessible_get_role_name(event->source, nullptr);
        gchar* name = atspi_accessible_get_name(event->source, nullptr);
        std::printf("focused %s\t%s\t%s\n", role ? role : "", name ? name : "", where(event->source));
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
