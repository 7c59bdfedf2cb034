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
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstring>
#include <list>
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
constexpr qint64 applicationsRefreshMs = 30000;
// A mirrored application is read in full again this often, and when this many changes came in one scan.
constexpr qint64 mirrorRefreshMs = qint64(7) * 60 * 1000;
constexpr int changeStormEvents = 2000;
constexpr qint64 registrationSettleMs = 3000;
constexpr quint64 emptyGroupShare = 4;
// Toolkits that announce no change of their children lists (Qt) are checked instead: each scan the number of
// children of every container this big, of the application and its windows, and of a rotating share of the
// other containers (every one within checkShare scans) and leaves; the rows of item views are listed each scan
// and their names read again in turn.
constexpr qsizetype bigContainerChildren = 16;
constexpr quint64 checkShare = 3;
// Leaves are looked at least: a removed one shows in its parent's count, a new child of one names itself.
constexpr quint64 leafCheckShare = 16;
constexpr quint64 itemNameShare = 8;
// New objects announced (named) before they were seen, per application and scan.
constexpr qsizetype maxAnnouncedUnknown = 256;
// How far up an announced new object's ancestors are asked for one already mirrored.
constexpr int maxPlacementLevels = 4;
// The changes that keep a mirror current (the registry tells applications which ones someone listens to).
constexpr std::array mirroredEvents { "object:children-changed", "object:property-change:accessible-name",
    "object:property-change:accessible-description", "object:property-change:accessible-role", "object:text-changed",
    "document:load-complete", "document:reload" };
// Not "object:state-changed": with a listener for it, Qt 6.4 crashes when a Qt Quick window closes.
constexpr char eventMatch[] = "type='signal',interface='org.a11y.atspi.Event.Object'";
constexpr char documentEventMatch[] = "type='signal',interface='org.a11y.atspi.Event.Document'";
// What an announcing toolkit may change unannounced (the browser's own elements that hold documents, a page
// tree appearing in an empty group) is looked at every scan in a window that shows no document yet, after a
// page load, and otherwise every few scans.
constexpr quint64 announcingPollShare = 6;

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
    QByteArray key; // busName and path, as the tables are keyed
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
    bool staleBelow = false; // a descendant has fields to read again
    bool checked = false; // of a toolkit whose lists are checked rather than announced
    qint8 watched = -1; // shows a watched text (1) or not (0); -1 until its texts are looked at
};

// How an application's toolkit keeps a reader's copy current.
enum class Toolkit {
    unknown, // not asked yet, or it did not say
    announcing, // announces every change and answers GetAll (Chromium)
    checked, // announces renames and new objects only, never GetAll (Qt)
    other,
};

QByteArray keyOf(const QByteArray& busName, const QByteArray& path)
{
    return busName + '\n' + path;
}

// Arguments of Properties.Get: an interface and a property, both names of ours.
AtspiCalls::Arguments propertyOf(const char* interface, const char* property)
{
    return
        [interface, property](sd_bus_message* call) { return sd_bus_message_append(call, "ss", interface, property); };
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
    bool onlyStale = false; // passes over current objects without going below them
    QSet<QByteArray> visited;
};

} // namespace

