#include "platform/linux/AtspiAccessibilityApi.h"

#include "logging/VeyraLog.h"
#include "platform/linux/AtspiCalls.h"
#include "platform/linux/AtspiRoles.h"
#include "platform/linux/AtspiText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <array>
#include <gio/gio.h>
#include <optional>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char accessibleInterface[] = "org.a11y.atspi.Accessible";
constexpr char registryName[] = "org.a11y.atspi.Registry";
constexpr char rootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char nullPath[] = "/org/a11y/atspi/null";
constexpr int maxInFlight = 256;
// A subtree prefetch goes a little past the deepest and largest walk (depth 30, 5000 elements).
constexpr int subtreeDepth = 32;
constexpr int subtreeElements = 6000;
constexpr int windowListElements = 256;
// Without a beginScan() what was read is dropped once no read came for this long: a scan reads back to
// back, scans come seconds apart.
constexpr qint64 cacheIdleMs = 2000;
constexpr qint64 reconnectIntervalMs = 2000;
// A mirrored application is read in full again this often, and when this many changes came in one scan.
constexpr qint64 mirrorRefreshMs = qint64(7) * 60 * 1000;
constexpr int changeStormEvents = 2000;
constexpr qint64 registrationSettleMs = 3000;
constexpr quint64 emptyGroupShare = 4;
// The changes that keep a mirror current (the registry tells applications which ones someone listens to).
constexpr std::array mirroredEvents { "object:children-changed", "object:property-change:accessible-name",
    "object:property-change:accessible-description", "object:property-change:accessible-role", "object:text-changed" };
constexpr char eventMatch[] = "type='signal',interface='org.a11y.atspi.Event.Object'";

enum Field : uint {
    roleField = 1,
    nameField = 2,
    descriptionField = 4,
    childrenField = 8,
    textField = 16,
    documentField = 32,
    roleNameField = 64, // served from the per-application table of role names
};
constexpr uint coreFields = roleField | nameField | descriptionField | childrenField;

// What an element handle names: an object of one peer on the accessibility bus.
struct NodeId {
    QByteArray busName;
    QByteArray path;
    bool isApplication = false;
};

// What was read of one object in this scan.
struct NodeData {
    uint known = 0; // fields read (successfully or not)
    uint failed = 0; // fields whose read failed
    quint32 role = 0;
    QString name;
    QString description;
    QString text;
    QString documentUrl;
    QList<AXElement> children;
    QByteArray parent; // key of the element whose children list named this one last
    bool inDocument = false; // below a document, whose changes the toolkit announces
};

QByteArray keyOf(const QByteArray& busName, const QByteArray& path)
{
    return busName + '\n' + path;
}

QString stringOf(GVariant* value)
{
    gsize length = 0;
    const gchar* text = g_variant_get_string(value, &length);
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

// What is kept of a text as it is read: names may be window titles, which keep more.
QString cutText(uint field, QString text)
{
    return AtspiText::cutWhenRead(
        std::move(text), field == nameField ? AtspiText::keptTitleLength : AtspiText::keptTextLength);
}

// One prefetch: which objects it has asked for and how many more it may ask for.
struct Walk {
    int maxDepth = 0;
    int budget = 0;
    QSet<QByteArray> visited;
};

} // namespace

struct AtspiAccessibilityApi::Private {
    AtspiCalls calls { AtspiAccessibilityApi::callTimeoutMs, maxInFlight };
    GDBusConnection* session = nullptr;
    QElapsedTimer lastConnectAttempt;
    QHash<QByteArray, std::shared_ptr<const NodeId>> handles;
    QHash<QByteArray, NodeData> nodes;
    QHash<QByteArray, bool> readsPropertiesAtOnce; // peer -> its toolkit answers GetAll
    // Peer and role -> localized role name; none while asked, a null string when the toolkit has none.
    QHash<QByteArray, std::optional<QString>> roleNames;
    QHash<QByteArray, AtspiCalls::Outcome> unavailable; // peers that left or stopped answering in this scan
    QHash<qint32, QByteArray> busNameOfPid;
    QElapsedTimer applicationsRead;
    QElapsedTimer lastUse;

    Private()
    {
        monotonic.start();
        calls.setSkip([this](const QByteArray& busName) { return unavailable.contains(busName); });
    }
    ~Private()
    {
        notifier.reset();
        if (eventsRegistered && calls.isConnected())
            registerEvents(false);
        if (session)
            g_object_unref(session);
    }

