// The pipelined read of an element's subtree and the reads of its fields.
#include "linux/accessibility/AtspiReader.h"
#include "linux/accessibility/AtspiRoles.h"
#include "logging/VeyraLog.h"

#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

namespace AtspiReader {

TreeReader::TreeReader(Connection& connection, Mirror& mirror)
    : m_connection(connection)
    , m_mirror(mirror)
    , calls(connection.calls())
    , nodes(mirror.nodes())
    , handles(mirror.handles())
{ }

const std::optional<QString>* TreeReader::roleName(const QByteArray& busName, quint32 role) const
{
    // A scan asks for the role names of one application's elements one after another.
    if (!m_lastRoleNames || busName != m_lastRolePeer) {
        const auto peer = m_roleNames.constFind(busName);
        if (peer == m_roleNames.cend())
            return nullptr;
        m_lastRolePeer = busName;
        m_lastRoleNames = &*peer;
    }
    const auto name = m_lastRoleNames->constFind(role);
    return name == m_lastRoleNames->cend() || !*name ? nullptr : &*name;
}

void TreeReader::keepRoleNamesOf(const std::function<bool(const QByteArray& busName)>& kept)
{
    m_lastRoleNames = nullptr;
    for (auto it = m_roleNames.begin(); it != m_roleNames.end();)
        it = kept(it.key()) ? std::next(it) : m_roleNames.erase(it);
}

std::optional<QByteArray> TreeReader::busNameOfProcess(qint32 processIdentifier)
{
    if (!m_applicationsRead.isValid()
        || (!m_busNameOfPid.contains(processIdentifier) && m_applicationsRead.elapsed() > 1000))
        readApplications();
    const auto found = m_busNameOfPid.constFind(processIdentifier);
    if (found == m_busNameOfPid.constEnd())
        return std::nullopt;
    return *found;
}

void TreeReader::forgetApplications(bool always)
{
    if (always || !m_applicationsRead.isValid() || m_applicationsRead.elapsed() > applicationsRefreshMs) {
        m_busNameOfPid.clear();
        m_applicationsRead.invalidate();
    }
}

// Records the end of one field's read; false when there is no reply to read.
bool TreeReader::settle(const QByteArray& busName, const QByteArray& key, uint field, AtspiCalls::Outcome outcome)
{
    auto found = nodes.find(key);
    if (found == nodes.end()) {
        // Dropped while the read was under way: what it read is kept, and the rest read again.
        found = nodes.insert(key, NodeData {});
        m_mirror.noteReturned(key);
    }
    NodeData& data = *found;
    data.known |= field;
    m_mirror.noteRead(busName, key);
    if (outcome == AtspiCalls::Outcome::replied)
        return true;
    data.failed |= field;
    m_mirror.settled(data, field, false);
    if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive)
        m_connection.noteUnavailable(busName, outcome);
    return false;
}

void TreeReader::requestString(const NodeId& id, const QByteArray& key, uint field, const char* property)
{
    calls.call(id.busName, id.path, "org.freedesktop.DBus.Properties", "Get", propertyOf(accessibleInterface, property),
        "v", [this, busName = id.busName, key, field](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            if (!settle(busName, key, field, outcome))
                return;
            NodeData& data = nodes[key];
            QString text;
            bool changed = false;
            if (AtspiReply::enterVariant(reply, "s") && AtspiReply::readString(reply, text)) {
                QString& kept = field == nameField ? data.name : data.description;
                text = cutText(field, std::move(text));
                changed = kept != text;
                kept = std::move(text);
                data.watched = -1;
            } else {
                data.failed |= field;
            }
            m_mirror.settled(data, field, changed);
        });
}

