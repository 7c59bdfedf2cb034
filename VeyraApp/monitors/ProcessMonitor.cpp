#include "monitors/ProcessMonitor.h"

#include "model/Publish.h"
#include "monitors/ScanGrace.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"

#include <QScopeGuard>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
QString detectionKey(const QString& signatureId, qint32 processIdentifier)
{
    return signatureId + u'-' + QString::number(processIdentifier);
}

QString lastPathComponent(const QString& path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

void call(const std::function<void(const DetectedBot&)>& callback, const DetectedBot& bot)
{
    // A copy, so that a callback that replaces itself finishes on the function it started as.
    if (auto function = callback)
        function(bot);
}
} // namespace

ProcessMonitor::ProcessMonitor(
    RunningApplications& applications, ProcessTable& processes, const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_applications(applications)
    , m_processes(processes)
    , m_clock(clock)
    , m_database(BotSignatureDatabase::shared())
{ }

VEYRA_PUBLISH(ProcessMonitor, QList<DetectedBot>, detectedBots, DetectedBots)
VEYRA_PUBLISH(ProcessMonitor, bool, isMonitoring, IsMonitoring)
VEYRA_PUBLISH(ProcessMonitor, std::optional<TimePoint>, lastScanDate, LastScanDate)

void ProcessMonitor::startMonitoring()
{
    if (m_isMonitoring)
        return;
    setIsMonitoring(true);
    scan();
    m_launchConnections.append(
        connect(&m_applications, &RunningApplications::applicationLaunched, this, &ProcessMonitor::scheduleScan));
    m_launchConnections.append(
        connect(&m_applications, &RunningApplications::applicationTerminated, this, &ProcessMonitor::scheduleScan));
    m_pollTimer = std::make_unique<QTimer>(this);
    m_pollTimer->setInterval(pollInterval);
    connect(m_pollTimer.get(), &QTimer::timeout, this, &ProcessMonitor::scheduleScan);
    m_pollTimer->start();
}

void ProcessMonitor::stopMonitoring()
{
    setIsMonitoring(false);
    m_pollTimer.reset();
    for (const auto& connection : std::as_const(m_launchConnections))
        disconnect(connection);
    m_launchConnections.clear();
}

void ProcessMonitor::forgetSightings()
{
    m_lastSeenTimes.clear();
    m_seenCounts.clear();
}

void ProcessMonitor::scheduleScan()
{
    // Each trigger gets a scan of its own in a later turn of the event loop, and none once the monitor is gone.
    QMetaObject::invokeMethod(this, &ProcessMonitor::scan, Qt::QueuedConnection);
}

std::optional<BotSignatureMatch> ProcessMonitor::matchProcessName(
    const QString& name, const QList<BotSignature>& signatures)
{
    return BotSignatureDatabase::matchProcessName(name, signatures);
}

DetectedBot ProcessMonitor::makeRecord(
    const BotSignatureMatch& match, DetectionMethod method, qint32 processIdentifier, const QString& matchedValue) const
{
    return DetectedBot {
        detectionKey(match.signature.id, processIdentifier),
        match.signature.id,
        match.signature.name,
        match.signature.category,
        match.confidence,
        method,
        processIdentifier,
        matchedValue,
        m_clock.now(),
    };
}

ProcessMonitor::~ProcessMonitor()
{
    // A listing in progress on the applications' thread uses this monitor: it ends before the monitor does.
    if (QObject* reader = m_applications.readerContext(); reader && m_isReadingApart)
        QMetaObject::invokeMethod(
            reader, [] {}, Qt::BlockingQueuedConnection);
}

void ProcessMonitor::scan()
{
    if (m_isScanning) {
        // Asked while the listing is made on the other thread: a scan of its own follows the one under way.
        if (m_isReadingApart)
            m_scanAgain = true;
        return;
    }
    m_isScanning = true;
    QObject* reader = m_applications.readerContext();
    if (!reader) {
        const auto resetScanning = qScopeGuard([this] { m_isScanning = false; });
        publish(read());
        return;
    }
    // The processes are listed and matched on the applications' thread; what was found comes back here.
    m_isReadingApart = true;
    QMetaObject::invokeMethod(reader, [this] {
        QList<DetectedBot> found = read();
        QMetaObject::invokeMethod(
            this,
            [this, found = std::move(found)] {
                m_isReadingApart = false;
                {
                    const auto resetScanning = qScopeGuard([this] { m_isScanning = false; });
                    publish(found);
                }
                if (std::exchange(m_scanAgain, false))
                    scheduleScan();
            },
            Qt::QueuedConnection);
    });
}

QList<DetectedBot> ProcessMonitor::read()
{
    QList<DetectedBot> found;
    // The process list comes first: it is the listing of this cycle, which the application list also reads.
    const QList<qint32> identifiers = m_processes.allProcessIdentifiers();

    // This program is recognised by its process id; two missing identifiers are no evidence of anything.
    const qint32 ownProcessIdentifier = m_applications.ownProcessIdentifier();
    const std::optional<QString> ownBundleIdentifier = m_applications.ownBundleIdentifier();
    const QString ownBundleIdentifierLowered = ownBundleIdentifier ? ownBundleIdentifier->toLower() : QString();
    for (const RunningApplication& application : m_applications.runningApplications()) {
        if (application.processIdentifier == ownProcessIdentifier)
            continue;
        if (ownBundleIdentifier && application.bundleIdentifier
            && application.bundleIdentifier->toLower() == ownBundleIdentifierLowered)
            continue;
        if (application.bundleIdentifier) {
            if (const auto match = m_database.matchBundleIdentifier(*application.bundleIdentifier)) {
                found.append(makeRecord(*match, DetectionMethod::bundleIdentifier, application.processIdentifier,
                    *application.bundleIdentifier));
                continue;
            }
        }
        if (application.localizedName) {
            if (const auto match = matchProcessName(*application.localizedName, m_database.signatures)) {
                found.append(makeRecord(
                    *match, DetectionMethod::processName, application.processIdentifier, *application.localizedName));
                continue;
            }
        }
        if (application.executablePath) {
            if (const auto match = m_database.matchPath(*application.executablePath))
                found.append(makeRecord(
                    *match, DetectionMethod::processPath, application.processIdentifier, *application.executablePath));
        }
    }

    scanBSDProcesses(found, identifiers);
    return found;
}

void ProcessMonitor::publish(const QList<DetectedBot>& found)
{
    // One record per signature: the first of the highest confidence.
    QList<DetectedBot> table;
    QHash<QString, qsizetype> tableIndex;
    for (const DetectedBot& bot : std::as_const(found)) {
        const auto existing = tableIndex.constFind(bot.signatureId);
        if (existing == tableIndex.constEnd()) {
            tableIndex.insert(bot.signatureId, table.size());
            table.append(bot);
        } else if (bot.confidence > table[*existing].confidence) {
            table[*existing] = bot;
        }
    }

    const qint64 now = m_clock.monotonicMilliseconds();
    for (const DetectedBot& bot : std::as_const(table)) {
        m_lastSeenTimes.insert(bot.signatureId, now);
        ++m_seenCounts[bot.signatureId];
    }

    const QList<DetectedBot> previous = m_detectedBots;
    for (const DetectedBot& bot : previous) {
        if (tableIndex.contains(bot.signatureId))
            continue;
        const std::chrono::milliseconds grace
            = m_seenCounts.value(bot.signatureId, 0) >= confirmedScanThreshold ? confirmedGracePeriod : baseGracePeriod;
        const auto lastSeen = m_lastSeenTimes.constFind(bot.signatureId);
        if (lastSeen != m_lastSeenTimes.constEnd()
            && !ScanGrace::hasRunOut(std::chrono::milliseconds(now - *lastSeen), grace, pollInterval)) {
            tableIndex.insert(bot.signatureId, table.size());
            table.append(bot);
        } else {
            m_lastSeenTimes.remove(bot.signatureId);
            m_seenCounts.remove(bot.signatureId);
        }
    }

    std::stable_sort(table.begin(), table.end(),
        [](const DetectedBot& a, const DetectedBot& b) { return a.confidence > b.confidence; });

    QHash<QString, const DetectedBot*> previousBySignature;
    for (const DetectedBot& bot : previous)
        if (!previousBySignature.contains(bot.signatureId))
            previousBySignature.insert(bot.signatureId, &bot);
    for (const DetectedBot& bot : std::as_const(table)) {
        if (!previousBySignature.contains(bot.signatureId) && !m_knownDetections.contains(bot.id)) {
            m_knownDetections.insert(bot.id);
            call(onBotDetected, bot);
        }
    }
    for (const DetectedBot& bot : std::as_const(table)) {
        const DetectedBot* earlier = previousBySignature.value(bot.signatureId);
        if (earlier && earlier->processIdentifier != bot.processIdentifier && !m_knownDetections.contains(bot.id)) {
            m_knownDetections.insert(bot.id);
            call(onBotDetected, bot);
        }
    }
    for (const DetectedBot& bot : previous) {
        if (!tableIndex.contains(bot.signatureId)) {
            m_knownDetections.remove(bot.id);
            call(onBotDisappeared, bot);
        }
    }

    setDetectedBots(std::move(table));
    setLastScanDate(m_clock.now());
}

void ProcessMonitor::scanBSDProcesses(QList<DetectedBot>& found)
{
    scanBSDProcesses(found, m_processes.allProcessIdentifiers());
}

void ProcessMonitor::scanBSDProcesses(QList<DetectedBot>& found, const QList<qint32>& identifiers)
{
    if (identifiers.isEmpty())
        return;
    QSet<qint32> taken;
    taken.reserve(found.size());
    for (const DetectedBot& bot : std::as_const(found))
        taken.insert(bot.processIdentifier);
    const QSet<QString>& excluded = BotSignatureDatabase::excludedPaths();
    // What matches depends on the text alone, and most processes run one of a few programs: a path or name that
    // matched nothing in the previous pass is not matched again.
    QSet<QString> unmatchedPaths;
    QSet<QString> unmatchedNames;
    const auto knownUnmatched = [](const QSet<QString>& before, QSet<QString>& now, const QString& text) {
        if (!before.contains(text))
            return false;
        now.insert(text);
        return true;
    };
    // Processes started together mostly run one program: the path of the last one that matched nothing.
    QString lastUnmatchedPath;
    const auto unmatchedPath = [&](const QString& path) {
        unmatchedPaths.insert(path);
        lastUnmatchedPath = path;
    };
    // A listing may still hold a process that has ended since: only a running one is recorded.
    const auto record = [&](const BotSignatureMatch& match, DetectionMethod method, qint32 pid, const QString& text) {
        if (!m_processes.isRunning(pid))
            return;
        found.append(makeRecord(match, method, pid, text));
        taken.insert(pid);
    };
    for (const qint32 pid : identifiers) {
        if (pid < 1 || taken.contains(pid))
            continue;
        const std::optional<QString> path = m_processes.executablePath(pid);
        if (!path || path->isEmpty()) {
            // An executable whose path cannot be read is still known by its process's name.
            const std::optional<QString> name = m_processes.processName(pid);
            if (!name || name->isEmpty() || knownUnmatched(m_unmatchedNames, unmatchedNames, *name))
                continue;
            if (const auto match = matchProcessName(*name, m_database.signatures))
                record(*match, DetectionMethod::processName, pid, *name);
            else
                unmatchedNames.insert(*name);
            continue;
        }
        if (*path == lastUnmatchedPath)
            continue;
        if (knownUnmatched(m_unmatchedPaths, unmatchedPaths, *path)) {
            lastUnmatchedPath = *path;
            continue;
        }
        if (const auto match = m_database.matchPath(*path)) {
            record(*match, DetectionMethod::processPath, pid, *path);
            continue;
        }
        if (excluded.contains(path->toLower())) {
            unmatchedPath(*path);
            continue;
        }
        const QString name = lastPathComponent(*path);
        if (const auto match = matchProcessName(name, m_database.signatures))
            record(*match, DetectionMethod::processName, pid, name);
        else
            unmatchedPath(*path);
    }
    m_unmatchedPaths = std::move(unmatchedPaths);
    m_unmatchedNames = std::move(unmatchedNames);
}
