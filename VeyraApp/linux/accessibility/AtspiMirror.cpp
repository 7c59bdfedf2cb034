// What was read of the accessibility trees: the handles, the objects and how they go stale between scans.
#include "linux/accessibility/AtspiReader.h"
#include "linux/accessibility/AtspiRoles.h"
#include "logging/VeyraLog.h"

#include <algorithm>
#include <systemd/sd-bus.h>
#include <utility>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

namespace AtspiReader {

Mirror::Mirror(Connection& connection)
    : m_connection(connection)
{
    m_monotonic.start();
}

void Mirror::clear()
{
    m_handles.clear();
    m_nodes.clear();
    m_settling.clear();
    m_stale.clear();
    m_staleBelow.clear();
    m_unkeptObjects = false;
    ++m_shapeChanges;
}

QSet<QByteArray> Mirror::beginScan()
{
    endSettling();
    const qint64 now = m_monotonic.elapsed();
    QSet<QByteArray> refilled;
    for (const QByteArray& busName : std::as_const(m_mirrored)) {
        if (now - m_mirrorFilled.value(busName, now) >= mirrorRefreshMs
            || m_changesSinceScan.value(busName) >= changeStormEvents) {
            refilled.insert(busName);
            m_mirrorFilled.insert(busName, now);
        }
    }
    // Peers that left or froze are read from nothing when they answer again.
    const QHash<QByteArray, AtspiCalls::Outcome>& unavailable = m_connection.unavailable();
    for (auto it = unavailable.cbegin(); it != unavailable.cend(); ++it) {
        m_unkeptObjects = m_mirrored.remove(it.key()) || m_unkeptObjects;
        m_mirrorFilled.remove(it.key());
        m_settling.remove(it.key());
        m_toolkits.remove(it.key()); // asked again, and mirrored again, once it answers
    }
    m_changesSinceScan.clear();
    ++m_scanCount;
    // Most scans keep every object: the tables are looked through only when something is to go.
    if (!m_unkeptObjects && refilled.isEmpty())
        return refilled;
    m_unkeptObjects = false;
    ++m_shapeChanges;
    // Objects are many and peers few: each peer's answer is found once and then looked up among the few.
    QList<std::pair<QByteArray, bool>> peers;
    const auto kept = [&](const QByteArray& key) {
        const QByteArray busName = peerView(key);
        for (const auto& [peer, keep] : std::as_const(peers)) {
            if (peer == busName)
                return keep;
        }
        const bool keep = m_mirrored.contains(busName) && !refilled.contains(busName);
        if (peers.size() < 16)
            peers.append({ QByteArray(busName.constData(), busName.size()), keep });
        return keep;
    };
    for (auto it = m_nodes.begin(); it != m_nodes.end();)
        it = kept(it.key()) ? std::next(it) : m_nodes.erase(it);
    for (auto it = m_handles.begin(); it != m_handles.end();)
        it = kept(it.key()) ? std::next(it) : m_handles.erase(it);
    return refilled;
}

qsizetype Mirror::mirroredObjectCount() const
{
    qsizetype count = 0;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it)
        count += m_mirrored.contains(peerView(it.key())) ? 1 : 0;
    return count;
}

void Mirror::settled(NodeData& node, uint fields, bool valueChanged)
{
    const uint failedNow = node.failed & fields;
    if (valueChanged || node.stamp == 0 || (node.servedFailed & fields) != failedNow)
        touch(node);
    node.servedFailed = (node.servedFailed & ~fields) | failedNow;
}

void Mirror::touch(NodeData& node)
{
    ++m_shapeChanges;
    if (std::exchange(m_stampHandedOut, false))
        ++m_stamp;
    node.stamp = m_stamp;
    climb(node.parent, [stamp = m_stamp](NodeData& up) { return std::exchange(up.stamp, stamp) != stamp; });
}

quint64 Mirror::subtreeVersion(const QByteArray& key)
{
    if (!keeps(peerView(key)))
        return 0;
    const auto found = m_nodes.constFind(key);
    if (found == m_nodes.cend() || found->stamp == 0 || (found->known & coreFields) != coreFields)
        return 0;
    m_stampHandedOut = true;
    // Stamps stay far below 2^40: a round of every version changing is the bits above.
    return found->stamp | (m_versionRound << 40);
}