// Name and description in one call, for toolkits known to answer GetAll.
void TreeReader::requestProperties(const NodeId& id, const QByteArray& key)
{
    calls.call(
        id.busName, id.path, "org.freedesktop.DBus.Properties", "GetAll",
        [](sd_bus_message* call) { return sd_bus_message_append(call, "s", accessibleInterface); }, "a{sv}",
        [this, busName = id.busName, key](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            if (!settle(busName, key, nameField | descriptionField, outcome))
                return;
            NodeData& data = nodes[key];
            data.failed |= nameField | descriptionField;
            bool changed = false;
            // Once both are read the rest of the properties is left unread (the names are unique).
            AtspiReply::readPairs(reply, "v", [&data, &changed](const char* property, sd_bus_message* value) {
                const uint field = qstrcmp(property, "Name") == 0 ? uint(nameField)
                    : qstrcmp(property, "Description") == 0       ? uint(descriptionField)
                                                                  : 0u;
                QString text;
                if (field && AtspiReply::enterVariant(value, "s") && AtspiReply::readString(value, text)) {
                    sd_bus_message_exit_container(value);
                    QString& kept = field == nameField ? data.name : data.description;
                    text = cutText(field, std::move(text));
                    changed = changed || kept != text;
                    kept = std::move(text);
                    data.watched = -1;
                    data.failed &= ~field;
                }
                return (data.failed & (nameField | descriptionField)) != 0;
            });
            m_mirror.settled(data, nameField | descriptionField, changed);
        });
}

// Which toolkit serves the application: Qt 6.4 crashes on GetAll and announces no list changes; Chromium
// answers GetAll and announces everything.
void TreeReader::readToolkit(const QByteArray& busName, qint32 processIdentifier)
{
    if (m_mirror.toolkits().contains(busName))
        return;
    m_mirror.toolkits().insert(busName, Toolkit::unknown);
    calls.call(busName, rootPath, "org.freedesktop.DBus.Properties", "Get",
        propertyOf("org.a11y.atspi.Application", "ToolkitName"), "v",
        [this, busName, processIdentifier](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive)
                m_connection.noteUnavailable(busName, outcome);
            if (outcome != AtspiCalls::Outcome::replied)
                return;
            const char* name = nullptr;
            if (AtspiReply::enterVariant(reply, "s") && sd_bus_message_read_basic(reply, 's', &name) > 0 && name) {
                const QByteArrayView toolkit(name);
                const Toolkit kind = toolkit == "Chromium" ? Toolkit::announcing
                    : toolkit == "Qt"                      ? Toolkit::checked
                                                           : Toolkit::other;
                m_mirror.toolkits().insert(busName, kind);
                if (kind == Toolkit::announcing || kind == Toolkit::checked)
                    m_toMirror.insert(busName);
                if (kind == Toolkit::announcing)
                    connectDirect(busName, processIdentifier);
            }
        });
    calls.run();
    for (const QByteArray& peer : std::exchange(m_toMirror, {}))
        m_mirror.startMirror(peer);
}

// A browser is read each scan: its calls go over a connection of its own when it offers one, without the bus
// daemon's hop each way. It is opened to the process behind the bus name as the bus daemon knows it.
void TreeReader::connectDirect(const QByteArray& busName, qint32 processIdentifier)
{
    calls.call(busName, rootPath, "org.a11y.atspi.Application", "GetApplicationBusAddress", nullptr, "s",
        [this, busName, processIdentifier](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            const char* address = nullptr;
            if (outcome == AtspiCalls::Outcome::replied && sd_bus_message_read_basic(reply, 's', &address) > 0
                && address && *address)
                calls.connectDirect(busName, QByteArray(address), processIdentifier);
        });
}