    // Mirrors: applications whose toolkit announces every change of its tree (Chromium) keep what was read
    // across scans; their change events drop the fields they touch, which the next read fetches again.
    QSet<QByteArray> mirrored;
    QSet<QByteArray> announcing; // peers found to announce their changes, until their mirror starts
    QHash<QByteArray, qint64> mirrorFilled; // peer -> when its mirror was last filled from nothing
    QHash<QByteArray, int> changesSinceScan;
    QSet<QByteArray> registeredFor; // mirrored peers present when the events were last registered
    bool eventsRegistered = false;
    bool listening = false; // the connection receives change events
    std::unique_ptr<QSocketNotifier> notifier;
    QElapsedTimer monotonic;
    quint64 scanCount = 0;

    static QByteArray peerOf(const QByteArray& key) { return key.left(key.indexOf('\n')); }

    bool keeps(const QByteArray& busName) const { return mirrored.contains(busName) && !unavailable.contains(busName); }

    void reset()
    {
        drainEvents();
        if (mirrored.isEmpty()) {
            handles.clear();
            nodes.clear();
            roleNames.clear();
            unavailable.clear();
            busNameOfPid.clear();
            applicationsRead.invalidate();
            if (eventsRegistered)
                registerEvents(false);
            return;
        }
        const qint64 now = monotonic.elapsed();
        QSet<QByteArray> refilled;
        for (const QByteArray& busName : std::as_const(mirrored)) {
            if (now - mirrorFilled.value(busName, now) >= mirrorRefreshMs
                || changesSinceScan.value(busName) >= changeStormEvents) {
                refilled.insert(busName);
                mirrorFilled.insert(busName, now);
            }
        }
        // Peers that left or froze are read from nothing when they answer again.
        for (auto it = unavailable.cbegin(); it != unavailable.cend(); ++it) {
            mirrored.remove(it.key());
            mirrorFilled.remove(it.key());
        }
        changesSinceScan.clear();
        const auto kept = [&](const QByteArray& key) {
            const QByteArray busName = peerOf(key);
            return mirrored.contains(busName) && !refilled.contains(busName);
        };
        // The browser's own elements that hold a document or a placeholder of one: a load may put a new
        // document there unannounced. Empty groups of the browser's own are looked at in turn.
        ++scanCount;
        QSet<QByteArray> holdsDocument;
        for (const auto& node : std::as_const(nodes)) {
            if ((node.known & roleField) && !(node.failed & roleField) && node.role == 0 && !node.parent.isEmpty())
                holdsDocument.insert(node.parent);
            if (!AtspiRoles::isDocumentRole(node.role) || node.inDocument)
                continue;
            QByteArray ancestor = node.parent;
            for (int level = 0; level < 64 && !ancestor.isEmpty() && !holdsDocument.contains(ancestor); ++level) {
                holdsDocument.insert(ancestor);
                ancestor = nodes.value(ancestor).parent;
            }
        }
        for (auto it = nodes.begin(); it != nodes.end();) {
            if (!kept(it.key())) {
                it = nodes.erase(it);
                continue;
            }
            // What no event announces is read again each scan: the children of the application, its windows
            // and the browser's own elements above the documents (a page tree appears there once accessibility
            // is switched on, or a new document after a load), and a document's address and title.
            NodeData& data = *it;
            uint stale = 0;
            static const QByteArray applicationSuffix = QByteArray("\n") + rootPath;
            if (it.key().endsWith(applicationSuffix) || AtspiRoles::isWindowRole(data.role)
                || holdsDocument.contains(it.key())
                || (!data.inDocument && data.children.isEmpty() && AtspiRoles::axRole(data.role) == u"AXGroup"_s
                    && (qHash(it.key()) + scanCount) % emptyGroupShare == 0))
                stale |= childrenField;
            // A document's load replaces its contents without announcing it on the document.
            if (AtspiRoles::isDocumentRole(data.role))
                stale |= textField | documentField | nameField | childrenField;
            // What could not be read, and placeholders of a page still loading, are read again.
            stale |= data.failed & coreFields;
            if (data.role == 0)
                stale |= coreFields | textField | documentField;
            data.known &= ~stale;
            data.failed &= ~stale;
            ++it;
        }
        for (auto it = handles.begin(); it != handles.end();)
            it = kept(it.key()) ? std::next(it) : handles.erase(it);
        for (auto it = roleNames.begin(); it != roleNames.end();)
            it = kept(it.key()) ? std::next(it) : roleNames.erase(it);
        unavailable.clear();
        busNameOfPid.clear();
        applicationsRead.invalidate();
        if (mirrored.isEmpty() && eventsRegistered)
            registerEvents(false);
    }

