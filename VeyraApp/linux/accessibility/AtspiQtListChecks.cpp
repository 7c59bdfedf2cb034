// Children lists of toolkits that announce no list change (Qt), compared with the application's counts.
#include "linux/accessibility/AtspiReader.h"
#include "linux/accessibility/AtspiRoles.h"
#include "logging/VeyraLog.h"

#include <algorithm>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

namespace AtspiReader {

QtListChecks::QtListChecks(Connection& connection, Mirror& mirror)
    : m_connection(connection)
    , m_mirror(mirror)
    , calls(connection.calls())
    , nodes(mirror.nodes())
{ }

void QtListChecks::noteAnnouncedUnknown(const QByteArray& busName, const QByteArray& path)
{
    QSet<QByteArray>& unknown = m_announcedUnknown[busName];
    if (unknown.size() < maxAnnouncedUnknown)
        unknown.insert(path);
    else
        m_checkAll.insert(busName);
}

void QtListChecks::forget(const QSet<QByteArray>& peers)
{
    for (const QByteArray& busName : peers)
        m_announcedUnknown.remove(busName);
}

void QtListChecks::placeAnnounced()
{
    for (const auto& placement : std::exchange(m_placements, {})) {
        const QByteArray& parentKey = placement.first;
        const QByteArray& path = placement.second;
        const auto parent = nodes.constFind(parentKey);
        if (parent == nodes.cend())
            continue;
        const bool listed = std::any_of(parent->children.cbegin(), parent->children.cend(),
            [&path](const AXElement& child) { return child.as<NodeId>()->path == path; });
        if (!listed)
            m_mirror.markStale(parentKey, childrenField);
    }
}

// Checked toolkits announce no change of a children list: the lists are compared with the application's
// counts, the rows of item views listed again, and what was announced before it was seen placed.
void QtListChecks::checkChanges()
{
    QList<std::pair<QByteArray, uint>> stale;
    QList<QByteArray> counted;
    // Only the objects of checked toolkits are looked at here, and most scans have none.
    const QHash<QByteArray, Toolkit>& toolkits = m_mirror.toolkits();
    const bool anyChecked
        = std::any_of(toolkits.cbegin(), toolkits.cend(), [](Toolkit toolkit) { return toolkit == Toolkit::checked; });
    for (auto it = nodes.begin(); anyChecked && it != nodes.end(); ++it) {
        NodeData& data = *it;
        if (!data.checked)
            continue;
        if (m_mirror.isWatched && data.watched < 0 && (data.known & (nameField | descriptionField | textField)))
            data.watched = (m_mirror.isWatched(data.name) || m_mirror.isWatched(data.description)
                               || m_mirror.isWatched(data.text))
                ? 1
                : 0;
        if (data.watched > 0)
            stale.append({ it.key(), nameField | descriptionField | textField });
        // One that cannot be read any more may be gone: whoever lists it lists again.
        if ((data.failed & (nameField | roleField)) && !data.parent.isEmpty())
            stale.append({ data.parent, childrenField });
        if (!(data.known & childrenField) || (data.failed & (childrenField | roleField)))
            continue;
        if (AtspiRoles::isItemViewRole(data.role)) {
            stale.append({ it.key(), childrenField });
            for (const AXElement& child : data.children) {
                const auto* childId = child.as<NodeId>();
                const QByteArray childKey = childId->key;
                if ((qHash(childKey) + m_mirror.scanCount()) % itemNameShare == 0)
                    stale.append({ childKey, nameField | descriptionField });
            }
            continue;
        }
        const quint64 share = data.children.isEmpty() ? leafCheckShare : checkShare;
        if (data.children.size() >= bigContainerChildren || isApplicationKey(it.key())
            || AtspiRoles::isWindowRole(data.role) || m_checkAll.contains(Mirror::peerView(it.key()))
            || (qHash(it.key()) + m_mirror.scanCount()) % share == 0)
            counted.append(it.key());
    }
    m_checkAll.clear();
    for (const auto& [key, fields] : std::as_const(stale))
        m_mirror.markStale(key, fields);
    for (const QByteArray& key : std::as_const(counted))
        requestChildCount(key);
    for (auto it = m_announcedUnknown.cbegin(); it != m_announcedUnknown.cend(); ++it) {
        if (!m_mirror.mirrored().contains(it.key()))
            continue;
        for (const QByteArray& path : it.value())
            requestParent(it.key(), path);
    }
    m_announcedUnknown.clear();
}

// The application's count of an object's children: a list that changed is read again, or, when one child
// of a long list came or went, the place found with a few single reads.
void QtListChecks::requestChildCount(const QByteArray& key)
{
    const QByteArray busName = Mirror::peerOf(key);
    const QByteArray path = Mirror::pathOf(key);
    calls.call(busName, path, "org.freedesktop.DBus.Properties", "Get", propertyOf(accessibleInterface, "ChildCount"),
        "v", [this, key, busName, path](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive) {
                m_connection.noteUnavailable(busName, outcome);
                return;
            }
            const auto found = nodes.constFind(key);
            if (found == nodes.constEnd() || !(found->known & childrenField))
                return;
            if (outcome == AtspiCalls::Outcome::failed) {
                // The object is gone (Qt answers UnknownObject): whoever listed it lists again.
                if (!found->parent.isEmpty())
                    m_mirror.markStale(found->parent, childrenField);
                else
                    m_mirror.markStale(key, coreFields);
                return;
            }
            qint32 reported = -1;
            if (!AtspiReply::enterVariant(reply, "i") || sd_bus_message_read_basic(reply, 'i', &reported) <= 0)
                reported = -1;
            const qsizetype count = reported;
            const qsizetype known = found->children.size();
            if (count == known)
                return;
            if (known >= bigContainerChildren && (count == known - 1 || count == known + 1)) {
                QList<QByteArray> paths;
                paths.reserve(known);
                for (const AXElement& child : found->children)
                    paths.append(child.as<NodeId>()->path);
                locateChange(key, std::move(paths), count > known, 0, count > known ? known : known - 1);
                return;
            }
            m_mirror.markStale(key, childrenField);
        });
}