// Asks for every field of the object not read yet and, within the walk's limits, for its descendants.
void TreeReader::request(const std::shared_ptr<const NodeId>& id, int depth, Walk& walk)
{
    const QByteArray key = id->key;
    if (walk.visited.contains(key) || walk.budget <= 0 || (walk.skip && walk.skip(key)))
        return;
    walk.visited.insert(key);
    --walk.budget;
    const QByteArray& busName = id->busName;
    const QByteArray& path = id->path;
    NodeData& data = nodes[key];
    data.checked = m_mirror.toolkits().value(busName) == Toolkit::checked;
    const uint missing = coreFields & ~data.known;
    if (walk.onlyStale && isCurrent(data))
        return;
    if (depth < walk.maxDepth)
        data.staleBelow = false; // this read goes below it
    if (missing & roleField) {
        calls.call(busName, path, accessibleInterface, "GetRole", nullptr, "u",
            [this, id, key, busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (settle(busName, key, roleField, outcome)) {
                    quint32 role = 0;
                    sd_bus_message_read_basic(reply, 'u', &role);
                    NodeData& node = nodes[key];
                    const bool changed = node.role != role;
                    node.role = role;
                    m_mirror.settled(node, roleField, changed);
                    requestRoleName(*id, role);
                }
                requestDetails(id, key);
            });
    }
    if ((missing & (nameField | descriptionField)) && m_mirror.toolkits().value(busName) == Toolkit::announcing) {
        requestProperties(*id, key);
    } else {
        if (missing & nameField)
            requestString(*id, key, nameField, "Name");
        if (missing & descriptionField)
            requestString(*id, key, descriptionField, "Description");
    }
    if (missing & childrenField) {
        calls.call(busName, path, accessibleInterface, "GetChildren", nullptr, "a(so)",
            [this, id, key, busName, depth, &walk](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (settle(busName, key, childrenField, outcome)) {
                    const NodeData& self = nodes[key];
                    const bool mirrors = m_mirror.mirrored().contains(busName);
                    const bool checks = self.checked;
                    const bool belowDocument = self.inDocument || AtspiRoles::isDocumentRole(self.role);
                    const QList<AXElement> before = mirrors ? self.children : QList<AXElement>();
                    QList<AXElement> children;
                    const bool read
                        = AtspiReply::readReferences(reply, [&](const char* childBus, const char* childPath) {
                              if (qstrcmp(childPath, nullPath) == 0 || !*childBus)
                                  return;
                              const AXElement listed = m_mirror.element(childBus, childPath, false);
                              children.append(listed);
                              if (mirrors) {
                                  NodeData& child = nodes[listed.as<NodeId>()->key];
                                  child.parent = key;
                                  child.inDocument = belowDocument;
                                  child.checked = checks;
                              }
                          });
                    if (!read) {
                        nodes[key].failed |= childrenField; // a list that breaks off reads as none
                        children.clear();
                    }
                    if (!before.isEmpty()) {
                        QSet<QByteArray> listed;
                        listed.reserve(children.size());
                        for (const AXElement& child : std::as_const(children))
                            listed.insert(child.as<NodeId>()->path);
                        for (const AXElement& child : before) {
                            const auto* childId = child.as<NodeId>();
                            if (!listed.contains(childId->path))
                                m_mirror.dropSubtree(childId->key, key);
                        }
                    }
                    NodeData& node = nodes[key];
                    const bool changed = node.children != children;
                    node.children = std::move(children);
                    m_mirror.settled(node, childrenField, changed);
                }
                requestDetails(id, key);
                descend(key, depth, walk);
            });
    } else {
        descend(key, depth, walk);
    }
    requestDetails(id, key);
}

void TreeReader::descend(const QByteArray& key, int depth, Walk& walk)
{
    if (depth >= walk.maxDepth)
        return;
    const auto found = nodes.constFind(key);
    if (found == nodes.cend())
        return;
    const QList<AXElement> children = found->children; // requests below may change the table
    for (const AXElement& child : children) {
        if (walk.budget <= 0)
            break;
        // A walk of what is stale passes over current children here, before their handles are looked up: a page
        // holds hundreds of them below a document whose address alone is read again each scan.
        if (walk.onlyStale) {
            const auto childData = nodes.constFind(child.as<NodeId>()->key);
            if (childData != nodes.cend() && isCurrent(*childData))
                continue;
        }
        request(std::static_pointer_cast<const NodeId>(handleOf(child)), depth + 1, walk);
    }
}

bool TreeReader::isCurrent(const NodeData& data)
{
    constexpr uint detailFields = textField | documentField;
    return !(coreFields & ~data.known) && !data.staleBelow && (data.known & detailFields) == detailFields;
}

std::shared_ptr<const NodeId> TreeReader::handleOf(const AXElement& element) const
{
    const auto* id = element.as<NodeId>();
    return handles.value(id->key);
}

// The localized name of a role, read once per application and role: toolkits name roles, not elements.
void TreeReader::requestRoleName(const NodeId& id, quint32 role)
{
    m_lastRoleNames = nullptr; // the table may grow
    QHash<quint32, std::optional<QString>>& names = m_roleNames[id.busName];
    if (names.contains(role))
        return;
    names.emplace(role); // none while asked
    // Role names serve every window of the application: never left to the background.
    calls.call(
        id.busName, id.path, accessibleInterface, "GetLocalizedRoleName", nullptr, "s",
        [this, role, busName = id.busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            m_lastRoleNames = nullptr;
            m_mirror.changeAllVersions();
            if (outcome == AtspiCalls::Outcome::failed) {
                m_roleNames[busName].insert(role, QString()); // the toolkit has none
                return;
            }
            if (outcome != AtspiCalls::Outcome::replied) {
                m_connection.noteUnavailable(busName, outcome);
                m_roleNames[busName].remove(role);
                return;
            }
            QString text;
            AtspiReply::readString(reply, text);
            m_roleNames[busName].insert(role, cutText(roleNameField, std::move(text)));
        },
        false);
}