    void expireIfStale()
    {
        if (lastUse.isValid() && lastUse.elapsed() > cacheIdleMs)
            reset();
        lastUse.start();
    }

    // A change announced by an application: the fields it touches are read again when next asked for.
    void onChange(sd_bus_message* signal)
    {
        const char* sender = sd_bus_message_get_sender(signal);
        const char* path = sd_bus_message_get_path(signal);
        const char* member = sd_bus_message_get_member(signal);
        if (!sender || !path || !member)
            return;
        const QByteArray busName(sender);
        if (!mirrored.contains(busName))
            return;
        ++changesSinceScan[busName];
        const auto found = nodes.find(keyOf(busName, QByteArray(path)));
        if (found == nodes.end())
            return;
        uint stale = 0;
        if (qstrcmp(member, "ChildrenChanged") == 0) {
            stale = childrenField;
        } else if (qstrcmp(member, "TextChanged") == 0) {
            stale = textField | documentField | nameField;
        } else if (qstrcmp(member, "PropertyChange") == 0) {
            const char* property = nullptr;
            if (sd_bus_message_read_basic(signal, 's', &property) <= 0 || !property)
                return;
            if (qstrcmp(property, "accessible-name") == 0)
                stale = nameField;
            else if (qstrcmp(property, "accessible-description") == 0)
                stale = descriptionField;
            else if (qstrcmp(property, "accessible-role") == 0)
                stale = roleField;
        }
        found->known &= ~stale;
        found->failed &= ~stale;
        // Names and descriptions made of contents change with them, without an event of their own.
        QByteArray ancestor = found->parent;
        for (int level = 0; level < 64 && !ancestor.isEmpty(); ++level) {
            const auto up = nodes.find(ancestor);
            if (up == nodes.end())
                break;
            up->known &= ~(nameField | descriptionField);
            up->failed &= ~(nameField | descriptionField);
            if (AtspiRoles::isDocumentRole(up->role) || AtspiRoles::isWindowRole(up->role))
                break;
            ancestor = up->parent;
        }
    }

    void drainEvents()
    {
        if (listening)
            calls.dispatchReceived();
    }

    // Starts receiving change events on a new connection, and reads them whenever they arrive.
    void listen()
    {
        listening = calls.addMatch(eventMatch, [this](sd_bus_message* signal) { onChange(signal); });
        mirrored.clear();
        registeredFor.clear();
        eventsRegistered = false;
        notifier.reset();
        if (listening && QCoreApplication::instance()) {
            notifier = std::make_unique<QSocketNotifier>(calls.fd(), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { drainEvents(); });
        }
    }

    // Asks the registry to have applications announce the changes (or to stop); every application's
    // bridge switches its events on for as long as someone listens.
    void registerEvents(bool on)
    {
        static const gchar* const noProperties[] = { nullptr };
        const auto send = [this](bool registering) {
            for (const char* event : mirroredEvents) {
                GVariant* parameters
                    = registering ? g_variant_new("(s^ass)", event, noProperties, "") : g_variant_new("(s)", event);
                calls.call(registryName, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                    registering ? "RegisterEvent" : "DeregisterEvent", parameters, nullptr,
                    [](AtspiCalls::Outcome, GVariant*) {});
            }
        };
        if (eventsRegistered)
            send(false); // a browser started since needs registering again
        if (on)
            send(true);
        calls.run();
        eventsRegistered = on;
        registeredFor = on ? mirrored : QSet<QByteArray>();
    }

    // A peer whose toolkit announces its changes starts its mirror.
    void startMirror(const QByteArray& busName)
    {
        if (!listening || mirrored.contains(busName))
            return;
        mirrored.insert(busName);
        // Filled again once a few seconds after the registration: the application learns of it a moment later,
        // and changes made meanwhile were not announced.
        mirrorFilled.insert(busName, monotonic.elapsed() - mirrorRefreshMs + registrationSettleMs);
        // Its nodes read so far are dropped: changes before the registration were not announced.
        for (auto it = nodes.begin(); it != nodes.end();)
            it = peerOf(it.key()) == busName ? nodes.erase(it) : std::next(it);
        registerEvents(true);
    }