// A change announced by an application: the fields it touches are read again when next asked for.
void Mirror::onChange(sd_bus_message* signal)
{
    const char* sender = sd_bus_message_get_sender(signal);
    const char* path = sd_bus_message_get_path(signal);
    const char* member = sd_bus_message_get_member(signal);
    if (!sender || !path || !member)
        return;
    const QByteArray busName(sender);
    if (!m_mirrored.contains(busName) || !withinShare(busName))
        return;
    const char* detail = nullptr;
    const bool isProperty = qstrcmp(member, "PropertyChange") == 0;
    if (isProperty && (sd_bus_message_read_basic(signal, 's', &detail) <= 0 || !detail))
        return;
    const auto found = m_nodes.find(keyOf(busName, QByteArray(path)));
    if (found == m_nodes.end()) {
        // A checked toolkit's new object may announce its name before any list names it.
        const bool announcesNew = isProperty && qstrcmp(detail, "accessible-name") == 0;
        if (announcesNew && m_toolkits.value(busName) == Toolkit::checked && announcedUnknown)
            announcedUnknown(busName, QByteArray(path));
        return;
    }
    uint stale = 0;
    if (qstrcmp(member, "ChildrenChanged") == 0) {
        stale = childrenField;
    } else if (qstrcmp(member, "TextChanged") == 0) {
        stale = textField | documentField | nameField;
    } else if (isProperty) {
        if (qstrcmp(detail, "accessible-name") == 0)
            stale = nameField;
        else if (qstrcmp(detail, "accessible-description") == 0)
            stale = descriptionField;
        else if (qstrcmp(detail, "accessible-role") == 0)
            stale = roleField;
    }
    if (stale == 0)
        return;
    const QByteArray changedParent = found->parent;
    markStale(found.key(), stale);
    // What was kept below its ancestors is not used again before the change is read.
    touch(*found);
    // Names and descriptions made of contents change with them, without an event of their own.
    climb(changedParent, [this](const QByteArray& key, NodeData& up) {
        if (up.known & (nameField | descriptionField))
            m_stale.insert(key);
        up.known &= ~(nameField | descriptionField);
        up.failed &= ~(nameField | descriptionField);
        return !AtspiRoles::isDocumentRole(up.role) && !AtspiRoles::isWindowRole(up.role);
    });
}

// A page load of an announcing toolkit: what it may have replaced unannounced is read again.
void Mirror::onDocumentEvent(sd_bus_message* signal)
{
    const char* sender = sd_bus_message_get_sender(signal);
    if (!sender || !m_mirrored.contains(QByteArray(sender)) || !withinShare(QByteArray(sender)))
        return;
    m_loaded.insert(QByteArray(sender));
}

// One peer's share of the events between two scans. Past it the peer's events are dropped unread, so that a window
// that keeps changing costs the others little, and the next scan reads that peer afresh.
bool Mirror::withinShare(const QByteArray& busName)
{
    return ++m_changesSinceScan[busName] <= changeStormEvents;
}

void Mirror::markStale(const QByteArray& key, uint fields)
{
    const auto found = m_nodes.find(key);
    if (found == m_nodes.end())
        return;
    found->known &= ~fields;
    found->failed &= ~fields;
    m_stale.insert(found.key());
    climb(found->parent, [this](const QByteArray& up, NodeData& node) {
        if (std::exchange(node.staleBelow, true))
            return false;
        m_staleBelow.insert(up);
        return true;
    });
}

