#pragma once

// The jobs of the accessibility reader behind AtspiAccessibilityApi, and its threads: see README.md beside this file.

#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/accessibility/AtspiCalls.h"
#include "linux/accessibility/AtspiRoles.h"
#include "linux/accessibility/AtspiScanBudget.h"
#include "linux/accessibility/AtspiText.h"
#include "linux/accessibility/SdBusOwners.h"
#include "logging/LastingCondition.h"
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <systemd/sd-bus.h>
#include <type_traits>
#include <utility>

namespace AtspiReader {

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
// How long one scan waits for one peer's reads, and the scan's first pass over the stale parts of the mirrors:
// above the monitor's time for an application's windows, which it checks between reads, so that this bounds
// only a read that does not end; and above a call's timeout, so that a peer that stopped answering is found
// so first.
constexpr qint64 peerReadBudgetMs = 1500;
constexpr qint64 reconnectIntervalMs = 2000;
// While no accessibility bus can be had, each attempt waits twice as long as the one before, up to this.
constexpr qint64 longestReconnectIntervalMs = qint64(2) * 60 * 1000;
// Between scans, change events are read at most this often (calls in the background at once).
constexpr int eventBatchMs = 1000;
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
    quint64 stamp = 0; // changes with what it or an object below it answers (Mirror::touch); 0 until read
    uint servedFailed = 0; // the failed fields as they were when their reads last ended
};

// How an application's toolkit keeps a reader's copy current.
enum class Toolkit {
    unknown, // not asked yet, or it did not say
    announcing, // announces every change and answers GetAll (Chromium)
    checked, // announces renames and new objects only, never GetAll (Qt)
    other,
};

inline QByteArray keyOf(const QByteArray& busName, const QByteArray& path)
{
    return busName + '\n' + path;
}

// Whether the key names an application's root object.
inline bool isApplicationKey(const QByteArray& key)
{
    static const QByteArray applicationSuffix = QByteArray("\n") + rootPath;
    return key.endsWith(applicationSuffix);
}

// Arguments of Properties.Get: an interface and a property, both names of ours.
inline AtspiCalls::Arguments propertyOf(const char* interface, const char* property)
{
    return
        [interface, property](sd_bus_message* call) { return sd_bus_message_append(call, "ss", interface, property); };
}

// What is kept of a text as it is read: names may be window titles, which keep more.
inline QString cutText(uint field, QString text)
{
    return AtspiText::cutWhenRead(
        std::move(text), field == nameField ? AtspiText::keptTitleLength : AtspiText::keptTextLength);
}

// One prefetch: which objects it has asked for and how many more it may ask for.
struct Walk {
    int maxDepth = 0;
    int budget = 0;
    bool onlyStale = false; // passes over current objects without going below them
    std::function<bool(const QByteArray& key)> skip; // objects left to another read, with what lies below them
    QSet<QByteArray> visited;
};

// The connection to the accessibility bus and to the session bus's launcher of it, the peers that did not
// answer in this scan, and the change events: registered with the registry, read whenever they arrive.
class Connection {
public:
    // What the connection's signals go to, and what follows each read of the connection between scans.
    struct Handlers {
        std::function<void(sd_bus_message* signal)> objectEvent;
        std::function<void(sd_bus_message* signal)> documentEvent;
        std::function<void()> drained;
        std::function<void()> connected; // a new connection listens: nothing was registered on it yet
    };