    GDBusConnection* sessionBus()
    {
        if (session && !g_dbus_connection_is_closed(session))
            return session;
        if (session)
            g_object_unref(session);
        GError* error = nullptr;
        session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        if (!session) {
            VeyraLog::participant().error(u"No session bus for accessibility: "_s + QString::fromUtf8(error->message));
            g_error_free(error);
        }
        return session;
    }

    // Calls a method of the accessibility bus launcher or its status object on the session bus.
    GVariant* callLauncher(const char* interface, const char* method, GVariant* parameters, const char* replyType)
    {
        GDBusConnection* bus = sessionBus();
        if (!bus) {
            if (parameters)
                g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", interface, method,
            parameters, G_VARIANT_TYPE(replyType), G_DBUS_CALL_FLAGS_NONE, AtspiAccessibilityApi::callTimeoutMs,
            nullptr, &error);
        if (!reply) {
            VeyraLog::participant().debug(u"Accessibility bus launcher did not answer "_s + QString::fromUtf8(method)
                + u": "_s + QString::fromUtf8(error->message));
            g_error_free(error);
        }
        return reply;
    }

    QString accessibilityBusAddress()
    {
        GVariant* reply = callLauncher("org.a11y.Bus", "GetAddress", nullptr, "(s)");
        if (!reply)
            return {};
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        QString result = QString::fromUtf8(address);
        g_variant_unref(reply);
        return result;
    }

    // The connection to the accessibility bus, made on first use and again after it closed.
    bool ensureConnection()
    {
        if (calls.isConnected())
            return true;
        if (lastConnectAttempt.isValid() && lastConnectAttempt.elapsed() < reconnectIntervalMs)
            return false;
        lastConnectAttempt.start();
        calls.disconnect();
        const QString address = accessibilityBusAddress();
        if (address.isEmpty()) {
            VeyraLog::participant().notice(u"The accessibility bus is not available"_s);
            return false;
        }
        QByteArray error;
        if (!calls.connect(address.toUtf8(), error)) {
            VeyraLog::participant().notice(u"Cannot connect to the accessibility bus: "_s + QString::fromUtf8(error));
            return false;
        }
        listen();
        return true;
    }

    AXElement element(const QByteArray& busName, const QByteArray& path, bool isApplication)
    {
        const QByteArray key = keyOf(busName, path);
        auto found = handles.constFind(key);
        if (found != handles.constEnd())
            return AXElement(*found);
        auto handle = std::make_shared<const NodeId>(NodeId { busName, path, isApplication });
        handles.insert(key, handle);
        return AXElement(handle);
    }

    void noteUnavailable(const QByteArray& busName, AtspiCalls::Outcome outcome)
    {
        if (unavailable.contains(busName))
            return;
        unavailable.insert(busName, outcome);
        VeyraLog::participant().notice(outcome == AtspiCalls::Outcome::unresponsive
                ? u"Accessibility peer "_s + QString::fromUtf8(busName)
                    + u" did not answer in time; not asked again in this scan"_s
                : u"Accessibility peer "_s + QString::fromUtf8(busName) + u" is gone"_s);
    }

