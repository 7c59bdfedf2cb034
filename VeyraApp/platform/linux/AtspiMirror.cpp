// What was read of the accessibility trees: the handles, the objects and how they go stale between scans.
#include "logging/VeyraLog.h"
#include "platform/linux/AtspiReader.h"
#include "platform/linux/AtspiRoles.h"

#include <algorithm>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

void AtspiAccessibilityApi::Private::reset()
{
    drainEvents();
    if (calls.backgroundCount() == 0)
        backgroundWalks.clear();
    for (auto it = loggedUnavailable.begin(); it != loggedUnavailable.end();)
        it = unavailable.contains(it.key()) ? std::next(it) : loggedUnavailable.erase(it);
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
        toolkits.remove(it.key()); // asked again, and mirrored again, once it answers
    }
    changesSinceScan.clear();
    const auto kept = [&](const QByteArray& key) {
        const QByteArray busName = peerOf(key);
        return mirrored.contains(busName) && !refilled.contains(busName);
    };
    for (auto it = nodes.begin(); it != nodes.end();)
        it = kept(it.key()) ? std::next(it) : nodes.erase(it);
    for (auto it = handles.begin(); it != handles.end();)
        it = kept(it.key()) ? std::next(it) : handles.erase(it);
    for (auto it = roleNames.begin(); it != roleNames.end();)
        it = mirrored.contains(it.key()) && !refilled.contains(it.key()) ? std::next(it) : roleNames.erase(it);
    for (const QByteArray& busName : refilled)
        announcedUnknown.remove(busName);
    // The process behind a bus name stays while the name does: listed again when one left, or now and then.
    if (!unavailable.isEmpty() || !applicationsRead.isValid() || applicationsRead.elapsed() > applicationsRefreshMs) {
        busNameOfPid.clear();
        applicationsRead.invalidate();
    }
    unavailable.clear();
    ++scanCount;
    markAnnouncingStale();
    loaded.clear();
    checkChanges();
    // What is stale is read now, in one pipelined round with the checks, and what the checks found after.
    refreshStale();
    // A new object whose parent's list does not name it yet: that list is read again.
    for (const auto& placement : std::exchange(placements, {})) {
        const QByteArray& parentKey = placement.first;
        const QByteArray& path = placement.second;
        const auto parent = nodes.constFind(parentKey);
        if (parent == nodes.cend())
            continue;
        const bool listed = std::any_of(parent->children.cbegin(), parent->children.cend(),
            [&path](const AXElement& child) { return child.as<NodeId>()->path == path; });
        if (!listed)
            markStale(parentKey, childrenField);
    }
    refreshStale();
    if (mirrored.isEmpty() && eventsRegistered)
        registerEvents(false);
}

// Reads every field of the mirrors that is not current, and what new children turn up below them.
void AtspiAccessibilityApi::Private::refreshStale()
{
    constexpr uint allFields = coreFields | textField | documentField;
    auto walkHolder = std::make_unique<Walk>();
    Walk& walk = *walkHolder;
    walk.maxDepth = subtreeDepth;
    walk.budget = subtreeElements * 4;
    walk.onlyStale = true;
    QList<QByteArray> stale;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        // Objects listed but never read are left to the reads that come to them.
        if (it->known != 0 && (it->known & allFields) != allFields && !unavailable.contains(peerOf(it.key())))
            stale.append(it.key());
    }
    for (const QByteArray& key : std::as_const(stale)) {
        std::shared_ptr<const NodeId> handle = handles.value(key);
        if (!handle) {
            const QByteArray busName = peerOf(key);
            const QByteArray path = pathOf(key);
            element(busName, path, path == rootPath);
            handle = handles.value(key);
        }
        // Windows new to an application are read as far as the application's list of windows is.
        request(handle, handle->isApplication ? walk.maxDepth - 1 : 0, walk);
    }
    // A peer that answers slowly or floods holds up no scan: what it has not answered goes on in the
    // background, and the reads that need it find it unread.
    if (!calls.run(peerReadBudgetMs * 1000)) {
        backgroundWalks.push_back(std::move(walkHolder));
        return;
    }
    if (walk.budget <= 0)
        return;
    for (NodeData& node : nodes)
        node.staleBelow = false;
}

// Fields of an object to read again; its ancestors learn that a read below them has work to do.
void AtspiAccessibilityApi::Private::markStale(const QByteArray& key, uint fields)
{
    const auto found = nodes.find(key);
    if (found == nodes.end())
        return;
    found->known &= ~fields;
    found->failed &= ~fields;
    QByteArray ancestor = found->parent;
    for (int level = 0; level < 64 && !ancestor.isEmpty(); ++level) {
        const auto up = nodes.find(ancestor);
        if (up == nodes.end() || up->staleBelow)
            break;
        up->staleBelow = true;
        ancestor = up->parent;
    }
}