    // `clock`: what the spacing of its attempts to connect is measured on.
    explicit Connection(const Clock& clock = Clock::system());
    ~Connection() { shutDown(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    void setHandlers(Handlers handlers) { m_handlers = std::move(handlers); }
    // Stops listening and closes the connections (before what the calls' callbacks use is gone).
    void shutDown();

    AtspiCalls& calls() { return m_calls; }
    // The connection to the accessibility bus, made on first use and again after it closed.
    bool ensureConnection();
    // The connection receives change events.
    bool isListening() const { return m_listening; }
    // An event loop reads the connection between scans (and runs calls in the background).
    bool readsBetweenScans() const { return bool(m_notifier); }
    // Reads what arrived and runs what is in the background, without waiting.
    void drainEvents();
    // Asks the registry to have applications announce the changes (or to stop); every application's
    // bridge switches its events on for as long as someone listens.
    void registerEvents(bool on);
    bool eventsRegistered() const { return m_eventsRegistered; }

    // The session bus connection (sessionMutex held), opened for a use and closed after it with closeSessionBus():
    // nothing reads it between uses, and a connection left open so would never answer what others ask of it.
    sd_bus* sessionBus();
    void closeSessionBus() { m_session.reset(); }
    std::mutex& sessionMutex() { return m_sessionMutex; }
    // Calls a method of the accessibility bus launcher or its status object on the session bus; the reply when it
    // came and is of replySignature.
    SdBus::Message callLauncher(
        const char* interface, const char* method, const AtspiCalls::Arguments& arguments, const char* replySignature);
    QString accessibilityBusAddress();

    // A peer that left or stopped answering: not asked again in this scan.
    void noteUnavailable(const QByteArray& busName, AtspiCalls::Outcome outcome);
    bool isUnavailable(const QByteArray& busName) const { return m_unavailable.contains(busName); }
    const QHash<QByteArray, AtspiCalls::Outcome>& unavailable() const { return m_unavailable; }
    // A scan starts: the peers that answered the last one are said again when they fail; then every peer is
    // asked again.
    void forgetLoggedAnswering();
    void forgetUnavailable() { m_unavailable.clear(); }

private:
    void listen();
    // A notifier for each direct connection's socket: what arrives there is read as it comes.
    void followDirects();
    void dropDirectNotifiers();
    // The bus's and the direct connections' sockets are read as they become readable (or not).
    void setReading(bool on);
    // What arrived is read with the next batch.
    void waitForBatch();

    AtspiCalls m_calls { AtspiAccessibilityApi::callTimeoutMs, maxInFlight };
    Handlers m_handlers;
    SdBus::FlushingBus m_session;
    LastingCondition m_sessionMissing; // a failure to open it
    LastingCondition m_busMissing; // no accessibility bus, or none to connect to
    std::mutex m_sessionMutex; // the trust checks come from the caller's thread, the connection from the reader's
    // The launcher's methods that did not answer, logged once until they answer again (sessionMutex held).
    LastingConditions<QByteArray> m_launcherSilent;
    const Clock& m_clock;
    std::optional<qint64> m_lastConnectAttempt; // on the clock's monotonic reading
    qint64 m_reconnectInterval = reconnectIntervalMs; // grows while no bus can be had
    QHash<QByteArray, AtspiCalls::Outcome> m_unavailable; // peers that left or stopped answering in this scan
    LastingConditions<QByteArray> m_unavailableLog; // and were logged so, until a scan they answer
    bool m_eventsRegistered = false;
    bool m_listening = false;
    bool m_drainQueued = false; // a read of what the bus has left waits its turn
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_deadlineTimer;
    std::unique_ptr<QTimer> m_batchTimer; // while it runs, events wait in the connection
    QHash<int, QSocketNotifier*> m_directNotifiers;
};

// What was read of the accessibility trees: the handles and objects, the toolkit of each peer, and, for the
// peers whose toolkit keeps a copy current (Chromium announces every change, Qt's lists are checked), a mirror
// kept across scans that their change events mark stale.
class Mirror {
public:
    explicit Mirror(Connection& connection);

    QHash<QByteArray, std::shared_ptr<const NodeId>>& handles() { return m_handles; }
    QHash<QByteArray, NodeData>& nodes() { return m_nodes; }
    const QHash<QByteArray, NodeData>& nodes() const { return m_nodes; }
    QHash<QByteArray, Toolkit>& toolkits() { return m_toolkits; }
    const QSet<QByteArray>& mirrored() const { return m_mirrored; }
    bool keeps(const QByteArray& busName) const
    {
        return m_mirrored.contains(busName) && !m_connection.isUnavailable(busName);
    }
    quint64 scanCount() const { return m_scanCount; }
    // What the caller looks for in texts (objects of checked toolkits showing one are read each scan).
    std::function<bool(const QString&)> isWatched;
    // A checked toolkit's object announced before any list named it.
    std::function<void(const QByteArray& busName, const QByteArray& path)> announcedUnknown;

    // The handle of an object, made once.
    AXElement element(const QByteArray& busName, const QByteArray& path, bool isApplication);
    // A change announced by an application: the fields it touches are read again when next asked for.
    void onChange(sd_bus_message* signal);
    // A page load of an announcing toolkit: what it may have replaced unannounced is read again.
    void onDocumentEvent(sd_bus_message* signal);
    // A new connection: nothing is registered on it, every mirror starts again.
    void forgetMirrors()
    {
        m_mirrored.clear();
        m_settling.clear();
        m_unkeptObjects = true;
        ++m_shapeChanges;
    }
    // A peer whose toolkit keeps a mirror current starts its mirror.
    void startMirror(const QByteArray& busName);
    // Drops everything (no mirror is kept).
    void clear();
    // A scan starts: the peers refilled from nothing now (read whole again now and then, and after a storm
    // of changes), the mirrors of peers that left or froze dropped, and what is not kept forgotten.
    QSet<QByteArray> beginScan();
    // What the announcing toolkit does not announce, read again each scan; then the page loads are forgotten.
    void markAnnouncingStale();
    // A document of an announcing toolkit moved to another address without a load: the browser's own elements,
    // which show it unannounced, are read again.
    void markOwnElementsStale(const QByteArray& busName);
    // How long (ms) until the peer's application surely knows of the registration of our events: what is read
    // of it before then is read again after (changes meanwhile were not announced). 0 once it does.
    qint64 settlingFor(const QByteArray& busName) const;
    // An object's read ended: noted while its peer's registration settles.
    void noteRead(const QByteArray& busName, const QByteArray& key)
    {
        if (m_settling.isEmpty())
            return;
        const auto settling = m_settling.find(busName);
        if (settling != m_settling.end())
            settling->read.insert(key);
    }
    // The peers whose registration settled: what was read of them before is marked to be read again.
    void endSettling();
    // Fields of an object to read again; its ancestors learn that a read below them has work to do.
    void markStale(const QByteArray& key, uint fields);
    // The objects that had fields marked to be read again since the last call (some may be current again, or
    // gone), and the objects that learnt of a read to do below them.
    QSet<QByteArray> takeStale() { return std::exchange(m_stale, {}); }
    QSet<QByteArray> takeStaleBelow() { return std::exchange(m_staleBelow, {}); }
    // An object left stale by a read of what is stale: the next one asks again.
    void keepStale(const QByteArray& key) { m_stale.insert(key); }
    // An object that came back into the table by a read that ended after it was dropped.
    void noteReturned(const QByteArray& key)
    {
        ++m_shapeChanges;
        m_stale.insert(key);
    }
    // Forgets an object that left its parent's list, with what was read below it.
    void dropSubtree(const QByteArray& key, const QByteArray& formerParent);
    // Objects kept for mirrored peers.
    qsizetype mirroredObjectCount() const;

    // The read of these fields of an object ended (valueChanged: a value differs from the one before): when
    // what it answers changed, it and its ancestors get a new version.
    void settled(NodeData& node, uint fields, bool valueChanged);
    // What the object answers changed: it and its ancestors get a new version.
    void touch(NodeData& node);
    // What serves every object changed (a table of role names): every version changes.
    void changeAllVersions() { ++m_versionRound; }
    // The version of what the object and the objects below it answer, for peers whose mirror is kept; 0
    // otherwise, and for an object not read yet.
    quint64 subtreeVersion(const QByteArray& key);

    static QByteArray peerOf(const QByteArray& key) { return key.left(key.indexOf('\n')); }
    // The same without a copy, for lookups: it refers to the key's bytes, valid while the key is unchanged.
    static QByteArray peerView(const QByteArray& key)
    {
        return QByteArray::fromRawData(key.constData(), qMax<qsizetype>(0, key.indexOf('\n')));
    }
    static QByteArray pathOf(const QByteArray& key) { return key.mid(key.indexOf('\n') + 1); }

private:
    // Goes up from the object `key` names through the objects that listed each (at most 64), while step(object)
    // (or step(key, object)) says to go on; nothing is added to the table on the way, so what it holds stays in
    // place.
    template <typename Step> void climb(const QByteArray& key, Step step)
    {
        const QByteArray* at = &key;
        for (int level = 0; level < 64 && !at->isEmpty(); ++level) {
            const auto up = m_nodes.find(*at);
            if (up == m_nodes.end())
                return;
            if constexpr (std::is_invocable_v<Step, const QByteArray&, NodeData&>) {
                if (!step(up.key(), *up))
                    return;
            } else if (!step(*up)) {
                return;
            }
            at = &up->parent;
        }
    }

    // What the look at unannounced changes found of one object: the fields it reads again each scan, and what
    // decides the others in each scan. Kept while no object came, went or changed what it answers.
    struct Unannounced {
        QByteArray key;
        uint fields = 0; // every scan
        size_t hash = 0;
        bool holdsChildren = false; // a window, or one of the browser's own elements above a document
        bool emptyGroup = false; // the browser's own, looked at in turn
        bool document = false;
        bool blank = false; // a document without an address or contents: it gets one only by a load
        bool browserOwn = false; // outside the documents: read again after a page load
        bool withoutDocument = false; // in a window that shows no document yet
    };
    // The objects to look at, from a walk over the whole table.
    QList<Unannounced> findUnannounced() const;
    // Counts one event of the peer: whether it is within the peer's share of the events of one scan.
    bool withinShare(const QByteArray& busName);
    // One of the browser's own elements (not an application, a document or below one), whose names and texts
    // change unannounced with the page's address.
    static bool isOwnElement(const QByteArray& key, const NodeData& data)
    {
        return !data.checked && !data.inDocument && !AtspiRoles::isDocumentRole(data.role) && !isApplicationKey(key);
    }

    Connection& m_connection;
    QHash<QByteArray, std::shared_ptr<const NodeId>> m_handles;
    QHash<QByteArray, NodeData> m_nodes;
    QHash<QByteArray, Toolkit> m_toolkits;
    QSet<QByteArray> m_mirrored;
    QHash<QByteArray, qint64> m_mirrorFilled; // peer -> when its mirror was last filled from nothing
    // Peers whose application may not know of the registration yet: until when, and what was read meanwhile.
    struct Settling {
        qint64 until = 0;
        QSet<QByteArray> read;
    };
    QHash<QByteArray, Settling> m_settling;
    QSet<QByteArray> m_loaded; // announcing peers that loaded a page since the last scan
    QSet<QByteArray> m_stale; // objects with fields marked to be read again, since the last read of them
    QSet<QByteArray> m_staleBelow; // objects whose staleBelow was set since the last read of what is stale
    // Objects came, went or changed what they answer: counted, so that what was found of the whole table is
    // known to hold while the count and the table's size stay.
    quint64 m_shapeChanges = 0;
    QList<Unannounced> m_unannounced;
    bool m_unannouncedKept = false;
    quint64 m_unannouncedShape = 0;
    qsizetype m_unannouncedSize = 0;
    QHash<QByteArray, int> m_changesSinceScan;
    // Objects of peers not mirrored (read for one scan only) may be in the tables: the next scan drops them.
    bool m_unkeptObjects = false;
    QElapsedTimer m_monotonic;
    quint64 m_scanCount = 0;
    // Versions: a change after a version was handed out gets a stamp of its own, and a change reaching an
    // ancestor that already has the current stamp stops there (its ancestors have it too).
    quint64 m_stamp = 1;
    bool m_stampHandedOut = false;
    quint64 m_versionRound = 0;
};

// Toolkits that announce no change of a children list (Qt): the lists are compared with the application's
// counts, the rows of item views listed again, and what was announced before it was seen placed.
class QtListChecks {
public:
    QtListChecks(Connection& connection, Mirror& mirror);

    // An object announced (named) before any list named it.
    void noteAnnouncedUnknown(const QByteArray& busName, const QByteArray& path);
    // Peers refilled from nothing: what they announced is moot.
    void forget(const QSet<QByteArray>& peers);
    void checkChanges();
    // New objects whose parent's list does not name them yet: that list is read again.
    void placeAnnounced();

private:
    // The application's count of an object's children: a list that changed is read again, or, when one child
    // of a long list came or went, the place found with a few single reads.
    void requestChildCount(const QByteArray& key);
    // One child came (grown) or went: the first index at which the application's list and ours differ,
    // found by halving [low, high]; the list is read again when what was found does not hold.
    void locateChange(const QByteArray& key, QList<QByteArray> paths, bool grown, qsizetype low, qsizetype high);
    // An object announced before it was seen: the list of the nearest mirrored ancestor (within a few levels) is
    // read again unless that list's check placed it meanwhile.
    void requestParent(const QByteArray& busName, const QByteArray& path, int levels = maxPlacementLevels);

    Connection& m_connection;
    Mirror& m_mirror;
    AtspiCalls& calls;
    QHash<QByteArray, NodeData>& nodes;
    // Objects announced before they were seen, and peers whose containers are all checked next.
    QHash<QByteArray, QSet<QByteArray>> m_announcedUnknown;
    QSet<QByteArray> m_checkAll;
    QList<std::pair<QByteArray, QByteArray>> m_placements; // parent -> path of a new object, within a scan
};

// The pipelined reads of objects and their subtrees, the applications' list and toolkits, and the role names.
class TreeReader {
public:
    TreeReader(Connection& connection, Mirror& mirror);

    // Which toolkit serves the application: Qt 6.4 crashes on GetAll and announces no list changes; Chromium
    // answers GetAll and announces everything. Mirrors start for those that keep one current.
    // processIdentifier is the process behind the bus name, as the bus daemon knows it.
    void readToolkit(const QByteArray& busName, qint32 processIdentifier);
    // Asks for every field of the object not read yet and, within the walk's limits, for its descendants.
    void request(const std::shared_ptr<const NodeId>& id, int depth, Walk& walk);
    // Reads the object and its subtree; false when the read was stopped after maxWaitMs, the rest going on in
    // the background.
    bool prefetch(const NodeId& id, int maxDepth, int budget, qint64 maxWaitMs = -1);
    bool needsPrefetch(QHash<QByteArray, NodeData>::const_iterator found, uint field, bool withChildren) const;
    // Reads every field of the mirrors that is not current, and what new children turn up below them, but for
    // the objects `skip` names; false when some of it goes on in the background.
    bool refreshStale(const std::function<bool(const QByteArray& key)>& skip = {});
    // The localized name of a role, read once per application and role: toolkits name roles, not elements.
    void requestRoleName(const NodeId& id, quint32 role);
    // The role's name when it was read: null while it is not, a null string when the toolkit has none.
    const std::optional<QString>* roleName(const QByteArray& busName, quint32 role) const;
    // Forgets the role names of peers not kept.
    void keepRoleNamesOf(const std::function<bool(const QByteArray& busName)>& kept);

    // The bus name of an application's process, from the registry's list (read again when not found).
    std::optional<QByteArray> busNameOfProcess(qint32 processIdentifier);
    // The process behind a bus name stays while the name does: listed again when asked for.
    void forgetApplications(bool always = true);

    // A walk whose calls go on in the background: kept until they ended.
    void keepInBackground(std::unique_ptr<Walk> walk) { m_backgroundWalks.push_back(std::move(walk)); }
    void forgetBackgroundWalks() { m_backgroundWalks.clear(); }
    // The time of the last read (reads back to back belong to one scan).
    QElapsedTimer lastUse;

private:
    // Records the end of one field's read; false when there is no reply to read.
    bool settle(const QByteArray& busName, const QByteArray& key, uint field, AtspiCalls::Outcome outcome);
    void requestString(const NodeId& id, const QByteArray& key, uint field, const char* property);
    // Name and description in one call, for toolkits known to answer GetAll.
    void requestProperties(const NodeId& id, const QByteArray& key);
    void descend(const QByteArray& key, int depth, Walk& walk);
    // Read in full, with nothing stale below it: a walk of what is stale has nothing to read there.
    static bool isCurrent(const NodeData& data);
    std::shared_ptr<const NodeId> handleOf(const AXElement& element) const;
    // Once role and children are known: the text of a text leaf or editable text, the address of a document.
    void requestDetails(const std::shared_ptr<const NodeId>& id, const QByteArray& key);
    void readApplications();
    // Opens the browser's connection of its own, where it offers one.
    void connectDirect(const QByteArray& busName, qint32 processIdentifier);

    Connection& m_connection;
    Mirror& m_mirror;
    AtspiCalls& calls;
    QHash<QByteArray, NodeData>& nodes;
    QHash<QByteArray, std::shared_ptr<const NodeId>>& handles;
    // Peer -> role -> localized role name; none while asked, a null string when the toolkit has none.
    QHash<QByteArray, QHash<quint32, std::optional<QString>>> m_roleNames;
    // The last peer whose role names were looked up, and its table (none after the tables changed).
    mutable QByteArray m_lastRolePeer;
    mutable const QHash<quint32, std::optional<QString>>* m_lastRoleNames = nullptr;
    QHash<qint32, QByteArray> m_busNameOfPid;
    QElapsedTimer m_applicationsRead;
    QSet<QByteArray> m_toMirror; // peers whose toolkit keeps a mirror current, until their mirror starts
    std::list<std::unique_ptr<Walk>> m_backgroundWalks;
};

// A window of a mirrored application met for the first time is filled in the background when this is on and
// an event loop reads the connection; the scans meanwhile find it unreadable.
class BackgroundFill {
public:
    BackgroundFill(Connection& connection, Mirror& mirror, TreeReader& reader);

    void setOn(bool on) { m_on = on; }
    // Starts the first fill of a window in the background; false when it is read at once instead.
    bool fillInBackground(const NodeId& id, const QByteArray& key);
    // Whether the object is a window being filled in the background or lies in one.
    bool inFillingWindow(const QByteArray& key) const { return inWindowOf(m_filling, key); }
    // Whether it is a window whose fill waits, or lies in one: its fill reads it.
    bool inWaitingWindow(const QByteArray& key) const { return inWindowOf(m_postponed, key); }
    bool isWaitingAny() const { return !m_postponed.isEmpty(); }
    bool isFilling(const QByteArray& key) const { return m_filling.contains(key); }
    bool isFillingAny() const { return !m_filling.isEmpty(); }
    // Nothing runs in the background any more: what is left are the fills not started yet.
    void forgetFilling() { m_filling = m_postponed; }

private:
    bool inWindowOf(const QSet<QByteArray>& windows, const QByteArray& key) const;
    void startFill(const QByteArray& key);
    // Starts the fills whose application now knows of the registration; the others wait on.
    void startPostponed();

    Connection& m_connection;
    Mirror& m_mirror;
    TreeReader& m_reader;
    bool m_on = false;
    QSet<QByteArray> m_filledOnce; // windows whose first fill started or waits to
    QSet<QByteArray> m_filling; // windows being filled in the background, or waiting to be
    // Windows of applications whose registration settles: their fill starts once it did, so that they are read
    // once rather than again after it.
    QSet<QByteArray> m_postponed;
    std::unique_ptr<QTimer> m_postponeTimer;
};

} // namespace AtspiReader

struct AtspiAccessibilityApi::Private {
    explicit Private(const Clock& clock);
    AtspiReader::Connection connection;
    AtspiReader::Mirror mirror { connection };
    AtspiReader::QtListChecks checks { connection, mirror };
    AtspiReader::TreeReader reader { connection, mirror };
    AtspiReader::BackgroundFill fill { connection, mirror, reader };
    AtspiScanBudget scanBudget { Clock::system(), AtspiReader::peerReadBudgetMs };

    ~Private() { connection.shutDown(); }
    // A scan starts: what changed since the last one is read now, in pipelined rounds.
    void reset();
    // Without a beginScan() what was read is dropped once no read came for a while.
    void expireIfStale();
    // The attribute as AXUIElementCopyAttributeValue gives it.
    int copyAttributeValue(const AXElement& element, const QString& attribute, AXValue& value);
    // Versions are handed out only while every read of this scan was complete.
    bool versionsOff = true;
    // An attribute of an object read and current, as AXUIElementCopyAttributeValue gives it (the role's name
    // once read).
    int serve(const AtspiReader::NodeId& id, const QString& attribute, uint field, const AtspiReader::NodeData& data,
        AXValue& value) const;
    // The attribute's code and value from the object as found, when they need no call (false: ask
    // AXUIElementCopyAttributeValue); the peer answers, and nothing is filled in the background.
    bool serveRead(const AtspiReader::NodeId& id, QHash<QByteArray, AtspiReader::NodeData>::const_iterator found,
        const QString& attribute, AXValue& value, int& code) const;
};
