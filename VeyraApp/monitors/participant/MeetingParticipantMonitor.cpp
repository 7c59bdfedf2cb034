#include "monitors/participant/MeetingParticipantMonitor.h"

#include "logging/VeyraLog.h"
#include "monitors/participant/AccessibilityTextCollection.h"
#include "monitors/participant/MeetingPlatform.h"
#include "monitors/participant/MeetingWindowFilters.h"
#include "monitors/participant/ParticipantNameMatching.h"
#include "monitors/participant/RecordingBannerTable.h"
#include "platform/AccessibilityApi.h"
#include "platform/Clock.h"
#include "platform/RunningApplications.h"
#include "platform/Workspace.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

const QString MeetingParticipantMonitor::accessibilitySettingsURL
    = u"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"_s;

namespace {
// A copy of the callback, so that a callback may replace itself.
template <typename Detection>
void callEach(std::function<void(const Detection&)> callback, const QList<Detection>& detections)
{
    if (!callback)
        return;
    for (const Detection& detection : detections)
        callback(detection);
}
} // namespace

MeetingParticipantMonitor::MeetingParticipantMonitor(AccessibilityApi& accessibility,
    RunningApplications& runningApplications, Workspace& workspace, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_runningApplications(runningApplications)
    , m_workspace(workspace)
    , m_clock(clock)
    , m_hasAccessibilityPermission(accessibility.AXIsProcessTrusted())
{
    m_accessibility.setWatchedText([](const QString& text) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty())
            return false;
        if (ParticipantNameMatching::matchParticipant(trimmed))
            return true;
        const QString lower = trimmed.toLower();
        const auto banners = recordingBannerTable();
        return std::any_of(banners.begin(), banners.end(),
            [&lower](const RecordingBannerPattern& row) { return lower.contains(row.phrase); });
    });
}

MeetingParticipantMonitor::~MeetingParticipantMonitor() = default;

void MeetingParticipantMonitor::setParticipantBotDetections(const QList<ParticipantBotDetection>& value)
{
    m_participantBotDetections = value;
    Q_EMIT participantBotDetectionsChanged(m_participantBotDetections);
}

void MeetingParticipantMonitor::setRecordingIndicators(const QList<RecordingIndicatorDetection>& value)
{
    m_recordingIndicators = value;
    Q_EMIT recordingIndicatorsChanged(m_recordingIndicators);
}

void MeetingParticipantMonitor::setIsMonitoring(bool value)
{
    m_isMonitoring = value;
    Q_EMIT isMonitoringChanged(m_isMonitoring);
}

void MeetingParticipantMonitor::setHasAccessibilityPermission(bool value)
{
    m_hasAccessibilityPermission = value;
    Q_EMIT hasAccessibilityPermissionChanged(m_hasAccessibilityPermission);
}

void MeetingParticipantMonitor::setActiveMeetingPlatform(const std::optional<QString>& value)
{
    m_activeMeetingPlatform = value;
    Q_EMIT activeMeetingPlatformChanged(m_activeMeetingPlatform);
}

void MeetingParticipantMonitor::setLastScanDate(const std::optional<TimePoint>& value)
{
    m_lastScanDate = value;
    Q_EMIT lastScanDateChanged(m_lastScanDate);
}

void MeetingParticipantMonitor::startMonitoring()
{
    if (m_isMonitoring)
        return;
    setHasAccessibilityPermission(m_accessibility.AXIsProcessTrusted());
    if (!m_hasAccessibilityPermission) {
        VeyraLog::participant().info(u"Cannot start participant monitoring: no Accessibility permission"_s);
        return;
    }
    setIsMonitoring(true);
    MeetingPlatforms::forgetLoggedSwitches();
    VeyraLog::participant().info(u"Started participant list monitoring (poll interval: "_s
        + QString::number(std::chrono::duration<double>(pollInterval).count(), 'f', 1) + u"s)"_s);
    scheduleScan();
    m_pollTimer = std::make_unique<QTimer>(this);
    m_pollTimer->setInterval(pollInterval);
    connect(m_pollTimer.get(), &QTimer::timeout, this, &MeetingParticipantMonitor::scheduleScan);
    m_pollTimer->start();
}

void MeetingParticipantMonitor::stopMonitoring()
{
    setIsMonitoring(false);
    m_pollTimer.reset();
    setActiveMeetingPlatform(std::nullopt);
    VeyraLog::participant().info(u"Stopped participant list monitoring"_s);
}

void MeetingParticipantMonitor::scheduleScan()
{
    QMetaObject::invokeMethod(this, &MeetingParticipantMonitor::scan, Qt::QueuedConnection);
}

void MeetingParticipantMonitor::openAccessibilitySettings(Workspace& workspace)
{
    workspace.openURL(accessibilitySettingsURL);
}

void MeetingParticipantMonitor::scan()
{
    if (!m_hasAccessibilityPermission || m_isScanning)
        return;
    {
        m_isScanning = true;
        const auto resetScanning = qScopeGuard([this] { m_isScanning = false; });
        runScan();
    }
    setLastScanDate(m_clock.now());
}

