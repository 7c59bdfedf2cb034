#include "monitors/participant/ParticipantDebounce.h"

#include "model/RawValue.h"
#include "monitors/ScanGrace.h"
#include "monitors/participant/MeetingParticipantMonitor.h"

#include <algorithm>

using namespace Qt::StringLiterals;

static_assert(ParticipantDebounce::scanInterval == MeetingParticipantMonitor::pollInterval);

namespace {
template <typename Detection, typename KeyOf>
QList<Detection> firstPerKey(const QList<Detection>& detections, KeyOf keyOf)
{
    QList<Detection> result;
    QSet<QString> keys;
    for (const Detection& detection : detections) {
        const QString key = keyOf(detection);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        result.append(detection);
    }
    return result;
}

std::chrono::milliseconds gracePeriod(
    qint64 misses, qint64 seenCount, const QString& platformName, const ParticipantDebounce::ScanContext& context)
{
    const bool fewMisses = misses < ParticipantDebounce::fewMissesLimit;
    const bool unconfirmed = seenCount < ParticipantDebounce::confirmedScanThreshold;
    const bool accessible = context.platformWindowsAccessible.value(platformName, false);
    const bool pidsKnown = context.knownActiveMeetingPIDs.contains(platformName);
    if (pidsKnown && !accessible)
        return unconfirmed ? ParticipantDebounce::baseGracePeriod : ParticipantDebounce::backgroundedMeetingGracePeriod;
    if (fewMisses || !accessible)
        return unconfirmed ? ParticipantDebounce::baseGracePeriod : ParticipantDebounce::confirmedGracePeriod;
    return ParticipantDebounce::missedWhileReadableGracePeriod;
}

// Records the current sightings, keeps missing ones within their grace and drops the expired keys.
template <typename Detection, typename KeyOf, typename ExpiresAtOnce>
QList<Detection> advance(ParticipantDebounce::Track<Detection>& track, const QList<Detection>& current, KeyOf keyOf,
    ExpiresAtOnce expiresAtOnce, const ParticipantDebounce::ScanContext& context)
{
    const qint64 now = context.monotonicMilliseconds;
    QSet<QString> currentKeys;
    for (const Detection& detection : current) {
        const QString key = keyOf(detection);
        currentKeys.insert(key);
        track.lastSeenTimes.insert(key, now);
        track.retained.insert(key, detection);
        track.seenCounts.insert(key, track.seenCounts.value(key, 0) + 1);
        track.consecutiveMisses.insert(key, 0);
    }

    QList<Detection> result = current;
    QList<QString> expired;
    for (auto it = track.retained.cbegin(); it != track.retained.cend(); ++it) {
        const QString& key = it.key();
        if (currentKeys.contains(key))
            continue;
        const qint64 misses = track.consecutiveMisses.value(key, 0) + 1;
        track.consecutiveMisses.insert(key, misses);
        if (expiresAtOnce(it.value())) {
            expired.append(key);
            continue;
        }
        const std::chrono::milliseconds grace
            = gracePeriod(misses, track.seenCounts.value(key, 0), it->platformName, context);
        const auto lastSeen = track.lastSeenTimes.constFind(key);
        if (lastSeen != track.lastSeenTimes.cend()
            && !ScanGrace::hasRunOut(
                std::chrono::milliseconds(now - *lastSeen), grace, ParticipantDebounce::scanInterval))
            result.append(it.value());
        else
            expired.append(key);
    }
    for (const QString& key : expired) {
        track.lastSeenTimes.remove(key);
        track.retained.remove(key);
        track.seenCounts.remove(key);
        track.consecutiveMisses.remove(key);
    }
    return result;
}

// Appearances by record id against the previous scan's ids, disappearances against the published list.
template <typename Detection>
void collectChanges(const QList<Detection>& result, const QList<Detection>& published, QSet<QString>& previousIds,
    QList<Detection>& appeared, QList<Detection>& disappeared)
{
    QSet<QString> ids;
    for (const Detection& detection : result)
        ids.insert(detection.id);
    for (const Detection& detection : result) {
        if (!previousIds.contains(detection.id))
            appeared.append(detection);
    }
    for (const Detection& detection : published) {
        if (!ids.contains(detection.id))
            disappeared.append(detection);
    }
    previousIds = ids;
}
} // namespace

QString ParticipantDebounce::botKey(const ParticipantBotDetection& detection)
{
    return detection.platformName + u'-' + detection.botDisplayName.toLower();
}

QString ParticipantDebounce::indicatorKey(const RecordingIndicatorDetection& detection)
{
    return detection.platformName + u'-' + rawValue(detection.indicatorType);
}

QList<ParticipantBotDetection> ParticipantDebounce::dedupeBotDetections(
    const QList<ParticipantBotDetection>& detections)
{
    QList<ParticipantBotDetection> result = firstPerKey(detections, &ParticipantDebounce::botKey);
    std::stable_sort(result.begin(), result.end(),
        [](const ParticipantBotDetection& a, const ParticipantBotDetection& b) { return a.confidence > b.confidence; });
    return result;
}

QList<RecordingIndicatorDetection> ParticipantDebounce::dedupeIndicatorDetections(
    const QList<RecordingIndicatorDetection>& detections)
{
    return firstPerKey(detections, &ParticipantDebounce::indicatorKey);
}

ParticipantDebounce::Outcome ParticipantDebounce::update(const QList<ParticipantBotDetection>& foundBots,
    const QList<RecordingIndicatorDetection>& foundBanners, const ScanContext& context,
    const QList<ParticipantBotDetection>& publishedBots, const QList<RecordingIndicatorDetection>& publishedIndicators)
{
    Outcome outcome;
    outcome.participantBotDetections = advance(
        m_bots, dedupeBotDetections(foundBots), &ParticipantDebounce::botKey,
        [](const ParticipantBotDetection&) { return false; }, context);
    // A banner belongs to the window that shows it: once the scan ends on another platform's window it is gone.
    outcome.recordingIndicators = advance(
        m_indicators, dedupeIndicatorDetections(foundBanners), &ParticipantDebounce::indicatorKey,
        [&context](const RecordingIndicatorDetection& detection) {
            return context.activePlatform && detection.platformName != *context.activePlatform;
        },
        context);

    collectChanges(outcome.participantBotDetections, publishedBots, m_bots.previousIds, outcome.detectedBots,
        outcome.disappearedBots);
    collectChanges(outcome.recordingIndicators, publishedIndicators, m_indicators.previousIds,
        outcome.detectedIndicators, outcome.disappearedIndicators);
    return outcome;
}
