#include "monitors/participant/MeetingParticipantMonitor.h"

#include "logging/VeyraLog.h"
#include "model/Publish.h"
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

MeetingParticipantMonitor::~MeetingParticipantMonitor()
{
    // A listing or a read in progress on another thread uses this monitor: it ends before the monitor does (the
    // listing hands on to this thread, never to the reader's).
    if (!m_isScanning)
        return;
    m_accessibility.stopReading();
    for (QObject* context : { m_runningApplications.readerContext(), m_accessibility.readerContext() }) {
        if (context)
            QMetaObject::invokeMethod(
                context, [] {}, Qt::BlockingQueuedConnection);
    }
}

VEYRA_PUBLISH(MeetingParticipantMonitor, const QList<ParticipantBotDetection>&, participantBotDetections,
    ParticipantBotDetections)
VEYRA_PUBLISH(
    MeetingParticipantMonitor, const QList<RecordingIndicatorDetection>&, recordingIndicators, RecordingIndicators)
VEYRA_PUBLISH(MeetingParticipantMonitor, bool, isMonitoring, IsMonitoring)
VEYRA_PUBLISH(MeetingParticipantMonitor, bool, hasAccessibilityPermission, HasAccessibilityPermission)
VEYRA_PUBLISH(MeetingParticipantMonitor, const std::optional<QString>&, activeMeetingPlatform, ActiveMeetingPlatform)
VEYRA_PUBLISH(MeetingParticipantMonitor, const std::optional<TimePoint>&, lastScanDate, LastScanDate)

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
    m_forgetLoggedSwitches = true;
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
    ++m_stopGeneration;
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
    workspace.openSettings(Workspace::SettingsPane::accessibility);
}

void MeetingParticipantMonitor::scan()
{
    if (!m_hasAccessibilityPermission || m_isScanning)
        return;
    m_isScanning = true;
    QObject* lister = m_runningApplications.readerContext();
    if (!lister) {
        readWindowsOf(m_runningApplications.runningApplications());
        return;
    }
    // Where the applications are listed on a thread of their own, the listing is made there and comes back here.
    const quint64 generation = m_stopGeneration;
    QMetaObject::invokeMethod(lister, [this, generation] {
        QList<RunningApplication> running = m_runningApplications.runningApplications();
        QMetaObject::invokeMethod(
            this,
            [this, generation, running = std::move(running)] {
                if (generation != m_stopGeneration) {
                    m_isScanning = false; // monitoring stopped while this was listed
                    return;
                }
                readWindowsOf(running);
            },
            Qt::QueuedConnection);
    });
}

void MeetingParticipantMonitor::readWindowsOf(const QList<RunningApplication>& running)
{
    QObject* reader = m_accessibility.readerContext();
    if (!reader) {
        {
            const auto resetScanning = qScopeGuard([this] { m_isScanning = false; });
            finishScan(running, readWindows(running));
        }
        setLastScanDate(m_clock.now());
        return;
    }
    // The windows are read on the reader's thread; what it found is matched there too and comes back here.
    const quint64 generation = m_stopGeneration;
    QMetaObject::invokeMethod(reader, [this, running, generation] {
        ScanFindings findings = readWindows(running);
        QMetaObject::invokeMethod(
            this,
            [this, running, generation, findings = std::move(findings)]() mutable {
                m_isScanning = false;
                if (generation != m_stopGeneration)
                    return; // monitoring stopped while this was read
                finishScan(running, std::move(findings));
                setLastScanDate(m_clock.now());
            },
            Qt::QueuedConnection);
    });
}