QList<Mirror::Unannounced> Mirror::findUnannounced() const
{
    // The browser's own elements that hold a document or a placeholder of one: a load may put a new
    // document there unannounced. Empty groups of the browser's own are looked at in turn. No object is
    // added or removed here, so the objects are known by their place in the table.
    QSet<const NodeData*> holdsDocument;
    const auto nodeOf = [this](const QByteArray& key) -> const NodeData* {
        const auto found = m_nodes.constFind(key);
        return found == m_nodes.cend() ? nullptr : &*found;
    };
    for (const NodeData& node : std::as_const(m_nodes)) {
        if (node.known == 0)
            continue;
        if ((node.known & roleField) && !(node.failed & roleField) && node.role == 0 && !node.parent.isEmpty()) {
            if (const NodeData* parent = nodeOf(node.parent))
                holdsDocument.insert(parent);
        }
        if (!AtspiRoles::isDocumentRole(node.role) || node.inDocument)
            continue;
        const NodeData* ancestor = nodeOf(node.parent);
        for (int level = 0; level < 64 && ancestor && !holdsDocument.contains(ancestor); ++level) {
            holdsDocument.insert(ancestor);
            ancestor = ancestor->parent.isEmpty() ? nullptr : nodeOf(ancestor->parent);
        }
    }
    // The window an object is in: one without a document yet may be waiting for its page tree.
    const auto withoutDocument = [&](const NodeData& data) {
        const NodeData* window = &data;
        for (int level = 0; level < 64 && window; ++level) {
            if (AtspiRoles::isWindowRole(window->role))
                return !holdsDocument.contains(window);
            window = window->parent.isEmpty() ? nullptr : nodeOf(window->parent);
        }
        return true;
    };
    const bool anyLoaded = !m_loaded.isEmpty();
    QList<Unannounced> found;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        const NodeData& data = *it;
        Unannounced object;
        // What could not be read, and placeholders of a page still loading, are read again.
        object.fields = data.failed & coreFields;
        if (data.role == 0)
            object.fields |= coreFields | textField | documentField;
        // A checked toolkit's objects are read again only for these: none of what follows applies to them.
        if (!data.checked) {
            if (isApplicationKey(it.key()))
                object.fields |= childrenField;
            object.holdsChildren = AtspiRoles::isWindowRole(data.role) || holdsDocument.contains(&data);
            object.emptyGroup
                = !data.inDocument && data.children.isEmpty() && AtspiRoles::axRole(data.role) == u"AXGroup"_s;
            object.document = AtspiRoles::isDocumentRole(data.role);
            object.blank = object.document && data.documentUrl.isEmpty() && data.children.isEmpty();
            object.browserOwn = isOwnElement(it.key(), data);
            if (object.holdsChildren || object.emptyGroup || object.document)
                object.withoutDocument = withoutDocument(data);
        }
        // The browser's own elements are looked at only after a page load.
        if (object.fields || object.holdsChildren || object.emptyGroup || object.document
            || (anyLoaded && object.browserOwn)) {
            object.key = it.key();
            object.hash = object.emptyGroup ? qHash(it.key()) : 0;
            found.append(std::move(object));
        }
    }
    return found;
}

// What the announcing toolkit does not announce, read again each scan.
void Mirror::markAnnouncingStale()
{
    // What was found of the whole table holds while no object came, went or changed what it answers. It is
    // kept when found of a table read whole: nothing marked to be read again, no read under way (whose end
    // may leave what it read otherwise), and no page load, after which the browser's own elements are among it.
    const bool kept = m_unannouncedKept && m_unannouncedShape == m_shapeChanges && m_unannouncedSize == m_nodes.size()
        && m_loaded.isEmpty();
    if (!kept) {
        m_unannounced = findUnannounced();
        m_unannouncedKept = m_stale.isEmpty() && m_loaded.isEmpty() && m_connection.calls().backgroundCount() == 0;
        m_unannouncedShape = m_shapeChanges;
        m_unannouncedSize = m_nodes.size();
    }
    // What no event announces is read again: each scan the application's list of windows and each document's
    // address (a page may move to another one without a load; a blank document, with neither address nor contents,
    // gets one only by a load, so it is looked at with the polls); after a page load, in a window that shows no
    // document yet, and every few scans otherwise, the windows' children and the browser's own elements above the
    // documents (a page tree appears there once accessibility is switched on, or a new document after a load), the
    // empty groups of the browser's own in turn, and a document's title and contents; after a page load the names
    // and texts of the browser's own elements.
    const bool pollScan = m_scanCount % announcingPollShare == 0;
    for (const Unannounced& object : std::as_const(m_unannounced)) {
        uint fields = object.fields;
        const bool loaded = !m_loaded.isEmpty() && m_loaded.contains(peerView(object.key));
        const bool poll = pollScan || loaded || object.withoutDocument;
        if (poll && (object.holdsChildren || (object.emptyGroup && (object.hash + m_scanCount) % emptyGroupShare == 0)))
            fields |= childrenField;
        if (object.document) {
            if (poll || !object.blank)
                fields |= documentField | (poll ? textField | nameField | childrenField : 0);
        } else if (loaded && object.browserOwn) {
            fields |= nameField | descriptionField | textField;
        }
        // Marking changes nothing of what was found.
        if (fields)
            markStale(object.key, fields);
    }
    m_loaded.clear();
}

