// Reading every text of a 2,000-element Qt window and of a 5,000-element Chromium document, through
// AccessibilityApi read on the calling thread (the program reads on a thread of its own instead, readOnOwnThread)
// and, for comparison, through plain per-node walks of the same trees: libatspi with its cache off, and one synchronous
// GDBus call per attribute and per child (libatspi's own calls, for Chromium, whose events stall libatspi's synchronous
// calls when no main loop runs). Run inside the test session: scripts/rig
// build/<preset>/bench/bench_accessibility_calling_thread
#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"

#include <QCoreApplication>
#include <QTest>
#include <atspi/atspi.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <gio/gio.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

std::unique_ptr<AccessibilityRig::TestProgram> qtWindow;
std::unique_ptr<AccessibilityRig::TestProgram> browser;
const QString browserTitle = u"Meet - abc-defg-hij"_s;

// The plain walk: one synchronous libatspi call per attribute and per child, nothing cached.
void plainWalk(AtspiAccessible* element, int depth, int maxDepth, int maxElements, int& visited, int& texts)
{
    if (depth >= maxDepth || visited >= maxElements)
        return;
    ++visited;
    GError* error = nullptr;
    const auto take = [&](gchar* text) {
        if (text && *text)
            ++texts;
        g_free(text);
        g_clear_error(&error);
    };
    if (AtspiText* text = atspi_accessible_get_text_iface(element)) {
        if (atspi_accessible_get_child_count(element, nullptr) == 0)
            take(atspi_text_get_text(text, 0, -1, &error));
        g_object_unref(text);
    }
    take(atspi_accessible_get_name(element, &error));
    take(atspi_accessible_get_description(element, &error));
    take(atspi_accessible_get_localized_role_name(element, &error));
    const gint count = atspi_accessible_get_child_count(element, &error);
    g_clear_error(&error);
    for (gint i = 0; i < count && visited < maxElements; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(element, i, &error);
        g_clear_error(&error);
        if (!child)
            continue;
        const AtspiRole role = atspi_accessible_get_role(child, nullptr);
        if (role != ATSPI_ROLE_MENU_BAR && role != ATSPI_ROLE_MENU && role != ATSPI_ROLE_MENU_ITEM
            && role != ATSPI_ROLE_SCROLL_BAR && role != ATSPI_ROLE_IMAGE && role != ATSPI_ROLE_SLIDER)
            plainWalk(child, depth + 1, maxDepth, maxElements, visited, texts);
        g_object_unref(child);
    }
}

