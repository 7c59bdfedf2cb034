#include "monitors/participant/MeetingPlatform.h"

#include "logging/VeyraLog.h"
#include "monitors/participant/AccessibilityTextCollection.h"
#include "monitors/participant/MeetingWindowFilters.h"

#include <QSet>

using namespace Qt::StringLiterals;

bool TreeSwitchLog::isNews(const QString& attribute, qint32 processIdentifier, int code)
{
    // Processes come and go: what is remembered stays bounded.
    constexpr qsizetype mostRemembered = 4096;
    if (m_outcomes.size() >= mostRemembered)
        m_outcomes.clear();
    return m_outcomes.holds(attribute + u'/' + QString::number(processIdentifier), QString::number(code));
}

namespace MeetingPlatforms {

const QStringList& browserBundleIdentifiers()
{
    static const QStringList identifiers { u"com.google.Chrome"_s, u"com.google.Chrome.canary"_s, u"com.apple.Safari"_s,
        u"company.thebrowser.Browser"_s, u"com.brave.Browser"_s, u"com.microsoft.edgemac"_s, u"org.mozilla.firefox"_s,
        u"com.vivaldi.Vivaldi"_s };
    return identifiers;
}

const QStringList& electronBundleIdentifiers()
{
    static const QStringList identifiers { u"com.microsoft.teams"_s, u"com.microsoft.teams2"_s,
        u"com.tinyspeck.slackmacgap"_s };
    return identifiers;
}

const QStringList& enhancedUIBrowserBundleIdentifiers()
{
    static const QStringList identifiers { u"com.google.Chrome"_s, u"com.google.Chrome.canary"_s,
        u"com.brave.Browser"_s, u"com.microsoft.edgemac"_s, u"company.thebrowser.Browser"_s, u"com.vivaldi.Vivaldi"_s,
        u"org.mozilla.firefox"_s };
    return identifiers;
}

const QList<MeetingPlatform>& platforms()
{
    using MeetingWindowFilters::googleMeetWebClientHost;
    using MeetingWindowFilters::teamsBusinessWebClientHost;
    using MeetingWindowFilters::zoomWebClientHost;
    static const QList<MeetingPlatform> rows {
        { u"Zoom"_s, { u"us.zoom.xos"_s }, { u"zoom meeting"_s, u"zoom webinar"_s }, false },
        { u"Teams"_s, { u"com.microsoft.teams2"_s, u"com.microsoft.teams"_s }, { u"meeting"_s, u"call"_s }, false },
        { u"Zoom"_s, browserBundleIdentifiers(), { zoomWebClientHost.toString(), u"zoom meeting"_s, u"zoom webinar"_s },
            true },
        { u"Teams"_s, browserBundleIdentifiers(), { teamsBusinessWebClientHost.toString(), u"microsoft teams"_s },
            true },
        { u"Google Meet"_s, browserBundleIdentifiers(), { googleMeetWebClientHost.toString(), u"google meet"_s },
            true },
        { u"Webex"_s, { u"com.cisco.webexmeetings"_s, u"com.webex.meetingmanager"_s }, { u"meeting"_s, u"webex"_s },
            false },
        { u"Slack"_s, { u"com.tinyspeck.slackmacgap"_s }, { u"huddle"_s }, false },
    };
    return rows;
}

WindowLimits limitsFor(const MeetingPlatform& platform)
{
    if (platform.isBrowser)
        return { maxTreeDepthBrowser, maxElementsBrowser };
    return { maxTreeDepthNative, maxElementsNative };
}

QList<RunningApplication> matchingApplications(
    const MeetingPlatform& platform, const QList<RunningApplication>& runningApplications)
{
    QList<RunningApplication> matching;
    for (const RunningApplication& application : runningApplications) {
        if (application.bundleIdentifier && platform.bundleIdentifiers.contains(*application.bundleIdentifier))
            matching.append(application);
    }
    return matching;
}

namespace {

// Sets one of the two tree switches on the application and logs the outcome once; failures only cost
// completeness.
void setTreeSwitch(AccessibilityApi& api, qint32 processIdentifier, const QString& attribute,
    const QString& successPrefix, const QString& failurePrefix, const QString& failureSuffix, TreeSwitchLog& log)
{
    const AXElement application = api.AXUIElementCreateApplication(processIdentifier);
    const int code = api.AXUIElementSetAttributeValue(application, attribute, true);
    if (!log.isNews(attribute, processIdentifier, code))
        return;
    const QString pid = QString::number(processIdentifier);
    if (code == AXError::success)
        VeyraLog::participant().debug(successPrefix + pid + u")"_s);
    else
        VeyraLog::participant().debug(failurePrefix + pid + u" (error: "_s + QString::number(code) + failureSuffix);
}

} // namespace

void enableManualAccessibility(AccessibilityApi& api, qint32 processIdentifier, TreeSwitchLog& log)
{
    setTreeSwitch(api, processIdentifier, u"AXManualAccessibility"_s,
        u"Enabled Accessibility tree for Electron app (PID: "_s, u"Could not enable AX tree for PID "_s,
        u") — will use partial tree"_s, log);
}

void enableEnhancedUserInterface(AccessibilityApi& api, qint32 processIdentifier, TreeSwitchLog& log)
{
    setTreeSwitch(api, processIdentifier, u"AXEnhancedUserInterface"_s,
        u"Enabled AXEnhancedUserInterface for browser (PID: "_s, u"Could not enable AXEnhancedUserInterface for PID "_s,
        u")"_s, log);
}

void switchOnTree(AccessibilityApi& api, const RunningApplication& application, TreeSwitchLog& log)
{
    if (!application.bundleIdentifier)
        return;
    if (electronBundleIdentifiers().contains(*application.bundleIdentifier))
        enableManualAccessibility(api, application.processIdentifier, log);
    else if (enhancedUIBrowserBundleIdentifiers().contains(*application.bundleIdentifier))
        enableEnhancedUserInterface(api, application.processIdentifier, log);
}

std::optional<QList<AXElement>> windowList(AccessibilityApi& api, qint32 processIdentifier)
{
    const AXElement application = api.AXUIElementCreateApplication(processIdentifier);
    AXValue value;
    if (api.AXUIElementCopyAttributeValue(application, u"AXWindows"_s, value) != AXError::success)
        return std::nullopt;
    if (auto* windows = std::get_if<QList<AXElement>>(&value))
        return std::move(*windows);
    return std::nullopt;
}

QString windowTitle(AccessibilityApi& api, const AXElement& window)
{
    return AccessibilityTextCollection::stringAttribute(api, window, u"AXTitle"_s).value_or(QString());
}

QString windowKey(qint32 processIdentifier, qint64 position)
{
    return QString::number(processIdentifier) + u'-' + QString::number(position);
}

namespace {

bool titleHasPattern(const QString& lowerTitle, const MeetingPlatform& platform)
{
    for (const QString& pattern : platform.meetingWindowPatterns) {
        if (lowerTitle.contains(pattern))
            return true;
    }
    return false;
}

} // namespace

std::optional<WindowLimits> acceptWindow(AccessibilityApi& api, const MeetingPlatform& platform,
    qint32 processIdentifier, qint64 position, const AXElement& window, const QString& title,
    MeetingWindowScanState& state)
{
    if (!platform.isBrowser) {
        if (!titleHasPattern(title.toLower(), platform))
            return std::nullopt;
        state.scannedPlatforms.insert(platform.name);
        return limitsFor(platform);
    }

    const QString key = windowKey(processIdentifier, position);
    if (state.claimedWindowKeys.contains(key))
        return std::nullopt;
    if (MeetingWindowFilters::isSearchPageTitle(title))
        return std::nullopt;
    auto known = state.webAreaURLs.find(key);
    if (known == state.webAreaURLs.end() || !(known->first == window))
        known = state.webAreaURLs.insert(
            key, { window, AccessibilityTextCollection::findWebAreaURL(api, window, 0, state.cache).toLower() });
    const QString& url = known->second;
    if (url.isEmpty()) {
        if (!titleHasPattern(title.toLower(), platform))
            return std::nullopt;
    } else if (MeetingWindowFilters::platformNameForURL(url) != platform.name) {
        return std::nullopt;
    }
    state.claimedWindowKeys.insert(key);
    state.scannedPlatforms.insert(platform.name);
    return limitsFor(platform);
}

QList<AcceptedMeetingWindow> meetingWindows(AccessibilityApi& api, const MeetingPlatform& platform,
    const RunningApplication& application, MeetingWindowScanState& state)
{
    TreeSwitchLog unlogged;
    switchOnTree(api, application, state.switchLog ? *state.switchLog : unlogged);
    const std::optional<QList<AXElement>> windows = windowList(api, application.processIdentifier);
    if (!windows)
        return {};
    QList<AcceptedMeetingWindow> accepted;
    for (qint64 position = 0; position < windows->size(); ++position) {
        const AXElement& window = windows->at(position);
        QString title = windowTitle(api, window);
        if (const auto limits
            = acceptWindow(api, platform, application.processIdentifier, position, window, title, state))
            accepted.append({ window, std::move(title), position, *limits });
    }
    return accepted;
}

} // namespace MeetingPlatforms