// One child came (grown) or went: the first index at which the application's list and ours differ,
// found by halving [low, high]; the list is read again when what was found does not hold.
void QtListChecks::locateChange(
    const QByteArray& key, QList<QByteArray> paths, bool grown, qsizetype low, qsizetype high)
{
    const QByteArray busName = Mirror::peerOf(key);
    const QByteArray path = Mirror::pathOf(key);
    const qsizetype probe = low == high ? low : (low + high) / 2;
    calls.call(
        busName, path, accessibleInterface, "GetChildAtIndex",
        [probe](sd_bus_message* call) { return sd_bus_message_append(call, "i", qint32(probe)); }, "(so)",
        [this, key, busName, paths = std::move(paths), grown, low, high, probe](
            AtspiCalls::Outcome outcome, sd_bus_message* reply) mutable {
            if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive) {
                m_connection.noteUnavailable(busName, outcome);
                return;
            }
            const auto found = nodes.constFind(key);
            if (found == nodes.constEnd() || found->children.size() != paths.size())
                return; // read again meanwhile
            if (outcome != AtspiCalls::Outcome::replied) {
                m_mirror.markStale(key, childrenField);
                return;
            }
            const char* childBus = nullptr;
            const char* childPath = nullptr;
            if (!AtspiReply::readReference(reply, childBus, childPath)) {
                m_mirror.markStale(key, childrenField);
                return;
            }
            const QByteArray atProbe(childPath);
            if (low != high) {
                if (probe < paths.size() && atProbe == paths.at(probe))
                    locateChange(key, std::move(paths), grown, probe + 1, high);
                else
                    locateChange(key, std::move(paths), grown, low, probe);
                return;
            }
            // At the index found: the new child, or the one that followed the child that went.
            const qsizetype index = probe;
            const bool holds = grown ? (index == paths.size() || !paths.contains(atProbe))
                                     : (index + 1 == paths.size() ? true : atProbe == paths.at(index + 1));
            if (!holds || qstrcmp(childPath, nullPath) == 0 || qstrcmp(childBus, busName.constData()) != 0) {
                m_mirror.markStale(key, childrenField);
                return;
            }
            NodeData& data = nodes[key];
            if (grown) {
                const QByteArray childKey = keyOf(busName, atProbe);
                data.children.insert(index, m_mirror.element(busName, atProbe, false));
                NodeData& child = nodes[childKey];
                child.parent = key;
                child.checked = true;
                m_mirror.markStale(childKey, coreFields);
            } else {
                const AXElement gone = data.children.takeAt(index);
                m_mirror.dropSubtree(keyOf(busName, gone.as<NodeId>()->path), key);
            }
            const auto changed = nodes.find(key); // the table changed above
            if (changed != nodes.end())
                m_mirror.touch(*changed);
        });
}

// An object announced before it was seen: the list of the nearest mirrored ancestor (within a few levels) is
// read again unless that list's check placed it meanwhile.
void QtListChecks::requestParent(const QByteArray& busName, const QByteArray& path, int levels)
{
    calls.call(busName, path, "org.freedesktop.DBus.Properties", "Get", propertyOf(accessibleInterface, "Parent"), "v",
        [this, busName, path, levels](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            const char* parentBus = nullptr;
            const char* parentPath = nullptr;
            if (outcome != AtspiCalls::Outcome::replied || !AtspiReply::enterVariant(reply, "(so)")
                || !AtspiReply::readReference(reply, parentBus, parentPath) || qstrcmp(parentPath, nullPath) == 0)
                return; // gone again, or never placed
            const QByteArray parentKey = keyOf(busName, QByteArray(parentPath));
            if (nodes.contains(parentKey))
                m_placements.append({ parentKey, path });
            else if (levels > 1)
                requestParent(busName, QByteArray(parentPath), levels - 1); // a new subtree: placed at its root
            // Beyond that it is outside what is mirrored, or below a new subtree the list checks find.
        });
}

} // namespace AtspiReader