AtspiAccessible* plainWindow(qint64 pid, const QString& titlePart)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    AtspiAccessible* found = nullptr;
    const gint applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint i = 0; i < applications && !found; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (atspi_accessible_get_process_id(application, nullptr) == static_cast<guint>(pid)) {
            atspi_accessible_set_cache_mask(application, ATSPI_CACHE_NONE);
            const gint windows = atspi_accessible_get_child_count(application, nullptr);
            for (gint w = 0; w < windows && !found; ++w) {
                AtspiAccessible* window = atspi_accessible_get_child_at_index(application, w, nullptr);
                gchar* name = window ? atspi_accessible_get_name(window, nullptr) : nullptr;
                if (name && QString::fromUtf8(name).contains(titlePart))
                    found = window;
                else if (window)
                    g_object_unref(window);
                g_free(name);
            }
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

// The same walk as one synchronous D-Bus call per attribute and per child, on a connection of its own.
struct SyncWalk {
    GDBusConnection* bus = nullptr;
    QByteArray name;
    int visited = 0;
    int texts = 0;

    GVariant* call(
        const QByteArray& path, const char* interface, const char* method, GVariant* parameters, const char* type)
    {
        return g_dbus_connection_call_sync(bus, name.constData(), path.constData(), interface, method, parameters,
            G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NO_AUTO_START, AtspiAccessibilityApi::callTimeoutMs, nullptr,
            nullptr);
    }
    void text(GVariant* reply)
    {
        if (!reply)
            return;
        GVariant* value = g_variant_get_child_value(reply, 0);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
            GVariant* inner = g_variant_get_variant(value);
            g_variant_unref(value);
            value = inner;
        }
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) && *g_variant_get_string(value, nullptr))
            ++texts;
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    quint32 role(const QByteArray& path)
    {
        GVariant* reply = call(path, "org.a11y.atspi.Accessible", "GetRole", nullptr, "(u)");
        quint32 result = 0;
        if (reply) {
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
        }
        return result;
    }
    void walk(const QByteArray& path, int depth, int maxDepth, int maxElements)
    {
        if (depth >= maxDepth || visited >= maxElements)
            return;
        ++visited;
        const quint32 ownRole = role(path);
        GVariant* count = call(path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", "ChildCount"), "(v)");
        gint32 children = 0;
        if (count) {
            GVariant* value = nullptr;
            g_variant_get(count, "(v)", &value);
            if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT32))
                children = g_variant_get_int32(value);
            g_variant_unref(value);
            g_variant_unref(count);
        }
        if (children == 0 && (ownRole == ATSPI_ROLE_STATIC || ownRole == ATSPI_ROLE_LABEL))
            text(call(path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"));
        text(call(path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)"));
        text(call(path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Description"), "(v)"));
        text(call(path, "org.a11y.atspi.Accessible", "GetLocalizedRoleName", nullptr, "(s)"));
        for (gint32 i = 0; i < children && visited < maxElements; ++i) {
            GVariant* reply
                = call(path, "org.a11y.atspi.Accessible", "GetChildAtIndex", g_variant_new("(i)", i), "((so))");
            if (!reply)
                continue;
            const gchar* childName = nullptr;
            const gchar* childPath = nullptr;
            g_variant_get(reply, "((&s&o))", &childName, &childPath);
            const QByteArray child(childPath);
            g_variant_unref(reply);
            const quint32 childRole = role(child);
            if (childRole != ATSPI_ROLE_MENU_BAR && childRole != ATSPI_ROLE_MENU && childRole != ATSPI_ROLE_MENU_ITEM
                && childRole != ATSPI_ROLE_SCROLL_BAR && childRole != ATSPI_ROLE_IMAGE
                && childRole != ATSPI_ROLE_SLIDER)
                walk(child, depth + 1, maxDepth, maxElements);
        }
    }
};

void readSynchronously(benchmark::State& state, AccessibilityRig::TestProgram* program, const QString& title,
    int maxDepth, int maxElements)
{
    if (!program) {
        state.SkipWithError("the program did not start");
        return;
    }
    SyncWalk walk;
    const QByteArray address = AccessibilityRig::accessibilityBusAddress().toUtf8();
    walk.bus = g_dbus_connection_new_for_address_sync(address.constData(),
        static_cast<GDBusConnectionFlags>(
            G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // The program's peer on the bus and its window's object path.
    QByteArray windowPath;
    GVariant* applications = g_dbus_connection_call_sync(walk.bus, "org.a11y.atspi.Registry",
        "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetChildren", nullptr,
        G_VARIANT_TYPE("(a(so))"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    GVariantIter* iter = nullptr;
    const gchar* busName = nullptr;
    const gchar* path = nullptr;
    g_variant_get(applications, "(a(so))", &iter);
    while (windowPath.isEmpty() && g_variant_iter_next(iter, "(&s&o)", &busName, &path)) {
        GVariant* pid = g_dbus_connection_call_sync(walk.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", busName), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
        guint32 value = 0;
        if (pid) {
            g_variant_get(pid, "(u)", &value);
            g_variant_unref(pid);
        }
        if (value != static_cast<guint32>(program->pid()))
            continue;
        walk.name = busName;
        GVariant* windows = walk.call(path, "org.a11y.atspi.Accessible", "GetChildren", nullptr, "(a(so))");
        GVariantIter* windowIter = nullptr;
        const gchar* windowBus = nullptr;
        const gchar* candidate = nullptr;
        g_variant_get(windows, "(a(so))", &windowIter);
        while (windowPath.isEmpty() && g_variant_iter_next(windowIter, "(&s&o)", &windowBus, &candidate)) {
            GVariant* name = walk.call(candidate, "org.freedesktop.DBus.Properties", "Get",
                g_variant_new("(ss)", "org.a11y.atspi.Accessible", "Name"), "(v)");
            GVariant* text = nullptr;
            g_variant_get(name, "(v)", &text);
            if (QString::fromUtf8(g_variant_get_string(text, nullptr)).contains(title))
                windowPath = candidate;
            g_variant_unref(text);
            g_variant_unref(name);
        }
        g_variant_iter_free(windowIter);
        g_variant_unref(windows);
    }
    g_variant_iter_free(iter);
    g_variant_unref(applications);
    if (windowPath.isEmpty()) {
        state.SkipWithError("window not found");
        g_object_unref(walk.bus);
        return;
    }
    for (auto _ : state) {
        walk.visited = 0;
        walk.texts = 0;
        walk.walk(windowPath, 0, maxDepth, maxElements);
    }
    state.counters["elements"] = walk.visited;
    state.counters["texts"] = walk.texts;
    g_object_unref(walk.bus);
}

// One reader kept across the iterations (its mirror, checked or refreshed at each scan's start), or a new
// reader for each iteration (a first fill).
void readThroughApi(benchmark::State& state, AccessibilityRig::TestProgram* program, const QString& title, int maxDepth,
    int maxElements, bool newReaderEachTime = false)
{
    if (!program) {
        state.SkipWithError("the program did not start");
        return;
    }
    auto api = std::make_unique<AtspiAccessibilityApi>();
    AccessibilityReading::Texts texts;
    quint64 calls = 0;
    qsizetype mirrored = 0;
    for (auto _ : state) {
        if (newReaderEachTime)
            api = std::make_unique<AtspiAccessibilityApi>();
        const quint64 before = api->callCount();
        api->beginScan();
        const AXElement window = AccessibilityReading::findWindow(*api, static_cast<qint32>(program->pid()), title);
        texts = AccessibilityReading::collectTexts(*api, window, maxDepth, maxElements);
        calls = api->callCount() - before;
        mirrored = api->mirroredObjectCount();
        benchmark::DoNotOptimize(texts);
    }
    state.counters["elements"] = texts.elements;
    state.counters["texts"] = static_cast<double>(texts.texts.size());
    state.counters["calls"] = static_cast<double>(calls);
    state.counters["mirrored"] = static_cast<double>(mirrored);
}

void readPlainly(benchmark::State& state, AccessibilityRig::TestProgram* program, const QString& title, int maxDepth,
    int maxElements)
{
    if (!program) {
        state.SkipWithError("the program did not start");
        return;
    }
    int visited = 0;
    int texts = 0;
    for (auto _ : state) {
        AtspiAccessible* window = plainWindow(program->pid(), title);
        if (!window) {
            state.SkipWithError("window not found");
            return;
        }
        visited = 0;
        texts = 0;
        plainWalk(window, 0, maxDepth, maxElements, visited, texts);
        g_object_unref(window);
    }
    state.counters["elements"] = visited;
    state.counters["texts"] = texts;
}

void BM_QtWindow_AccessibilityApi(benchmark::State& state)
{
    readThroughApi(state, qtWindow.get(), u"Zoom Meeting"_s, 20, 2000);
}
void BM_QtWindow_FirstFill(benchmark::State& state)
{
    readThroughApi(state, qtWindow.get(), u"Zoom Meeting"_s, 20, 2000, true);
}
void BM_ChromiumDocument_FirstFill(benchmark::State& state)
{
    readThroughApi(state, browser.get(), browserTitle, 30, 5000, true);
}
void BM_QtWindow_PlainLibatspiWalk(benchmark::State& state)
{
    readPlainly(state, qtWindow.get(), u"Zoom Meeting"_s, 20, 2000);
}
void BM_ChromiumDocument_AccessibilityApi(benchmark::State& state)
{
    readThroughApi(state, browser.get(), browserTitle, 30, 5000);
}
void BM_QtWindow_PlainSyncDBusWalk(benchmark::State& state)
{
    readSynchronously(state, qtWindow.get(), u"Zoom Meeting"_s, 20, 2000);
}
void BM_ChromiumDocument_PlainSyncDBusWalk(benchmark::State& state)
{
    readSynchronously(state, browser.get(), browserTitle, 30, 5000);
}

BENCHMARK(BM_QtWindow_AccessibilityApi)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QtWindow_FirstFill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ChromiumDocument_FirstFill)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QtWindow_PlainLibatspiWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChromiumDocument_AccessibilityApi)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_QtWindow_PlainSyncDBusWalk)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ChromiumDocument_PlainSyncDBusWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariable("VEYRA_RIG") != u"1"_s) {
        std::fprintf(stderr, "bench_accessibility_calling_thread: run it inside scripts/rig\n");
        return 2;
    }
    AccessibilityRig::setAccessibilityEnabled(true);
    atspi_init();
    atspi_set_timeout(AtspiAccessibilityApi::callTimeoutMs, AtspiAccessibilityApi::callTimeoutMs);
    qtWindow = AccessibilityRig::startFixtureApp(u"app_meeting_window"_s, { u"--elements"_s, u"2000"_s });
    browser = AccessibilityRig::startChromium(AccessibilityRig::webFixtureUrl(u"meet.html"_s, u"n=1800"_s));
    // Both trees complete: the Qt window's last row and Chromium's last list item are readable.
    AtspiAccessibilityApi probe;
    const bool ready = qtWindow && browser
        && QTest::qWaitFor(
            [&] {
                probe.beginScan();
                const AXElement window
                    = AccessibilityReading::findWindow(probe, static_cast<qint32>(browser->pid()), browserTitle);
                return AccessibilityReading::collectTexts(probe, window, 30, 6000).texts.contains(u"Guest 1800"_s);
            },
            30000);
    if (!ready)
        std::fprintf(stderr, "bench_accessibility_calling_thread: the fixture windows are not ready\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    qtWindow.reset();
    browser.reset();
    return 0;
}
