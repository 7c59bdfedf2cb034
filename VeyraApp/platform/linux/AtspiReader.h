#pragma once

// The state and the jobs of the accessibility reader behind AtspiAccessibilityApi, one unit per job: the
// connection and its change events (AtspiReaderConnection.cpp), the mirror kept across scans
// (AtspiMirror.cpp), the checks of Qt's children lists (AtspiQtListChecks.cpp), the walk and its prefetch
// (AtspiWalk.cpp) and the background fill of new windows (AtspiBackgroundFill.cpp).

#include "platform/Clock.h"
#include "platform/linux/AtspiAccessibilityApi.h"
#include "platform/linux/AtspiCalls.h"
#include "platform/linux/AtspiScanBudget.h"
#include "platform/linux/AtspiText.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <systemd/sd-bus.h>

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

inline QByteArray keyOf(const QByteArray& busName, const QByteArray& path)
{
    return busName + '\n' + path;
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
    QSet<QByteArray> visited;
};

} // namespace AtspiReader

struct AtspiAccessibilityApi::Private {
    using NodeId = AtspiReader::NodeId;
    using NodeData = AtspiReader::NodeData;
    using Toolkit = AtspiReader::Toolkit;
    using Walk = AtspiReader::Walk;

    // ---- the connection and its change events (AtspiReaderConnection.cpp)
    AtspiCalls calls { AtspiAccessibilityApi::callTimeoutMs, AtspiReader::maxInFlight };
    sd_bus* session = nullptr;
    int sessionError = 0; // the last failure to open it, said once until it changes or the bus is back
    std::mutex sessionMutex; // the trust checks come from the caller's thread, the connection from the reader's
    QElapsedTimer lastConnectAttempt;
    QHash<QByteArray, AtspiCalls::Outcome> unavailable; // peers that left or stopped answering in this scan
    QHash<QByteArray, AtspiCalls::Outcome> loggedUnavailable; // and were logged so, until a scan they answer
    QSet<QByteArray> registeredFor; // mirrored peers present when the events were last registered
    bool eventsRegistered = false;
    bool listening = false; // the connection receives change events
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadlineTimer;
    QElapsedTimer monotonic;

    Private();
    ~Private();
    // A change announced by an application: the fields it touches are read again when next asked for.
    void onChange(sd_bus_message* signal);
    // A page load of an announcing toolkit: what it may have replaced unannounced is read again.
    void onDocumentEvent(sd_bus_message* signal);
    void drainEvents();
    // Starts receiving change events on a new connection, and reads them whenever they arrive.
    void listen();
    // Asks the registry to have applications announce the changes (or to stop); every application's
    // bridge switches its events on for as long as someone listens.
    void registerEvents(bool on);
    // The session bus connection (sessionMutex held).
    sd_bus* sessionBus();
    // Calls a method of the accessibility bus launcher or its status object on the session bus; the reply
    // (to unref) when it came and is of replySignature.
    sd_bus_message* callLauncher(
        const char* interface, const char* method, const AtspiCalls::Arguments& arguments, const char* replySignature);
    QString accessibilityBusAddress();
    // The connection to the accessibility bus, made on first use and again after it closed.
    bool ensureConnection();
    void noteUnavailable(const QByteArray& busName, AtspiCalls::Outcome outcome);

    // ---- the mirror of what was read (AtspiMirror.cpp)
    // Applications whose toolkit announces every change of its tree (Chromium) keep what was read across
    // scans; their change events drop the fields they touch, which the next read fetches again.
    QHash<QByteArray, std::shared_ptr<const NodeId>> handles;
    QHash<QByteArray, NodeData> nodes;
    QHash<QByteArray, Toolkit> toolkits;
    QSet<QByteArray> mirrored;
    QSet<QByteArray> toMirror; // peers whose toolkit keeps a mirror current, until their mirror starts
    QHash<QByteArray, qint64> mirrorFilled; // peer -> when its mirror was last filled from nothing
    QSet<QByteArray> loaded; // announcing peers that loaded a page since the last scan
    QHash<QByteArray, int> changesSinceScan;
    std::function<bool(const QString&)> isWatched;
    QElapsedTimer lastUse;
    quint64 scanCount = 0;
    AtspiScanBudget scanBudget { Clock::system(), AtspiReader::peerReadBudgetMs };

    static QByteArray peerOf(const QByteArray& key) { return key.left(key.indexOf('\n')); }
    static QByteArray pathOf(const QByteArray& key) { return key.mid(key.indexOf('\n') + 1); }
    bool keeps(const QByteArray& busName) const { return mirrored.contains(busName) && !unavailable.contains(busName); }