// What the announcing toolkit does not announce, read again each scan.
void AtspiAccessibilityApi::Private::markAnnouncingStale()
{
    // The browser's own elements that hold a document or a placeholder of one: a load may put a new
    // document there unannounced. Empty groups of the browser's own are looked at in turn.
    QSet<QByteArray> holdsDocument;
    QList<std::pair<QByteArray, uint>> stale;
    for (const NodeData& node : std::as_const(nodes)) {
        if (node.known == 0)
            continue;
        if ((node.known & roleField) && !(node.failed & roleField) && node.role == 0 && !node.parent.isEmpty())
            holdsDocument.insert(node.parent);
        if (!AtspiRoles::isDocumentRole(node.role) || node.inDocument)
            continue;
        QByteArray ancestor = node.parent;
        for (int level = 0; level < 64 && !ancestor.isEmpty() && !holdsDocument.contains(ancestor); ++level) {
            holdsDocument.insert(ancestor);
            const auto up = nodes.constFind(ancestor);
            ancestor = up == nodes.cend() ? QByteArray() : up->parent;
        }
    }
    static const QByteArray applicationSuffix = QByteArray("\n") + rootPath;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        const NodeData& data = *it;
        uint fields = 0;
        // What could not be read, and placeholders of a page still loading, are read again.
        fields |= data.failed & coreFields;
        if (data.role == 0)
            fields |= coreFields | textField | documentField;
        if (data.checked) {
            if (fields)
                stale.append({ it.key(), fields });
            continue;
        }
        // What no event announces is read again: each scan the application's list of windows and each
        // document's address; after a page load, in a window that shows no document yet, and every few scans
        // otherwise, the windows' children and the browser's own elements above the documents (a page tree
        // appears there once accessibility is switched on, or a new document after a load), the empty groups
        // of the browser's own in turn, and a document's title and contents.
        const auto poll = [&] {
            if (loaded.contains(peerOf(it.key())) || scanCount % announcingPollShare == 0)
                return true;
            // The window this is in: one without a document yet may be waiting for its page tree.
            QByteArray window = it.key();
            for (int level = 0; level < 64 && !window.isEmpty(); ++level) {
                const auto up = nodes.constFind(window);
                if (up == nodes.cend())
                    return true;
                if (AtspiRoles::isWindowRole(up->role))
                    return !holdsDocument.contains(window);
                window = up->parent;
            }
            return true;
        };
        if (it.key().endsWith(applicationSuffix) || (AtspiRoles::isWindowRole(data.role) && poll())
            || (holdsDocument.contains(it.key()) && poll())
            || (!data.inDocument && data.children.isEmpty() && AtspiRoles::axRole(data.role) == u"AXGroup"_s
                && (qHash(it.key()) + scanCount) % emptyGroupShare == 0 && poll()))
            fields |= childrenField;
        if (AtspiRoles::isDocumentRole(data.role))
            fields |= documentField | (poll() ? textField | nameField | childrenField : 0);
        if (fields)
            stale.append({ it.key(), fields });
    }
    for (const auto& [key, fields] : std::as_const(stale))
        markStale(key, fields);
}

// Forgets an object that left its parent's list, with what was read below it.
void AtspiAccessibilityApi::Private::dropSubtree(const QByteArray& key, const QByteArray& formerParent)
{
    QList<QByteArray> pending { key };
    for (qsizetype dropped = 0; !pending.isEmpty() && dropped < subtreeElements; ++dropped) {
        const QByteArray next = pending.takeLast();
        const auto found = nodes.find(next);
        if (found == nodes.end())
            continue;
        if (next == key && found->parent != formerParent)
            return; // it moved to another list
        for (const AXElement& child : std::as_const(found->children)) {
            const auto* childId = child.as<NodeId>();
            const QByteArray childKey = childId->key;
            const auto listed = nodes.constFind(childKey);
            if (listed != nodes.cend() && listed->parent == next)
                pending.append(childKey);
        }
        nodes.erase(found);
        handles.remove(next);
    }
}

void AtspiAccessibilityApi::Private::expireIfStale()
{
    if (lastUse.isValid() && lastUse.elapsed() > cacheIdleMs)
        reset();
    lastUse.start();
}

// A peer whose toolkit announces its changes starts its mirror.
void AtspiAccessibilityApi::Private::startMirror(const QByteArray& busName)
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

AXElement AtspiAccessibilityApi::Private::element(const QByteArray& busName, const QByteArray& path, bool isApplication)
{
    const QByteArray key = keyOf(busName, path);
    auto found = handles.constFind(key);
    if (found != handles.constEnd())
        return AXElement(*found);
    auto handle = std::make_shared<const NodeId>(NodeId { busName, path, isApplication, key });
    handles.insert(key, handle);
    return AXElement(handle);
}