    // Records the end of one field's read; false when there is no reply to read.
    bool settle(const QByteArray& busName, const QByteArray& key, uint field, AtspiCalls::Outcome outcome)
    {
        NodeData& data = nodes[key];
        data.known |= field;
        if (outcome == AtspiCalls::Outcome::replied)
            return true;
        data.failed |= field;
        if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive)
            noteUnavailable(busName, outcome);
        return false;
    }

    void requestString(const NodeId& id, const QByteArray& key, uint field, const char* property)
    {
        calls.call(id.busName, id.path, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", accessibleInterface, property), "(v)",
            [this, busName = id.busName, key, field](AtspiCalls::Outcome outcome, GVariant* reply) {
                if (!settle(busName, key, field, outcome))
                    return;
                GVariant* boxed = nullptr;
                g_variant_get(reply, "(v)", &boxed);
                NodeData& data = nodes[key];
                if (g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING)) {
                    (field == nameField ? data.name : data.description) = cutText(field, stringOf(boxed));
                } else {
                    data.failed |= field;
                }
                g_variant_unref(boxed);
            });
    }

    // Name and description in one call, for toolkits known to answer GetAll.
    void requestProperties(const NodeId& id, const QByteArray& key)
    {
        calls.call(id.busName, id.path, "org.freedesktop.DBus.Properties", "GetAll",
            g_variant_new("(s)", accessibleInterface), "(a{sv})",
            [this, busName = id.busName, key](AtspiCalls::Outcome outcome, GVariant* reply) {
                if (!settle(busName, key, nameField | descriptionField, outcome))
                    return;
                NodeData& data = nodes[key];
                data.failed |= nameField | descriptionField;
                // Walked rather than looked up: a lookup would serialise the whole reply first.
                GVariantIter* properties = nullptr;
                const gchar* property = nullptr;
                GVariant* boxed = nullptr;
                g_variant_get(reply, "(a{sv})", &properties);
                while (g_variant_iter_next(properties, "{&sv}", &property, &boxed)) {
                    const uint field = qstrcmp(property, "Name") == 0 ? uint(nameField)
                        : qstrcmp(property, "Description") == 0       ? uint(descriptionField)
                                                                      : 0u;
                    if (field && g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING)) {
                        (field == nameField ? data.name : data.description) = cutText(field, stringOf(boxed));
                        data.failed &= ~field;
                    }
                    g_variant_unref(boxed);
                }
                g_variant_iter_free(properties);
            });
    }

    // Which toolkit serves the application: Qt 6.4 crashes on GetAll; Chromium answers it.
    void readToolkit(const QByteArray& busName)
    {
        if (readsPropertiesAtOnce.contains(busName))
            return;
        readsPropertiesAtOnce.insert(busName, false);
        calls.call(busName, rootPath, "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.a11y.atspi.Application", "ToolkitName"), "(v)",
            [this, busName](AtspiCalls::Outcome outcome, GVariant* reply) {
                if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive)
                    noteUnavailable(busName, outcome);
                if (outcome != AtspiCalls::Outcome::replied)
                    return;
                GVariant* name = nullptr;
                g_variant_get(reply, "(v)", &name);
                if (g_variant_is_of_type(name, G_VARIANT_TYPE_STRING)) {
                    static const QSet<QByteArrayView> answering { "Chromium" }; // the ones tried here
                    readsPropertiesAtOnce.insert(busName, answering.contains(g_variant_get_string(name, nullptr)));
                    if (readsPropertiesAtOnce.value(busName))
                        announcing.insert(busName);
                }
                g_variant_unref(name);
            });
        calls.run();
        for (const QByteArray& peer : std::exchange(announcing, {}))
            startMirror(peer);
    }

    // Asks for every field of the object not read yet and, within the walk's limits, for its descendants.
    void request(const std::shared_ptr<const NodeId>& id, int depth, Walk& walk)
    {
        const QByteArray key = keyOf(id->busName, id->path);
        if (walk.visited.contains(key) || walk.budget <= 0)
            return;
        walk.visited.insert(key);
        --walk.budget;
        const NodeData& data = nodes[key];
        const uint missing = coreFields & ~data.known;
        const QByteArray& busName = id->busName;
        const QByteArray& path = id->path;
        if (missing & roleField) {
            calls.call(busName, path, accessibleInterface, "GetRole", nullptr, "(u)",
                [this, id, key, busName](AtspiCalls::Outcome outcome, GVariant* reply) {
                    if (settle(busName, key, roleField, outcome)) {
                        g_variant_get(reply, "(u)", &nodes[key].role);
                        requestRoleName(*id, nodes[key].role);
                    }
                    requestDetails(id, key);
                });
        }
        if ((missing & (nameField | descriptionField)) && readsPropertiesAtOnce.value(busName)) {
            requestProperties(*id, key);
        } else {
            if (missing & nameField)
                requestString(*id, key, nameField, "Name");
            if (missing & descriptionField)
                requestString(*id, key, descriptionField, "Description");
        }
        if (missing & childrenField) {
            calls.call(busName, path, accessibleInterface, "GetChildren", nullptr, "(a(so))",
                [this, id, key, busName, depth, &walk](AtspiCalls::Outcome outcome, GVariant* reply) {
                    if (settle(busName, key, childrenField, outcome)) {
                        const NodeData& self = nodes[key];
                        const bool mirrors = mirrored.contains(busName);
                        const bool belowDocument = self.inDocument || AtspiRoles::isDocumentRole(self.role);
                        QList<AXElement> children;
                        GVariantIter* references = nullptr;
                        const gchar* childBus = nullptr;
                        const gchar* childPath = nullptr;
                        g_variant_get(reply, "(a(so))", &references);
                        children.reserve(static_cast<qsizetype>(g_variant_iter_n_children(references)));
                        while (g_variant_iter_next(references, "(&s&o)", &childBus, &childPath)) {
                            if (qstrcmp(childPath, nullPath) == 0 || !*childBus)
                                continue;
                            children.append(element(childBus, childPath, false));
                            if (mirrors) {
                                NodeData& child = nodes[keyOf(childBus, childPath)];
                                child.parent = key;
                                child.inDocument = belowDocument;
                            }
                        }
                        g_variant_iter_free(references);
                        nodes[key].children = std::move(children);
                    }
                    requestDetails(id, key);
                    descend(key, depth, walk);
                });
        } else {
            descend(key, depth, walk);
        }
        requestDetails(id, key);
    }

    void descend(const QByteArray& key, int depth, Walk& walk)
    {
        if (depth >= walk.maxDepth)
            return;
        const QList<AXElement> children = nodes.value(key).children;
        for (const AXElement& child : children) {
            if (walk.budget <= 0)
                break;
            request(std::static_pointer_cast<const NodeId>(handleOf(child)), depth + 1, walk);
        }
    }

    std::shared_ptr<const NodeId> handleOf(const AXElement& element) const
    {
        const auto* id = element.as<NodeId>();
        return handles.value(keyOf(id->busName, id->path));
    }

    // The localized name of a role, read once per application and role: toolkits name roles, not elements.
    void requestRoleName(const NodeId& id, quint32 role)
    {
        const QByteArray roleKey = id.busName + '\n' + QByteArray::number(role);
        if (roleNames.contains(roleKey))
            return;
        roleNames.insert(roleKey, std::nullopt);
        calls.call(id.busName, id.path, accessibleInterface, "GetLocalizedRoleName", nullptr, "(s)",
            [this, roleKey, busName = id.busName](AtspiCalls::Outcome outcome, GVariant* reply) {
                if (outcome == AtspiCalls::Outcome::failed) {
                    roleNames.insert(roleKey, QString()); // the toolkit has none
                    return;
                }
                if (outcome != AtspiCalls::Outcome::replied) {
                    noteUnavailable(busName, outcome);
                    roleNames.remove(roleKey);
                    return;
                }
                GVariant* text = g_variant_get_child_value(reply, 0);
                roleNames.insert(roleKey, cutText(roleNameField, stringOf(text)));
                g_variant_unref(text);
            });
    }

    // Once role and children are known: the text of a text leaf or editable text, the address of a document.
    void requestDetails(const std::shared_ptr<const NodeId>& id, const QByteArray& key)
    {
        NodeData& data = nodes[key];
        constexpr uint needed = roleField | childrenField;
        if ((data.known & needed) != needed || (data.known & (textField | documentField)))
            return;
        data.known |= textField | documentField; // asked once
        data.failed |= textField | documentField;
        const QString role = (data.failed & roleField) ? QString() : AtspiRoles::axRole(data.role);
        const bool isLeaf = data.children.isEmpty() && !(data.failed & childrenField);
        const bool isText
            = role == u"AXTextField"_s || role == u"AXTextArea"_s || (role == u"AXStaticText"_s && isLeaf);
        if (isText) {
            calls.call(id->busName, id->path, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)",
                [this, key, busName = id->busName](AtspiCalls::Outcome outcome, GVariant* reply) {
                    if (!settle(busName, key, textField, outcome))
                        return;
                    GVariant* text = g_variant_get_child_value(reply, 0);
                    NodeData& node = nodes[key];
                    node.text = cutText(textField, AtspiText::withoutObjectReplacement(stringOf(text)));
                    node.failed &= ~textField;
                    g_variant_unref(text);
                });
        }
        if (!(data.failed & roleField) && AtspiRoles::isDocumentRole(data.role)) {
            calls.call(id->busName, id->path, "org.a11y.atspi.Document", "GetAttributes", nullptr, "(a{ss})",
                [this, key, busName = id->busName](AtspiCalls::Outcome outcome, GVariant* reply) {
                    if (!settle(busName, key, documentField, outcome))
                        return;
                    GVariantIter* attributes = nullptr;
                    const gchar* name = nullptr;
                    const gchar* value = nullptr;
                    QString docUrl;
                    QString uri;
                    g_variant_get(reply, "(a{ss})", &attributes);
                    while (g_variant_iter_next(attributes, "{&s&s}", &name, &value)) {
                        if (qstrcmp(name, "DocURL") == 0)
                            docUrl = QString::fromUtf8(value);
                        else if (qstrcmp(name, "URI") == 0)
                            uri = QString::fromUtf8(value);
                    }
                    g_variant_iter_free(attributes);
                    NodeData& node = nodes[key];
                    node.documentUrl = docUrl.isEmpty() ? uri : docUrl;
                    if (!node.documentUrl.isEmpty())
                        node.failed &= ~documentField;
                });
        }
    }

    void prefetch(const NodeId& id, int maxDepth, int budget)
    {
        Walk walk;
        walk.maxDepth = maxDepth;
        walk.budget = budget;
        request(handles.value(keyOf(id.busName, id.path)), 0, walk);
        calls.run();
        lastUse.start();
    }

    bool needsPrefetch(const QByteArray& key, uint field, bool withChildren) const
    {
        const auto found = nodes.constFind(key);
        if (found == nodes.constEnd() || (found->known & (field | coreFields)) != (field | coreFields))
            return true;
        if (!withChildren)
            return false;
        for (const AXElement& child : found->children) {
            const auto* id = child.as<NodeId>();
            const auto childData = nodes.constFind(keyOf(id->busName, id->path));
            if (childData == nodes.constEnd() || (childData->known & coreFields) != coreFields)
                return true;
        }
        return false;
    }

    void readApplications()
    {
        busNameOfPid.clear();
        applicationsRead.start();
        calls.call(registryName, rootPath, accessibleInterface, "GetChildren", nullptr, "(a(so))",
            [this](AtspiCalls::Outcome outcome, GVariant* reply) {
                if (outcome != AtspiCalls::Outcome::replied) {
                    VeyraLog::participant().notice(u"The accessibility registry did not list its applications"_s);
                    return;
                }
                GVariantIter* references = nullptr;
                const gchar* busName = nullptr;
                const gchar* path = nullptr;
                g_variant_get(reply, "(a(so))", &references);
                while (g_variant_iter_next(references, "(&s&o)", &busName, &path)) {
                    const QByteArray name(busName);
                    // The process behind a bus name as the bus daemon knows it, not as the peer says.
                    calls.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                        "GetConnectionUnixProcessID", g_variant_new("(s)", busName), "(u)",
                        [this, name](AtspiCalls::Outcome pidOutcome, GVariant* pidReply) {
                            if (pidOutcome != AtspiCalls::Outcome::replied)
                                return;
                            guint32 pid = 0;
                            g_variant_get(pidReply, "(u)", &pid);
                            if (pid > 0 && !busNameOfPid.contains(static_cast<qint32>(pid)))
                                busNameOfPid.insert(static_cast<qint32>(pid), name);
                        });
                }
                g_variant_iter_free(references);
            });
        calls.run();
        lastUse.start();
    }
};

