#pragma once

#include "logging/LastingCondition.h"
#include "platform/AccessibilityApi.h"
#include "platform/RunningApplications.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

class TextCollectionCache;

// The outcomes of the tree switches logged so far, one condition per switch and process: a switch is tried on
// every scan (and on Linux it always fails), so an outcome is logged once, and again when it changes. Its owner
// forgets them at each start of monitoring.
class TreeSwitchLog {
public:
    // True when this outcome of this switch for this process is to be logged.
    bool isNews(const QString& attribute, qint32 processIdentifier, int code);
    void forget() { m_outcomes.clear(); }

private:
    LastingConditions<QString> m_outcomes; // by "<attribute>/<pid>", said as the code
};

// One meeting platform whose windows the participant monitor reads.
struct MeetingPlatform {
    QString name;
    QStringList bundleIdentifiers; // compared exactly
    QStringList meetingWindowPatterns; // lower case; a browser row's first one is its web client's host
    bool isBrowser = false;

    friend bool operator==(const MeetingPlatform&, const MeetingPlatform&) = default;
};

// Depth and element limits with which an accepted window is read.
struct WindowLimits {
    qint64 maxDepth = 0;
    qint64 maxElements = 0;

    friend bool operator==(const WindowLimits&, const WindowLimits&) = default;
};

// What one scan remembers about windows across platform rows.
struct MeetingWindowScanState {
    QSet<QString> claimedWindowKeys; // "<pid>-<position>" of browser windows already taken by a browser row
    QSet<QString> scannedPlatforms; // names of platforms with at least one accepted window
    // "<pid>-<position>" -> the window and the lower-cased address its web area shows, as the first browser
    // row that looked at it found it: every browser row asks the same of a window in one scan.
    QHash<QString, std::pair<AXElement, QString>> webAreaURLs;
    // What earlier scans found below windows that did not change since (none: each window is searched).
    TextCollectionCache* cache = nullptr;
    // The scanning monitor's log of the tree switches (none: each outcome is logged).
    TreeSwitchLog* switchLog = nullptr;
};

// A window accepted for one platform, in the application's window order.
struct AcceptedMeetingWindow {
    AXElement window;
    QString title; // empty when it cannot be read
    qint64 position = 0;
    WindowLimits limits;
};

// The seven meeting platforms, which applications host them, and which of their windows are meeting windows.
namespace MeetingPlatforms {

inline constexpr qint64 maxTreeDepthNative = 20;
inline constexpr qint64 maxTreeDepthBrowser = 30;
inline constexpr qint64 maxElementsNative = 2000;
inline constexpr qint64 maxElementsBrowser = 5000;

// The eight browsers of the browser rows, in order.
const QStringList& browserBundleIdentifiers();
// Applications that get "AXManualAccessibility".
const QStringList& electronBundleIdentifiers();
// Browsers that get "AXEnhancedUserInterface".
const QStringList& enhancedUIBrowserBundleIdentifiers();
// The seven rows in scan order.
const QList<MeetingPlatform>& platforms();

WindowLimits limitsFor(const MeetingPlatform& platform);

// The applications hosting the platform, in the order of the running-application list.
QList<RunningApplication> matchingApplications(
    const MeetingPlatform& platform, const QList<RunningApplication>& runningApplications);

// The two switches that open an application's full tree; each logs its outcome.
void enableManualAccessibility(AccessibilityApi& api, qint32 processIdentifier, TreeSwitchLog& log);
void enableEnhancedUserInterface(AccessibilityApi& api, qint32 processIdentifier, TreeSwitchLog& log);
// Whichever of the two switches the application's bundle identifier calls for, or none.
void switchOnTree(AccessibilityApi& api, const RunningApplication& application, TreeSwitchLog& log);

// "AXWindows" of the application; none when it cannot be read as a list of elements.
std::optional<QList<AXElement>> windowList(AccessibilityApi& api, qint32 processIdentifier);
// "AXTitle" of the window, or the empty string.
QString windowTitle(AccessibilityApi& api, const AXElement& window);
// "812-0" for the first window of process 812.
QString windowKey(qint32 processIdentifier, qint64 position);

// Whether the window is a meeting window of the platform, and with which limits it is read.
// Claims accepted browser windows and records the platform as scanned.
std::optional<WindowLimits> acceptWindow(AccessibilityApi& api, const MeetingPlatform& platform,
    qint32 processIdentifier, qint64 position, const AXElement& window, const QString& title,
    MeetingWindowScanState& state);

// One application's part of a scan for one platform row: switches its tree on, reads its windows and
// returns the accepted ones in window order (empty when its window list cannot be read).
QList<AcceptedMeetingWindow> meetingWindows(AccessibilityApi& api, const MeetingPlatform& platform,
    const RunningApplication& application, MeetingWindowScanState& state);

} // namespace MeetingPlatforms