struct AtspiAccessibilityApi::Private {
    AtspiCalls calls { AtspiAccessibilityApi::callTimeoutMs, maxInFlight };
    sd_bus* session = nullptr;
    QElapsedTimer lastConnectAttempt;
    QHash<QByteArray, std::shared_ptr<const NodeId>> handles;
    QHash<QByteArray, NodeData> nodes;
    QHash<QByteArray, Toolkit> toolkits;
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
        sd_bus_flush_close_unref(session);
    }

    // Mirrors: applications whose toolkit announces every change of its tree (Chromium) keep what was read
    // across scans; their change events drop the fields they touch, which the next read fetches again.
    QSet<QByteArray> mirrored;
    QSet<QByteArray> toMirror; // peers whose toolkit keeps a mirror current, until their mirror starts
    // Checked peers: objects announced before they were seen, and peers whose containers are all checked next.
    QHash<QByteArray, QSet<QByteArray>> announcedUnknown;
    QSet<QByteArray> checkAll;
    QList<std::pair<QByteArray, QByteArray>> placements; // parent -> path of a new object, within a scan
    std::function<bool(const QString&)> isWatched;
    QHash<QByteArray, qint64> mirrorFilled; // peer -> when its mirror was last filled from nothing
    QSet<QByteArray> loaded; // announcing peers that loaded a page since the last scan
    QHash<QByteArray, int> changesSinceScan;
    QSet<QByteArray> registeredFor; // mirrored peers present when the events were last registered
    bool eventsRegistered = false;
    bool listening = false; // the connection receives change events
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadlineTimer;
    // A window of a mirrored application met for the first time is filled in the background when this is on
    // and an event loop reads the connection; the scans meanwhile find it unreadable.
    bool fillsInBackground = false;
    QSet<QByteArray> filledOnce; // windows whose first fill started
    QSet<QByteArray> filling; // windows being filled in the background
    std::list<std::unique_ptr<Walk>> backgroundWalks;
    QElapsedTimer monotonic;
    quint64 scanCount = 0;

    static QByteArray peerOf(const QByteArray& key) { return key.left(key.indexOf('\n')); }
    static QByteArray pathOf(const QByteArray& key) { return key.mid(key.indexOf('\n') + 1); }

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
            it = kept(it.key()) ? std::next(it) : roleNames.erase(it);
        for (const QByteArray& busName : refilled)
            announcedUnknown.remove(busName);
        // The process behind a bus name stays while the name does: listed again when one left, or now and then.
        if (!unavailable.isEmpty() || !applicationsRead.isValid()
            || applicationsRead.elapsed() > applicationsRefreshMs) {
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
    void refreshStale()
    {
        constexpr uint allFields = coreFields | textField | documentField;
        Walk walk;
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
        calls.run();
        if (walk.budget <= 0)
            return;
        for (NodeData& node : nodes)
            node.staleBelow = false;
    }

    // Fields of an object to read again; its ancestors learn that a read below them has work to do.
    void markStale(const QByteArray& key, uint fields)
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
    void markAnnouncingStale()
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

    // Checked toolkits announce no change of a children list: the lists are compared with the application's
    // counts, the rows of item views listed again, and what was announced before it was seen placed.
    void checkChanges()
    {
        static const QByteArray applicationSuffix = QByteArray("\n") + rootPath;
        QList<std::pair<QByteArray, uint>> stale;
        QList<QByteArray> counted;
        for (auto it = nodes.begin(); it != nodes.end(); ++it) {
            NodeData& data = *it;
            if (!data.checked)
                continue;
            if (isWatched && data.watched < 0 && (data.known & (nameField | descriptionField | textField)))
                data.watched = (isWatched(data.name) || isWatched(data.description) || isWatched(data.text)) ? 1 : 0;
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
                    if ((qHash(childKey) + scanCount) % itemNameShare == 0)
                        stale.append({ childKey, nameField | descriptionField });
                }
                continue;
            }
            const quint64 share = data.children.isEmpty() ? leafCheckShare : checkShare;
            if (data.children.size() >= bigContainerChildren || it.key().endsWith(applicationSuffix)
                || AtspiRoles::isWindowRole(data.role) || checkAll.contains(peerOf(it.key()))
                || (qHash(it.key()) + scanCount) % share == 0)
                counted.append(it.key());
        }
        checkAll.clear();
        for (const auto& [key, fields] : std::as_const(stale))
            markStale(key, fields);
        for (const QByteArray& key : std::as_const(counted))
            requestChildCount(key);
        for (auto it = announcedUnknown.cbegin(); it != announcedUnknown.cend(); ++it) {
            if (!mirrored.contains(it.key()))
                continue;
            for (const QByteArray& path : it.value())
                requestParent(it.key(), path);
        }
        announcedUnknown.clear();
    }

    // The application's count of an object's children: a list that changed is read again, or, when one child
    // of a long list came or went, the place found with a few single reads.
    void requestChildCount(const QByteArray& key)
    {
        const QByteArray busName = peerOf(key);
        const QByteArray path = pathOf(key);
        calls.call(busName, path, "org.freedesktop.DBus.Properties", "Get",
            propertyOf(accessibleInterface, "ChildCount"), "v",
            [this, key, busName, path](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive) {
                    noteUnavailable(busName, outcome);
                    return;
                }
                const auto found = nodes.constFind(key);
                if (found == nodes.constEnd() || !(found->known & childrenField))
                    return;
                if (outcome == AtspiCalls::Outcome::failed) {
                    // The object is gone (Qt answers UnknownObject): whoever listed it lists again.
                    if (!found->parent.isEmpty())
                        markStale(found->parent, childrenField);
                    else
                        markStale(key, coreFields);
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
                markStale(key, childrenField);
            });
    }

    // One child came (grown) or went: the first index at which the application's list and ours differ,
    // found by halving [low, high]; the list is read again when what was found does not hold.
    void locateChange(const QByteArray& key, QList<QByteArray> paths, bool grown, qsizetype low, qsizetype high)
    {
        const QByteArray busName = peerOf(key);
        const QByteArray path = pathOf(key);
        const qsizetype probe = low == high ? low : (low + high) / 2;
        calls.call(
            busName, path, accessibleInterface, "GetChildAtIndex",
            [probe](sd_bus_message* call) { return sd_bus_message_append(call, "i", qint32(probe)); }, "(so)",
            [this, key, busName, paths = std::move(paths), grown, low, high, probe](
                AtspiCalls::Outcome outcome, sd_bus_message* reply) mutable {
                if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive) {
                    noteUnavailable(busName, outcome);
                    return;
                }
                const auto found = nodes.constFind(key);
                if (found == nodes.constEnd() || found->children.size() != paths.size())
                    return; // read again meanwhile
                if (outcome != AtspiCalls::Outcome::replied) {
                    markStale(key, childrenField);
                    return;
                }
                const char* childBus = nullptr;
                const char* childPath = nullptr;
                if (!AtspiReply::readReference(reply, childBus, childPath)) {
                    markStale(key, childrenField);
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
                    markStale(key, childrenField);
                    return;
                }
                NodeData& data = nodes[key];
                if (grown) {
                    const QByteArray childKey = keyOf(busName, atProbe);
                    data.children.insert(index, element(busName, atProbe, false));
                    NodeData& child = nodes[childKey];
                    child.parent = key;
                    child.checked = true;
                    markStale(childKey, coreFields);
                } else {
                    const AXElement gone = data.children.takeAt(index);
                    dropSubtree(keyOf(busName, gone.as<NodeId>()->path), key);
                }
            });
    }

    // An object announced before it was seen: the list of the nearest mirrored ancestor (within a few levels) is
    // read again unless that list's check placed it meanwhile.
    void requestParent(const QByteArray& busName, const QByteArray& path, int levels = maxPlacementLevels)
    {
        calls.call(busName, path, "org.freedesktop.DBus.Properties", "Get", propertyOf(accessibleInterface, "Parent"),
            "v", [this, busName, path, levels](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                const char* parentBus = nullptr;
                const char* parentPath = nullptr;
                if (outcome != AtspiCalls::Outcome::replied || !AtspiReply::enterVariant(reply, "(so)")
                    || !AtspiReply::readReference(reply, parentBus, parentPath) || qstrcmp(parentPath, nullPath) == 0)
                    return; // gone again, or never placed
                const QByteArray parentKey = keyOf(busName, QByteArray(parentPath));
                if (nodes.contains(parentKey))
                    placements.append({ parentKey, path });
                else if (levels > 1)
                    requestParent(busName, QByteArray(parentPath), levels - 1); // a new subtree: placed at its root
                // Beyond that it is outside what is mirrored, or below a new subtree the list checks find.
            });
    }

    // Forgets an object that left its parent's list, with what was read below it.
    void dropSubtree(const QByteArray& key, const QByteArray& formerParent)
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
                if (nodes.value(childKey).parent == next)
                    pending.append(childKey);
            }
            nodes.erase(found);
            handles.remove(next);
        }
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
        const char* detail = nullptr;
        const bool isProperty = qstrcmp(member, "PropertyChange") == 0;
        if (isProperty && (sd_bus_message_read_basic(signal, 's', &detail) <= 0 || !detail))
            return;
        const auto found = nodes.find(keyOf(busName, QByteArray(path)));
        if (found == nodes.end()) {
            // A checked toolkit's new object may announce its name before any list names it.
            const bool announcesNew = isProperty && qstrcmp(detail, "accessible-name") == 0;
            if (announcesNew && toolkits.value(busName) == Toolkit::checked) {
                QSet<QByteArray>& unknown = announcedUnknown[busName];
                if (unknown.size() < maxAnnouncedUnknown)
                    unknown.insert(QByteArray(path));
                else
                    checkAll.insert(busName);
            }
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
        // Names and descriptions made of contents change with them, without an event of their own.
        QByteArray ancestor = changedParent;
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

    // A page load of an announcing toolkit: what it may have replaced unannounced is read again.
    void onDocumentEvent(sd_bus_message* signal)
    {
        const char* sender = sd_bus_message_get_sender(signal);
        if (!sender || !mirrored.contains(QByteArray(sender)))
            return;
        ++changesSinceScan[QByteArray(sender)];
        loaded.insert(QByteArray(sender));
    }

    void drainEvents()
    {
        if (!listening)
            return;
        calls.pump();
        if (calls.backgroundCount() == 0) {
            backgroundWalks.clear();
            filling.clear();
        }
        const qint64 until = calls.untilNextDeadline();
        if (until >= 0 && deadlineTimer)
            deadlineTimer->start(int(until / 1000) + 1);
    }

    // Starts receiving change events on a new connection, and reads them whenever they arrive.
    void listen()
    {
        listening = calls.addMatch(eventMatch, [this](sd_bus_message* signal) { onChange(signal); })
            && calls.addMatch(documentEventMatch, [this](sd_bus_message* signal) { onDocumentEvent(signal); });
        mirrored.clear();
        registeredFor.clear();
        eventsRegistered = false;
        notifier.reset();
        deadlineTimer.reset();
        // Events (and fills in the background) are read by the event loop of the thread that owns it.
        if (listening && QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            notifier = std::make_unique<QSocketNotifier>(calls.fd(), QSocketNotifier::Read);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { drainEvents(); });
            deadlineTimer = std::make_unique<QTimer>();
            deadlineTimer->setSingleShot(true);
            QObject::connect(deadlineTimer.get(), &QTimer::timeout, deadlineTimer.get(), [this] { drainEvents(); });
        }
    }

    // Asks the registry to have applications announce the changes (or to stop); every application's
    // bridge switches its events on for as long as someone listens.
    void registerEvents(bool on)
    {
        const auto send = [this](bool registering) {
            for (const char* event : mirroredEvents) {
                AtspiCalls::Arguments arguments = registering
                    ? AtspiCalls::Arguments(
                        [event](sd_bus_message* call) { return sd_bus_message_append(call, "sass", event, 0, ""); })
                    : AtspiCalls::Arguments(
                        [event](sd_bus_message* call) { return sd_bus_message_append(call, "s", event); });
                calls.call(registryName, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                    registering ? "RegisterEvent" : "DeregisterEvent", std::move(arguments), nullptr,
                    [](AtspiCalls::Outcome, sd_bus_message*) {});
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

    sd_bus* sessionBus()
    {
        if (session && sd_bus_is_open(session) > 0)
            return session;
        session = sd_bus_flush_close_unref(session);
        sd_bus* bus = nullptr;
        const int r = sd_bus_open_user(&bus);
        if (r < 0) {
            VeyraLog::participant().error(
                u"No session bus for accessibility: "_s + QString::fromUtf8(std::strerror(-r)));
            return nullptr;
        }
        session = bus;
        return session;
    }

    // Calls a method of the accessibility bus launcher or its status object on the session bus; the reply
    // (to unref) when it came and is of replySignature.
    sd_bus_message* callLauncher(
        const char* interface, const char* method, const AtspiCalls::Arguments& arguments, const char* replySignature)
    {
        sd_bus* bus = sessionBus();
        if (!bus)
            return nullptr;
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error {}; // SD_BUS_ERROR_NULL, which is a C compound literal
        int r = sd_bus_message_new_method_call(bus, &call, "org.a11y.Bus", "/org/a11y/bus", interface, method);
        if (r >= 0 && arguments)
            r = arguments(call);
        if (r >= 0)
            r = sd_bus_call(bus, call, quint64(AtspiAccessibilityApi::callTimeoutMs) * 1000u, &error, &reply);
        sd_bus_message_unref(call);
        if (r < 0) {
            VeyraLog::participant().debug(u"Accessibility bus launcher did not answer "_s + QString::fromUtf8(method)
                + u": "_s + QString::fromUtf8(error.message ? error.message : std::strerror(-r)));
            sd_bus_error_free(&error);
            return nullptr;
        }
        sd_bus_error_free(&error);
        if (sd_bus_message_has_signature(reply, replySignature) <= 0)
            return sd_bus_message_unref(reply);
        return reply;
    }

    QString accessibilityBusAddress()
    {
        sd_bus_message* reply = callLauncher("org.a11y.Bus", "GetAddress", nullptr, "s");
        if (!reply)
            return {};
        QString result;
        AtspiReply::readString(reply, result);
        sd_bus_message_unref(reply);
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
        auto handle = std::make_shared<const NodeId>(NodeId { busName, path, isApplication, key });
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
            propertyOf(accessibleInterface, property), "v",
            [this, busName = id.busName, key, field](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (!settle(busName, key, field, outcome))
                    return;
                NodeData& data = nodes[key];
                QString text;
                if (AtspiReply::enterVariant(reply, "s") && AtspiReply::readString(reply, text)) {
                    (field == nameField ? data.name : data.description) = cutText(field, std::move(text));
                    data.watched = -1;
                } else {
                    data.failed |= field;
                }
            });
    }

    // Name and description in one call, for toolkits known to answer GetAll.
    void requestProperties(const NodeId& id, const QByteArray& key)
    {
        calls.call(
            id.busName, id.path, "org.freedesktop.DBus.Properties", "GetAll",
            [](sd_bus_message* call) { return sd_bus_message_append(call, "s", accessibleInterface); }, "a{sv}",
            [this, busName = id.busName, key](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (!settle(busName, key, nameField | descriptionField, outcome))
                    return;
                NodeData& data = nodes[key];
                data.failed |= nameField | descriptionField;
                AtspiReply::readPairs(reply, "v", [&data](const char* property, sd_bus_message* value) {
                    const uint field = qstrcmp(property, "Name") == 0 ? uint(nameField)
                        : qstrcmp(property, "Description") == 0       ? uint(descriptionField)
                                                                      : 0u;
                    QString text;
                    if (field && AtspiReply::enterVariant(value, "s") && AtspiReply::readString(value, text)) {
                        sd_bus_message_exit_container(value);
                        (field == nameField ? data.name : data.description) = cutText(field, std::move(text));
                        data.watched = -1;
                        data.failed &= ~field;
                    }
                });
            });
    }

    // Which toolkit serves the application: Qt 6.4 crashes on GetAll and announces no list changes; Chromium
    // answers GetAll and announces everything.
    void readToolkit(const QByteArray& busName)
    {
        if (toolkits.contains(busName))
            return;
        toolkits.insert(busName, Toolkit::unknown);
        calls.call(busName, rootPath, "org.freedesktop.DBus.Properties", "Get",
            propertyOf("org.a11y.atspi.Application", "ToolkitName"), "v",
            [this, busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (outcome == AtspiCalls::Outcome::gone || outcome == AtspiCalls::Outcome::unresponsive)
                    noteUnavailable(busName, outcome);
                if (outcome != AtspiCalls::Outcome::replied)
                    return;
                const char* name = nullptr;
                if (AtspiReply::enterVariant(reply, "s") && sd_bus_message_read_basic(reply, 's', &name) > 0 && name) {
                    const QByteArrayView toolkit(name);
                    const Toolkit kind = toolkit == "Chromium" ? Toolkit::announcing
                        : toolkit == "Qt"                      ? Toolkit::checked
                                                               : Toolkit::other;
                    toolkits.insert(busName, kind);
                    if (kind == Toolkit::announcing || kind == Toolkit::checked)
                        toMirror.insert(busName);
                }
            });
        calls.run();
        for (const QByteArray& peer : std::exchange(toMirror, {}))
            startMirror(peer);
    }

    // Asks for every field of the object not read yet and, within the walk's limits, for its descendants.
    void request(const std::shared_ptr<const NodeId>& id, int depth, Walk& walk)
    {
        const QByteArray key = id->key;
        if (walk.visited.contains(key) || walk.budget <= 0)
            return;
        walk.visited.insert(key);
        --walk.budget;
        const QByteArray& busName = id->busName;
        const QByteArray& path = id->path;
        NodeData& data = nodes[key];
        data.checked = toolkits.value(busName) == Toolkit::checked;
        const uint missing = coreFields & ~data.known;
        constexpr uint detailFields = textField | documentField;
        if (walk.onlyStale && !missing && !data.staleBelow && (data.known & detailFields) == detailFields)
            return;
        if (depth < walk.maxDepth)
            data.staleBelow = false; // this read goes below it
        if (missing & roleField) {
            calls.call(busName, path, accessibleInterface, "GetRole", nullptr, "u",
                [this, id, key, busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                    if (settle(busName, key, roleField, outcome)) {
                        quint32 role = 0;
                        sd_bus_message_read_basic(reply, 'u', &role);
                        nodes[key].role = role;
                        requestRoleName(*id, role);
                    }
                    requestDetails(id, key);
                });
        }
        if ((missing & (nameField | descriptionField)) && toolkits.value(busName) == Toolkit::announcing) {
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
                        const bool mirrors = mirrored.contains(busName);
                        const bool checks = self.checked;
                        const bool belowDocument = self.inDocument || AtspiRoles::isDocumentRole(self.role);
                        const QList<AXElement> before = mirrors ? self.children : QList<AXElement>();
                        QList<AXElement> children;
                        const bool read
                            = AtspiReply::readReferences(reply, [&](const char* childBus, const char* childPath) {
                                  if (qstrcmp(childPath, nullPath) == 0 || !*childBus)
                                      return;
                                  const AXElement listed = element(childBus, childPath, false);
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
                                    dropSubtree(childId->key, key);
                            }
                        }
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
        return handles.value(id->key);
    }

    // The localized name of a role, read once per application and role: toolkits name roles, not elements.
    void requestRoleName(const NodeId& id, quint32 role)
    {
        const QByteArray roleKey = id.busName + '\n' + QByteArray::number(role);
        if (roleNames.contains(roleKey))
            return;
        roleNames.insert(roleKey, std::nullopt);
        // Role names serve every window of the application: never left to the background.
        calls.call(
            id.busName, id.path, accessibleInterface, "GetLocalizedRoleName", nullptr, "s",
            [this, roleKey, busName = id.busName](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (outcome == AtspiCalls::Outcome::failed) {
                    roleNames.insert(roleKey, QString()); // the toolkit has none
                    return;
                }
                if (outcome != AtspiCalls::Outcome::replied) {
                    noteUnavailable(busName, outcome);
                    roleNames.remove(roleKey);
                    return;
                }
                QString text;
                AtspiReply::readString(reply, text);
                roleNames.insert(roleKey, cutText(roleNameField, std::move(text)));
            },
            false);
    }

    // Once role and children are known: the text of a text leaf or editable text, the address of a document.
    void requestDetails(const std::shared_ptr<const NodeId>& id, const QByteArray& key)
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
        const bool isText = role == u"AXTextField"_s || role == u"AXTextArea"_s
            || (role == u"AXStaticText"_s && isLeaf && !data.checked);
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
                    node.text = cutText(textField, AtspiText::withoutObjectReplacement(text));
                    node.watched = -1;
                    node.failed &= ~textField;
                });
        }
        if ((missing & documentField) && !(data.failed & roleField) && AtspiRoles::isDocumentRole(data.role)) {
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
                    });
                    NodeData& node = nodes[key];
                    node.documentUrl = docUrl.isEmpty() ? uri : docUrl;
                    if (!node.documentUrl.isEmpty())
                        node.failed &= ~documentField;
                });
        }
    }

    // Starts the first fill of a window in the background; false when it is read at once instead.
    bool fillInBackground(const NodeId& id, const QByteArray& key)
    {
        if (!fillsInBackground || !notifier || !keeps(id.busName) || filledOnce.contains(key))
            return false;
        const NodeData data = nodes.value(key);
        if (!(data.known & roleField) || (data.failed & roleField) || !AtspiRoles::isWindowRole(data.role))
            return false;
        filledOnce.insert(key);
        filling.insert(key);
        auto walk = std::make_unique<Walk>();
        walk->maxDepth = subtreeDepth;
        walk->budget = subtreeElements;
        calls.setQueueInBackground(true);
        request(handles.value(key), 0, *walk);
        calls.setQueueInBackground(false);
        backgroundWalks.push_back(std::move(walk));
        drainEvents();
        return true;
    }

    // Whether the object is a window being filled in the background or lies in one.
    bool inFillingWindow(const QByteArray& key) const
    {
        if (filling.isEmpty())
            return false;
        QByteArray at = key;
        for (int level = 0; level < 64 && !at.isEmpty(); ++level) {
            if (filling.contains(at))
                return true;
            at = nodes.value(at).parent;
        }
        return false;
    }

    void prefetch(const NodeId& id, int maxDepth, int budget)
    {
        Walk walk;
        walk.maxDepth = maxDepth;
        walk.budget = budget;
        request(handles.value(id.key), 0, walk);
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

    void readApplications()
    {
        busNameOfPid.clear();
        applicationsRead.start();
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
                        [name](sd_bus_message* call) { return sd_bus_message_append(call, "s", name.constData()); },
                        "u",
                        [this, name](AtspiCalls::Outcome pidOutcome, sd_bus_message* pidReply) {
                            quint32 pid = 0;
                            if (pidOutcome != AtspiCalls::Outcome::replied
                                || sd_bus_message_read_basic(pidReply, 'u', &pid) <= 0)
                                return;
                            if (pid > 0 && !busNameOfPid.contains(static_cast<qint32>(pid)))
                                busNameOfPid.insert(static_cast<qint32>(pid), name);
                        });
                });
                if (!read)
                    VeyraLog::participant().notice(u"The accessibility registry's list of applications breaks off"_s);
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
    sd_bus_message* reply
        = d->callLauncher("org.freedesktop.DBus.Properties", "Get", propertyOf("org.a11y.Status", "IsEnabled"), "v");
    if (!reply)
        return false;
    int enabled = 0;
    if (!AtspiReply::enterVariant(reply, "b") || sd_bus_message_read_basic(reply, 'b', &enabled) <= 0)
        enabled = 0;
    sd_bus_message_unref(reply);
    return enabled != 0;
}