void Mirror::markOwnElementsStale(const QByteArray& busName)
{
    QList<QByteArray> own;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        if (peerView(it.key()) == busName && isOwnElement(it.key(), *it))
            own.append(it.key());
    }
    for (const QByteArray& key : std::as_const(own))
        markStale(key, nameField | descriptionField | textField);
}

qint64 Mirror::settlingFor(const QByteArray& busName) const
{
    const auto settling = m_settling.constFind(busName);
    return settling == m_settling.cend() ? 0 : qMax<qint64>(0, settling->until - m_monotonic.elapsed());
}

void Mirror::endSettling()
{
    if (m_settling.isEmpty())
        return;
    const qint64 now = m_monotonic.elapsed();
    for (auto settling = m_settling.begin(); settling != m_settling.end();) {
        if (settling->until > now) {
            ++settling;
            continue;
        }
        // Everything but the role, which a toolkit changes by replacing the object (and which keeps the object
        // among those read, for the scan's reading again of what is stale).
        for (const QByteArray& key : std::as_const(settling->read)) {
            const auto found = m_nodes.constFind(key);
            if (found != m_nodes.cend() && (found->known & ~roleField))
                markStale(key, found->known & ~roleField);
        }
        settling = m_settling.erase(settling);
    }
}

// Forgets an object that left its parent's list, with what was read below it.
void Mirror::dropSubtree(const QByteArray& key, const QByteArray& formerParent)
{
    ++m_shapeChanges;
    QList<QByteArray> pending { key };
    for (qsizetype dropped = 0; !pending.isEmpty() && dropped < subtreeElements; ++dropped) {
        const QByteArray next = pending.takeLast();
        const auto found = m_nodes.find(next);
        if (found == m_nodes.end())
            continue;
        if (next == key && found->parent != formerParent)
            return; // it moved to another list
        for (const AXElement& child : std::as_const(found->children)) {
            const auto* childId = child.as<NodeId>();
            const QByteArray childKey = childId->key;
            const auto listed = m_nodes.constFind(childKey);
            if (listed != m_nodes.cend() && listed->parent == next)
                pending.append(childKey);
        }
        m_nodes.erase(found);
        m_handles.remove(next);
    }
}

// A peer whose toolkit announces its changes starts its mirror.
void Mirror::startMirror(const QByteArray& busName)
{
    if (!m_connection.isListening() || m_mirrored.contains(busName))
        return;
    m_mirrored.insert(busName);
    // The application learns of the registration a moment later, and changes made meanwhile are not
    // announced: what is read of it until then is read again after.
    const qint64 now = m_monotonic.elapsed();
    m_mirrorFilled.insert(busName, now);
    m_settling.insert(busName, Settling { now + registrationSettleMs, {} });
    // Its nodes read so far are dropped: changes before the registration were not announced.
    ++m_shapeChanges;
    for (auto it = m_nodes.begin(); it != m_nodes.end();)
        it = peerView(it.key()) == busName ? m_nodes.erase(it) : std::next(it);
    m_connection.registerEvents(true);
}

AXElement Mirror::element(const QByteArray& busName, const QByteArray& path, bool isApplication)
{
    const QByteArray key = keyOf(busName, path);
    auto found = m_handles.constFind(key);
    if (found != m_handles.constEnd())
        return AXElement(*found);
    auto handle = std::make_shared<const NodeId>(NodeId { busName, path, isApplication, key });
    m_handles.insert(key, handle);
    if (!m_mirrored.contains(busName))
        m_unkeptObjects = true;
    return AXElement(handle);
}

} // namespace AtspiReader