// Once role and children are known: the text of a text leaf or editable text, the address of a document.
void TreeReader::requestDetails(const std::shared_ptr<const NodeId>& id, const QByteArray& key)
{
    NodeData& data = nodes[key];
    constexpr uint needed = roleField | childrenField;
    const uint missing = (textField | documentField) & ~data.known;
    if ((data.known & needed) != needed || !missing)
        return;
    data.known |= missing; // asked once
    data.failed |= missing;
    const QString role = (data.failed & roleField) ? QString() : AtspiRoles::axRole(data.role);
    const bool isLeaf = data.children.isEmpty() && !(data.failed & childrenField);
    // A checked toolkit's labels have no text interface: their text is their name.
    const bool isText
        = role == u"AXTextField"_s || role == u"AXTextArea"_s || (role == u"AXStaticText"_s && isLeaf && !data.checked);
    const bool isDocument = !(data.failed & roleField) && AtspiRoles::isDocumentRole(data.role);
    // What is not asked for answers nothing from now on; what is asked for is settled by its read.
    const uint asked = (isText ? uint(textField) : 0u) | (isDocument ? uint(documentField) : 0u);
    if (missing & ~asked)
        m_mirror.settled(data, missing & ~asked, false);
    if (isText && (missing & textField)) {
        calls.call(
            id->busName, id->path, "org.a11y.atspi.Text", "GetText",
            [](sd_bus_message* call) { return sd_bus_message_append(call, "ii", 0, -1); }, "s",
            [this, key, busName = id->busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (!settle(busName, key, textField, outcome))
                    return;
                QString text;
                AtspiReply::readString(reply, text);
                NodeData& node = nodes[key];
                text = cutText(textField, AtspiText::withoutObjectReplacement(text));
                const bool changed = node.text != text;
                node.text = std::move(text);
                node.watched = -1;
                node.failed &= ~textField;
                m_mirror.settled(node, textField, changed);
            });
    }
    if ((missing & documentField) && isDocument) {
        calls.call(id->busName, id->path, "org.a11y.atspi.Document", "GetAttributes", nullptr, "a{ss}",
            [this, key, busName = id->busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (!settle(busName, key, documentField, outcome))
                    return;
                QString docUrl;
                QString uri;
                AtspiReply::readPairs(reply, "s", [&](const char* name, sd_bus_message* value) {
                    if (qstrcmp(name, "DocURL") == 0)
                        AtspiReply::readString(value, docUrl);
                    else if (qstrcmp(name, "URI") == 0)
                        AtspiReply::readString(value, uri);
                    return true;
                });
                NodeData& node = nodes[key];
                QString& address = docUrl.isEmpty() ? uri : docUrl;
                const bool moved = !node.documentUrl.isEmpty() && !address.isEmpty() && node.documentUrl != address;
                const bool changed = node.documentUrl != address;
                node.documentUrl = std::move(address);
                if (!node.documentUrl.isEmpty())
                    node.failed &= ~documentField;
                m_mirror.settled(node, documentField, changed);
                // The browser shows the address in elements of its own, which say nothing when a page moves on
                // without a load: read again before the scan goes on.
                if (moved && m_mirror.toolkits().value(busName) == Toolkit::announcing)
                    m_mirror.markOwnElementsStale(busName);
            });
    }
}

bool TreeReader::prefetch(const NodeId& id, int maxDepth, int budget, qint64 maxWaitMs)
{
    auto walk = std::make_unique<Walk>();
    walk->maxDepth = maxDepth;
    walk->budget = budget;
    request(handles.value(id.key), 0, *walk);
    const bool complete = calls.run(maxWaitMs < 0 ? -1 : maxWaitMs * 1000);
    if (!complete)
        m_backgroundWalks.push_back(std::move(walk)); // its calls refer to it until they end
    lastUse.start();
    return complete;
}