MeetingParticipantMonitor::ScanFindings MeetingParticipantMonitor::readWindows(const QList<RunningApplication>& running)
{
    m_accessibility.beginScan();
    if (m_forgetLoggedSwitches.exchange(false))
        m_treeSwitchLog.forget();

    ScanFindings findings;
    QList<ParticipantBotDetection>& foundBots = findings.bots;
    QList<RecordingIndicatorDetection>& foundBanners = findings.banners;
    MeetingWindowScanState windowState;
    windowState.cache = &m_textCache;
    windowState.switchLog = &m_treeSwitchLog;
    QMap<QString, QSet<qint32>>& meetingPIDs = findings.meetingPIDs;
    std::optional<QString>& activePlatform = findings.activePlatform;
    QSet<QString>& unreadablePlatforms = findings.unreadablePlatforms;
    QSet<QString> unreadableWindows; // platform and process of the applications with a window not read in time
    QSet<QString> readInTime;
    QSet<QString> budgetSpent; // platform and process of the applications with a window read to the element budget
    QSet<QString> visited; // platform and process of every application whose windows were looked at

    for (const MeetingPlatform& platform : MeetingPlatforms::platforms()) {
        const QString& name = platform.name;
        for (const RunningApplication& application : MeetingPlatforms::matchingApplications(platform, running)) {
            const qint64 deadline
                = m_clock.monotonicMilliseconds() + AccessibilityTextCollection::applicationReadMilliseconds;
            const QList<AcceptedMeetingWindow> windows
                = MeetingPlatforms::meetingWindows(m_accessibility, platform, application, windowState);
            const QString applicationKey = name + u'\n' + QString::number(application.processIdentifier);
            visited.insert(applicationKey);
            for (const AcceptedMeetingWindow& window : windows) {
                TextCollectionBudget budget { 0, window.limits.maxDepth, window.limits.maxElements, &m_clock, deadline,
                    false, &m_textCache };
                const QStringList texts
                    = AccessibilityTextCollection::collectTexts(m_accessibility, window.window, 0, budget);
                findings.windowRead = true;
                findings.elementCount = budget.elementCount;
                findings.currentMaxDepth = budget.currentMaxDepth;
                findings.currentMaxElements = budget.currentMaxElements;

                if (budget.unreadable) {
                    // What was read still counts; what was not is held by the debounce, not reported gone.
                    unreadablePlatforms.insert(name);
                    unreadableWindows.insert(applicationKey);
                    // Said once while it lasts, and again after it was read in time.
                    if (m_loggedUnreadable.holds(applicationKey))
                        VeyraLog::participant().notice(u"Reading the "_s + name + u" window took longer than "_s
                            + QString::number(AccessibilityTextCollection::applicationReadMilliseconds)
                            + u" ms or its application stopped answering; it counts as unreadable in this scan"_s);
                } else {
                    readInTime.insert(applicationKey);
                    if (texts.isEmpty()) {
                        VeyraLog::participant().notice(u"AX tree empty for "_s + name
                            + u" window — permission or browser AX setting may be off"_s);
                    } else if (platform.isBrowser && texts.size() < partialTreeTextCount) {
                        VeyraLog::participant().notice(u"AX tree partial for "_s + name + u": only "_s
                            + QString::number(texts.size()) + u" elements (expected 100+)"_s);
                    }
                }
                if (budget.elementCount >= budget.currentMaxElements) {
                    // Said once while it lasts, again when the budget changed or after a scan it sufficed.
                    budgetSpent.insert(applicationKey);
                    if (m_loggedBudgetSpent.holds(applicationKey, QString::number(budget.currentMaxElements)))
                        VeyraLog::participant().notice(u"Element budget exhausted ("_s
                            + QString::number(budget.currentMaxElements) + u") scanning "_s + name);
                }
                if (name == u"Teams"_s && !platform.isBrowser && !MeetingWindowFilters::hasTeamsMeetingSignals(texts)) {
                    VeyraLog::participant().debug(u"Teams window without active meeting signals — skipped"_s);
                    activePlatform = name;
                    continue;
                }
                meetingPIDs[name].insert(application.processIdentifier);

                const QList<ParticipantTextVerdicts::Verdict> verdicts = m_verdicts.verdictsOf(name, texts);
                for (qsizetype index = 0; index < texts.size(); ++index) {
                    const QString& text = texts.at(index);
                    const std::optional<ParticipantMatch>& match = verdicts.at(index).bot;
                    if (!match)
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

                for (qsizetype index = 0; index < texts.size(); ++index) {
                    const QString& text = texts.at(index);
                    const RecordingBannerPattern* row = verdicts.at(index).banner;
                    if (!row)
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
    // An unreadable window stays logged until its application's windows are read in time or it ends; a spent
    // budget until a scan in which it sufficed.
    const auto stillSpent
        = [&](const QString& key) { return budgetSpent.contains(key) || unreadableWindows.contains(key); };
    for (const QString& key : std::as_const(readInTime)) {
        if (!unreadableWindows.contains(key) && m_loggedUnreadable.over(key))
            VeyraLog::participant().info(u"The "_s + key.section(u'\n', 0, 0) + u" window is read in time again"_s);
    }
    m_loggedUnreadable.keepOnly([&](const QString& key) { return visited.contains(key); });
    for (const QString& key : std::as_const(readInTime)) {
        if (!stillSpent(key) && m_loggedBudgetSpent.over(key))
            VeyraLog::participant().info(u"The element budget suffices again scanning "_s + key.section(u'\n', 0, 0));
    }
    m_loggedBudgetSpent.keepOnly(stillSpent);
    // Verdicts of texts no window showed in this scan are dropped.
    m_verdicts.endRead();
    m_textCache.endScan();
    findings.scannedPlatforms = windowState.scannedPlatforms;
    return findings;
}

void MeetingParticipantMonitor::finishScan(const QList<RunningApplication>& running, ScanFindings findings)
{
    if (findings.windowRead) {
        m_elementCount = findings.elementCount;
        m_currentMaxDepth = findings.currentMaxDepth;
        m_currentMaxElements = findings.currentMaxElements;
    }
    const QList<ParticipantBotDetection>& foundBots = findings.bots;
    const QList<RecordingIndicatorDetection>& foundBanners = findings.banners;
    const QMap<QString, QSet<qint32>>& meetingPIDs = findings.meetingPIDs;
    const std::optional<QString>& activePlatform = findings.activePlatform;

    QMap<QString, bool> accessible;
    for (const MeetingPlatform& platform : MeetingPlatforms::platforms())
        accessible.insert(platform.name,
            findings.scannedPlatforms.contains(platform.name) && !findings.unreadablePlatforms.contains(platform.name));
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