bool AtspiAccessibilityApi::AXIsProcessTrustedWithOptions(bool prompt)
{
    const bool trusted = AXIsProcessTrusted();
    if (trusted || !prompt)
        return trusted;
    sd_bus* bus = d->sessionBus();
    if (!bus)
        return false;
    // The answer is not awaited: the next trust check sees the new state.
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(
        bus, &call, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    if (r >= 0)
        r = sd_bus_message_append(call, "ssv", "org.a11y.Status", "IsEnabled", "b", 1);
    if (r >= 0)
        r = sd_bus_message_set_expect_reply(call, 0);
    if (r >= 0)
        r = sd_bus_send(bus, call, nullptr);
    sd_bus_message_unref(call);
    if (r >= 0)
        r = sd_bus_flush(bus);
    if (r < 0) {
        VeyraLog::participant().notice(
            u"Cannot ask the accessibility bus to switch accessibility on: "_s + QString::fromUtf8(std::strerror(-r)));
        return false;
    }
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
    if (!d->handles.contains(id->key))
        d->element(id->busName, id->path, id->isApplication); // a handle from before the last scan
    const QByteArray key = id->key;
    const uint readField = field == roleNameField ? roleField : field;
    // What lies in a window being filled in the background waits for the fill; the window's own fields do not.
    if (!id->isApplication && d->inFillingWindow(key) && (withChildren || !d->filling.contains(key)))
        return AXError::cannotComplete;
    if (d->needsPrefetch(key, readField, withChildren)) {
        if (withChildren && !id->isApplication && d->fillInBackground(*id, key))
            return AXError::cannotComplete;
        d->prefetch(*id, depth, budget);
    }
    if (d->unavailable.contains(id->busName))
        return d->unavailable.value(id->busName) == AtspiCalls::Outcome::gone ? AXError::invalidElement
                                                                              : AXError::cannotComplete;

    const auto found = d->nodes.constFind(key);
    if (found == d->nodes.cend() || !(found->known & readField))
        return AXError::cannotComplete;
    // Read before anything below can change the table.
    const NodeData& data = *found;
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
                const auto childData = d->nodes.constFind(childId->key);
                if (childData != d->nodes.cend() && !(childData->failed & roleField)
                    && AtspiRoles::isWindowRole(childData->role))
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

void AtspiAccessibilityApi::setFillsNewWindowsInBackground(bool inBackground)
{
    d->fillsInBackground = inBackground;
}

void AtspiAccessibilityApi::setWatchedText(std::function<bool(const QString& text)> isWatched)
{
    d->isWatched = std::move(isWatched);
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