AtspiAccessibilityApi::AtspiAccessibilityApi()
    : d(std::make_unique<Private>())
{ }

AtspiAccessibilityApi::~AtspiAccessibilityApi() = default;

bool AtspiAccessibilityApi::AXIsProcessTrusted()
{
    if (d->accessibilityBusAddress().isEmpty())
        return false;
    GVariant* reply = d->callLauncher(
        "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), "(v)");
    if (!reply)
        return false;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool enabled = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return enabled;
}

bool AtspiAccessibilityApi::AXIsProcessTrustedWithOptions(bool prompt)
{
    const bool trusted = AXIsProcessTrusted();
    if (trusted || !prompt)
        return trusted;
    GDBusConnection* bus = d->sessionBus();
    if (!bus)
        return false;
    // The answer is not awaited: the next trust check sees the new state.
    g_dbus_connection_call(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, callTimeoutMs, nullptr, nullptr, nullptr);
    VeyraLog::participant().info(u"Asked the accessibility bus to switch accessibility on"_s);
    return false;
}

AXElement AtspiAccessibilityApi::AXUIElementCreateApplication(qint32 processIdentifier)
{
    d->expireIfStale();
    if (processIdentifier <= 0 || !d->ensureConnection())
        return {};
    if (!d->applicationsRead.isValid()
        || (!d->busNameOfPid.contains(processIdentifier) && d->applicationsRead.elapsed() > 1000))
        d->readApplications();
    const auto found = d->busNameOfPid.constFind(processIdentifier);
    if (found == d->busNameOfPid.constEnd())
        return {};
    d->readToolkit(*found);
    return d->element(*found, rootPath, true);
}

int AtspiAccessibilityApi::AXUIElementCopyAttributeValue(
    const AXElement& element, const QString& attribute, AXValue& value)
{
    value = std::monostate {};
    const auto* id = element.as<NodeId>();
    if (!id)
        return AXError::invalidElement;
    d->expireIfStale();
    if (attribute == u"AXHelp"_s)
        return AXError::attributeUnsupported;
    if (attribute == u"AXWindows"_s && !id->isApplication)
        return AXError::attributeUnsupported;

    uint field = 0;
    bool withChildren = false;
    int depth = 0;
    int budget = 1;
    if (attribute == u"AXRole"_s) {
        field = roleField;
    } else if (attribute == u"AXTitle"_s) {
        field = nameField;
    } else if (attribute == u"AXDescription"_s) {
        field = descriptionField;
    } else if (attribute == u"AXRoleDescription"_s) {
        field = roleNameField;
    } else if (attribute == u"AXValue"_s) {
        field = textField;
    } else if (attribute == u"AXURL"_s || attribute == u"AXDocument"_s) {
        field = documentField;
    } else if (attribute == u"AXChildren"_s || attribute == u"AXWindows"_s) {
        field = childrenField;
        withChildren = true;
        depth = id->isApplication ? 1 : subtreeDepth;
        budget = id->isApplication ? windowListElements : subtreeElements;
    } else {
        return AXError::attributeUnsupported;
    }

    if (d->unavailable.contains(id->busName))
        return d->unavailable.value(id->busName) == AtspiCalls::Outcome::gone ? AXError::invalidElement
                                                                              : AXError::cannotComplete;
    if (!d->ensureConnection())
        return AXError::apiDisabled;
    if (!d->handles.contains(keyOf(id->busName, id->path)))
        d->element(id->busName, id->path, id->isApplication); // a handle from before the last scan
    const QByteArray key = keyOf(id->busName, id->path);
    const uint readField = field == roleNameField ? roleField : field;
    if (d->needsPrefetch(key, readField, withChildren))
        d->prefetch(*id, depth, budget);
    if (d->unavailable.contains(id->busName))
        return d->unavailable.value(id->busName) == AtspiCalls::Outcome::gone ? AXError::invalidElement
                                                                              : AXError::cannotComplete;

    const NodeData data = d->nodes.value(key);
    if (!(data.known & readField))
        return AXError::cannotComplete;
    if (data.failed & readField)
        return AXError::noValue;
    switch (static_cast<Field>(field)) {
    case roleField:
        value = AtspiRoles::axRole(data.role);
        break;
    case nameField:
        value = AtspiRoles::isWindowRole(data.role) ? AtspiText::withoutBrowserSuffix(data.name) : data.name;
        break;
    case descriptionField:
        value = data.description;
        break;
    case roleNameField: {
        const QByteArray roleKey = id->busName + '\n' + QByteArray::number(data.role);
        if (!d->roleNames.value(roleKey)) {
            d->requestRoleName(*id, data.role);
            d->calls.run();
        }
        const std::optional<QString> roleName = d->roleNames.value(roleKey);
        if (!roleName || roleName->isNull())
            return AXError::noValue;
        value = *roleName;
        break;
    }
    case textField:
        value = data.text;
        break;
    case documentField:
        if (attribute == u"AXDocument"_s) {
            value = data.documentUrl;
        } else {
            const QUrl url(data.documentUrl);
            if (!url.isValid())
                return AXError::noValue;
            value = url;
        }
        break;
    case childrenField:
        if (attribute == u"AXWindows"_s) {
            QList<AXElement> windows;
            for (const AXElement& child : data.children) {
                const auto* childId = child.as<NodeId>();
                const NodeData childData = d->nodes.value(keyOf(childId->busName, childId->path));
                if (!(childData.failed & roleField) && AtspiRoles::isWindowRole(childData.role))
                    windows.append(child);
            }
            value = windows;
        } else {
            value = data.children;
        }
        break;
    }
    return AXError::success;
}

int AtspiAccessibilityApi::AXUIElementSetAttributeValue(const AXElement& element, const QString&, bool)
{
    // AT-SPI has no per-application switch that opens a tree: nothing to set.
    return element.isNull() ? AXError::invalidElement : AXError::attributeUnsupported;
}

void AtspiAccessibilityApi::beginScan()
{
    d->reset();
    d->lastUse.start();
}

qsizetype AtspiAccessibilityApi::mirroredObjectCount() const
{
    qsizetype count = 0;
    for (auto it = d->nodes.cbegin(); it != d->nodes.cend(); ++it)
        count += d->mirrored.contains(Private::peerOf(it.key())) ? 1 : 0;
    return count;
}

quint64 AtspiAccessibilityApi::callCount() const
{
    return d->calls.sentCount();
}
