#pragma once

#include "model/Detections.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

// Keeps meeting-window findings through the moments an accessibility tree is briefly unreadable, and
// decides which records appeared and which disappeared since the previous scan.
class ParticipantDebounce {
public:
    static constexpr std::chrono::milliseconds baseGracePeriod { 15'000 };
    static constexpr qint64 confirmedScanThreshold = 3;
    static constexpr std::chrono::milliseconds confirmedGracePeriod { 60'000 };
    static constexpr std::chrono::milliseconds backgroundedMeetingGracePeriod { 300'000 };
    static constexpr std::chrono::milliseconds missedWhileReadableGracePeriod { 5'000 };
    static constexpr qint64 fewMissesLimit = 3;
    // The participant monitor's scan period, which the graces allow for.
    static constexpr std::chrono::milliseconds scanInterval { 5'000 };

    // What one scan saw, besides its findings.
    struct ScanContext {
        std::optional<QString> activePlatform;
        QMap<QString, bool> platformWindowsAccessible;
        QMap<QString, QSet<qint32>> knownActiveMeetingPIDs;
        qint64 monotonicMilliseconds = 0; // intervals only; records keep their wall-clock times
    };

    // The lists to publish and the records the callbacks are called with, in call order.
    struct Outcome {
        QList<ParticipantBotDetection> participantBotDetections;
        QList<RecordingIndicatorDetection> recordingIndicators;
        QList<ParticipantBotDetection> detectedBots;
        QList<ParticipantBotDetection> disappearedBots;
        QList<RecordingIndicatorDetection> detectedIndicators;
        QList<RecordingIndicatorDetection> disappearedIndicators;
    };

    // The per-key state of one kind of finding; the four maps always hold the same keys.
    template <typename Detection> struct Track {
        QMap<QString, qint64> lastSeenTimes; // monotonic milliseconds of the last sighting
        QMap<QString, Detection> retained;
        QMap<QString, qint64> seenCounts;
        QMap<QString, qint64> consecutiveMisses;
        QSet<QString> previousIds; // record ids of the list the previous scan produced
    };

    // `publishedBots` / `publishedIndicators`: the lists the previous scan published.
    Outcome update(const QList<ParticipantBotDetection>& foundBots,
        const QList<RecordingIndicatorDetection>& foundBanners, const ScanContext& context,
        const QList<ParticipantBotDetection>& publishedBots,
        const QList<RecordingIndicatorDetection>& publishedIndicators);

    // First detection per key; bots then by confidence, highest first, equal confidences in scan order.
    static QList<ParticipantBotDetection> dedupeBotDetections(const QList<ParticipantBotDetection>& detections);
    static QList<RecordingIndicatorDetection> dedupeIndicatorDetections(
        const QList<RecordingIndicatorDetection>& detections);
    static QString botKey(const ParticipantBotDetection& detection);
    static QString indicatorKey(const RecordingIndicatorDetection& detection);

    const Track<ParticipantBotDetection>& bots() const { return m_bots; }
    const Track<RecordingIndicatorDetection>& indicators() const { return m_indicators; }

private:
    Track<ParticipantBotDetection> m_bots;
    Track<RecordingIndicatorDetection> m_indicators;
};