    void reset();
    // Reads every field of the mirrors that is not current, and what new children turn up below them.
    void refreshStale();
    // Fields of an object to read again; its ancestors learn that a read below them has work to do.
    void markStale(const QByteArray& key, uint fields);
    // What the announcing toolkit does not announce, read again each scan.
    void markAnnouncingStale();
    // Forgets an object that left its parent's list, with what was read below it.
    void dropSubtree(const QByteArray& key, const QByteArray& formerParent);
    void expireIfStale();
    // A peer whose toolkit announces its changes starts its mirror.
    void startMirror(const QByteArray& busName);
    AXElement element(const QByteArray& busName, const QByteArray& path, bool isApplication);

    // ---- the checks of children lists a toolkit does not announce (Qt) (AtspiQtListChecks.cpp)
    // Objects announced before they were seen, and peers whose containers are all checked next.
    QHash<QByteArray, QSet<QByteArray>> announcedUnknown;
    QSet<QByteArray> checkAll;
    QList<std::pair<QByteArray, QByteArray>> placements; // parent -> path of a new object, within a scan

    // Checked toolkits announce no change of a children list: the lists are compared with the application's
    // counts, the rows of item views listed again, and what was announced before it was seen placed.
    void checkChanges();
    // The application's count of an object's children: a list that changed is read again, or, when one child
    // of a long list came or went, the place found with a few single reads.
    void requestChildCount(const QByteArray& key);
    // One child came (grown) or went: the first index at which the application's list and ours differ,
    // found by halving [low, high]; the list is read again when what was found does not hold.
    void locateChange(const QByteArray& key, QList<QByteArray> paths, bool grown, qsizetype low, qsizetype high);
    // An object announced before it was seen: the list of the nearest mirrored ancestor (within a few levels) is
    // read again unless that list's check placed it meanwhile.
    void requestParent(const QByteArray& busName, const QByteArray& path, int levels = AtspiReader::maxPlacementLevels);

    // ---- the walk and its prefetch (AtspiWalk.cpp)
    // Peer -> role -> localized role name; none while asked, a null string when the toolkit has none.
    QHash<QByteArray, QHash<quint32, std::optional<QString>>> roleNames;
    QHash<qint32, QByteArray> busNameOfPid;
    QElapsedTimer applicationsRead;

    // Records the end of one field's read; false when there is no reply to read.
    bool settle(const QByteArray& busName, const QByteArray& key, uint field, AtspiCalls::Outcome outcome);
    void requestString(const NodeId& id, const QByteArray& key, uint field, const char* property);
    // Name and description in one call, for toolkits known to answer GetAll.
    void requestProperties(const NodeId& id, const QByteArray& key);
    // Which toolkit serves the application: Qt 6.4 crashes on GetAll and announces no list changes; Chromium
    // answers GetAll and announces everything.
    void readToolkit(const QByteArray& busName);
    // Asks for every field of the object not read yet and, within the walk's limits, for its descendants.
    void request(const std::shared_ptr<const NodeId>& id, int depth, Walk& walk);
    void descend(const QByteArray& key, int depth, Walk& walk);
    std::shared_ptr<const NodeId> handleOf(const AXElement& element) const;
    // The localized name of a role, read once per application and role: toolkits name roles, not elements.
    void requestRoleName(const NodeId& id, quint32 role);
    // Once role and children are known: the text of a text leaf or editable text, the address of a document.
    void requestDetails(const std::shared_ptr<const NodeId>& id, const QByteArray& key);
    // Reads the object and its subtree; false when the read was stopped after maxWaitMs, the rest going on in
    // the background.
    bool prefetch(const NodeId& id, int maxDepth, int budget, qint64 maxWaitMs = -1);
    bool needsPrefetch(const QByteArray& key, uint field, bool withChildren) const;
    bool needsPrefetch(QHash<QByteArray, NodeData>::const_iterator found, uint field, bool withChildren) const;
    void readApplications();

    // ---- the background fill of windows met for the first time (AtspiBackgroundFill.cpp)
    // A window of a mirrored application met for the first time is filled in the background when this is on
    // and an event loop reads the connection; the scans meanwhile find it unreadable.
    bool fillsInBackground = false;
    QSet<QByteArray> filledOnce; // windows whose first fill started
    QSet<QByteArray> filling; // windows being filled in the background
    std::list<std::unique_ptr<Walk>> backgroundWalks;

    // Starts the first fill of a window in the background; false when it is read at once instead.
    bool fillInBackground(const NodeId& id, const QByteArray& key);
    // Whether the object is a window being filled in the background or lies in one.
    bool inFillingWindow(const QByteArray& key) const;
};