void MeetingParticipantMonitor::runScan()
{
    m_accessibility.beginScan();
    const QList<RunningApplication> running = m_runningApplications.runningApplications();

    QList<ParticipantBotDetection> foundBots;
    QList<RecordingIndicatorDetection> foundBanners;
    MeetingWindowScanState windowState;
    QMap<QString, QSet<qint32>> meetingPIDs;
    std::optional<QString> activePlatform;
    QSet<QString> unreadablePlatforms;

    for (const MeetingPlatform& platform : MeetingPlatforms::platforms()) {
        const QString& name = platform.name;
        for (const RunningApplication& application : MeetingPlatforms::matchingApplications(platform, running)) {
            const qint64 deadline
                = m_clock.monotonicMilliseconds() + AccessibilityTextCollection::applicationReadMilliseconds;
            const QList<AcceptedMeetingWindow> windows
                = MeetingPlatforms::meetingWindows(m_accessibility, platform, application, windowState);
            for (const AcceptedMeetingWindow& window : windows) {
                TextCollectionBudget budget { 0, window.limits.maxDepth, window.limits.maxElements, &m_clock,
                    deadline };
                const QStringList texts
                    = AccessibilityTextCollection::collectTexts(m_accessibility, window.window, 0, budget);
                m_elementCount = budget.elementCount;
                m_currentMaxDepth = budget.currentMaxDepth;
                m_currentMaxElements = budget.currentMaxElements;

                if (budget.unreadable) {
                    // What was read still counts; what was not is held by the debounce, not reported gone.
                    unreadablePlatforms.insert(name);
                    VeyraLog::participant().notice(u"Reading the "_s + name + u" window took longer than "_s
                        + QString::number(AccessibilityTextCollection::applicationReadMilliseconds)
                        + u" ms or its application stopped answering; it counts as unreadable in this scan"_s);
                } else if (texts.isEmpty()) {
                    VeyraLog::participant().notice(
                        u"AX tree empty for "_s + name + u" window — permission or browser AX setting may be off"_s);
                } else if (platform.isBrowser && texts.size() < partialTreeTextCount) {
                    VeyraLog::participant().notice(u"AX tree partial for "_s + name + u": only "_s
                        + QString::number(texts.size()) + u" elements (expected 100+)"_s);
                }
                if (m_elementCount >= m_currentMaxElements) {
                    VeyraLog::participant().notice(u"Element budget exhausted ("_s
                        + QString::number(m_currentMaxElements) + u") scanning "_s + name);
                }
                if (name == u"Teams"_s && !platform.isBrowser && !MeetingWindowFilters::hasTeamsMeetingSignals(texts)) {
                    VeyraLog::participant().debug(u"Teams window without active meeting signals — skipped"_s);
                    activePlatform = name;
                    continue;
                }
                meetingPIDs[name].insert(application.processIdentifier);

                for (const QString& text : texts) {
                    const std::optional<ParticipantMatch> match = ParticipantNameMatching::matchParticipant(text);
                    if (!match)
                        continue;
                    if (match->confidence < interfaceTextConfidenceLimit && MeetingWindowFilters::isInterfaceText(text))
                        continue;
                    ParticipantBotDetection detection;
                    detection.id = name + u'-' + text.toLower();
                    detection.platformName = name;
                    detection.matchedParticipantName = text;
                    detection.botPatternMatched = match->pattern;
                    detection.botDisplayName = match->displayName;
                    detection.category = match->category;
                    detection.confidence = match->confidence;
                    detection.windowTitle = window.title;
                    detection.detectedAt = m_clock.now();
                    foundBots.append(detection);
                }

                for (const QString& text : texts) {
                    const RecordingBannerPattern* row = firstRecordingBannerRow(text.toLower(), name);
                    if (!row || MeetingWindowFilters::isRecordingControlLabel(text))
                        continue;
                    RecordingIndicatorDetection detection;
                    detection.id = name + u'-' + row->phrase;
                    detection.platformName = name;
                    detection.indicatorText = text;
                    detection.indicatorType = row->indicatorType;
                    detection.windowTitle = window.title;
                    detection.detectedAt = m_clock.now();
                    foundBanners.append(detection);
                }

                activePlatform = name;
            }
        }
    }

    QMap<QString, bool> accessible;
    for (const MeetingPlatform& platform : MeetingPlatforms::platforms())
        accessible.insert(platform.name,
            windowState.scannedPlatforms.contains(platform.name) && !unreadablePlatforms.contains(platform.name));
    m_platformWindowsAccessible = accessible;

    for (auto it = meetingPIDs.cbegin(); it != meetingPIDs.cend(); ++it)
        m_knownActiveMeetingPIDs[it.key()].unite(it.value());
    QSet<qint32> runningPIDs;
    for (const RunningApplication& application : running)
        runningPIDs.insert(application.processIdentifier);
    for (auto it = m_knownActiveMeetingPIDs.begin(); it != m_knownActiveMeetingPIDs.end();) {
        it->intersect(runningPIDs);
        it = it->isEmpty() ? m_knownActiveMeetingPIDs.erase(it) : std::next(it);
    }

    setActiveMeetingPlatform(activePlatform);

    ParticipantDebounce::ScanContext context;
    context.activePlatform = activePlatform;
    context.platformWindowsAccessible = m_platformWindowsAccessible;
    context.knownActiveMeetingPIDs = m_knownActiveMeetingPIDs;
    context.monotonicMilliseconds = m_clock.monotonicMilliseconds();
    const ParticipantDebounce::Outcome outcome
        = m_debounce.update(foundBots, foundBanners, context, m_participantBotDetections, m_recordingIndicators);

    callEach(onBotDetected, outcome.detectedBots);
    callEach(onBotDisappeared, outcome.disappearedBots);
    callEach(onRecordingIndicatorDetected, outcome.detectedIndicators);
    callEach(onRecordingIndicatorDisappeared, outcome.disappearedIndicators);
    setParticipantBotDetections(outcome.participantBotDetections);
    setRecordingIndicators(outcome.recordingIndicators);
}