bool TreeReader::needsPrefetch(QHash<QByteArray, NodeData>::const_iterator found, uint field, bool withChildren) const
{
    if (found == nodes.constEnd() || (found->known & (field | coreFields)) != (field | coreFields))
        return true;
    if (!withChildren)
        return false;
    if (found->staleBelow)
        return true;
    for (const AXElement& child : found->children) {
        const auto* id = child.as<NodeId>();
        const auto childData = nodes.constFind(id->key);
        if (childData == nodes.constEnd() || (childData->known & coreFields) != coreFields)
            return true;
    }
    return false;
}

void TreeReader::readApplications()
{
    m_busNameOfPid.clear();
    m_applicationsRead.start();
    calls.call(registryName, rootPath, accessibleInterface, "GetChildren", nullptr, "a(so)",
        [this](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            if (outcome != AtspiCalls::Outcome::replied) {
                VeyraLog::participant().notice(u"The accessibility registry did not list its applications"_s);
                return;
            }
            const bool read = AtspiReply::readReferences(reply, [this](const char* busName, const char*) {
                const QByteArray name(busName);
                // The process behind a bus name as the bus daemon knows it, not as the peer says.
                calls.call(
                    "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                    "GetConnectionUnixProcessID",
                    [name](sd_bus_message* call) { return sd_bus_message_append(call, "s", name.constData()); }, "u",
                    [this, name](AtspiCalls::Outcome pidOutcome, sd_bus_message* pidReply) {
                        quint32 pid = 0;
                        if (pidOutcome != AtspiCalls::Outcome::replied
                            || sd_bus_message_read_basic(pidReply, 'u', &pid) <= 0)
                            return;
                        if (pid > 0 && !m_busNameOfPid.contains(static_cast<qint32>(pid)))
                            m_busNameOfPid.insert(static_cast<qint32>(pid), name);
                    });
            });
            if (!read)
                VeyraLog::participant().notice(u"The accessibility registry's list of applications breaks off"_s);
        });
    calls.run();
    lastUse.start();
}

// Reads every field of the mirrors that is not current, and what new children turn up below them.
bool TreeReader::refreshStale(const std::function<bool(const QByteArray& key)>& skip)
{
    constexpr uint allFields = coreFields | textField | documentField;
    auto walkHolder = std::make_unique<Walk>();
    Walk& walk = *walkHolder;
    walk.maxDepth = subtreeDepth;
    walk.budget = subtreeElements * 4;
    walk.onlyStale = true;
    walk.skip = skip;
    const auto isStale = [this](const QByteArray& key) {
        // Objects listed but never read are left to the reads that come to them.
        const auto found = nodes.constFind(key);
        return found != nodes.cend() && found->known != 0 && (found->known & allFields) != allFields;
    };
    QList<QByteArray> stale;
    for (const QByteArray& key : m_mirror.takeStale()) {
        if (!isStale(key))
            continue;
        if (m_connection.isUnavailable(Mirror::peerView(key)))
            m_mirror.keepStale(key);
        else
            stale.append(key);
    }
    for (const QByteArray& key : std::as_const(stale)) {
        std::shared_ptr<const NodeId> handle = handles.value(key);
        if (!handle) {
            const QByteArray busName = Mirror::peerOf(key);
            const QByteArray path = Mirror::pathOf(key);
            m_mirror.element(busName, path, path == rootPath);
            handle = handles.value(key);
        }
        // Windows new to an application are read as far as the application's list of windows is.
        request(handle, handle->isApplication ? walk.maxDepth - 1 : 0, walk);
    }
    // A peer that answers slowly or floods holds up no scan: what it has not answered goes on in the
    // background, and the reads that need it find it unread.
    const bool complete = calls.run(peerReadBudgetMs * 1000);
    // What was left (to another read, to the background, past the budget) is asked for again next time.
    for (const QByteArray& key : std::as_const(stale)) {
        if (isStale(key))
            m_mirror.keepStale(key);
    }
    if (!complete) {
        m_backgroundWalks.push_back(std::move(walkHolder));
        return false;
    }
    if (walk.budget <= 0)
        return false;
    for (const QByteArray& key : m_mirror.takeStaleBelow()) {
        const auto found = nodes.find(key);
        if (found != nodes.end())
            found->staleBelow = false;
    }
    return true;
}

} // namespace AtspiReader
