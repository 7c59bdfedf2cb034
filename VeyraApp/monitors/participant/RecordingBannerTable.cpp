#include "monitors/participant/RecordingBannerTable.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
constexpr QLatin1StringView anyPlatform;

constexpr std::array<RecordingBannerPattern, 19> bannerRows { {
    { "cloud recording"_L1, IndicatorType::cloudRecording, anyPlatform },
    { "recording to the cloud"_L1, IndicatorType::cloudRecording, anyPlatform },
    { "recording to this computer"_L1, IndicatorType::recording, anyPlatform },
    { "local recording"_L1, IndicatorType::recording, anyPlatform },
    { "recording in progress"_L1, IndicatorType::recording, anyPlatform },
    { "this meeting is being recorded"_L1, IndicatorType::recording, anyPlatform },
    { "recording has started"_L1, IndicatorType::recording, anyPlatform },
    { "recording to the"_L1, IndicatorType::recording, anyPlatform },
    { "ai companion"_L1, IndicatorType::aiCompanion, "Zoom"_L1 },
    { "meeting summary"_L1, IndicatorType::aiCompanion, "Zoom"_L1 },
    { "copilot"_L1, IndicatorType::copilot, "Teams"_L1 },
    { "transcription has started"_L1, IndicatorType::transcription, "Teams"_L1 },
    { "this meeting is being transcribed"_L1, IndicatorType::transcription, anyPlatform },
    { "transcription is on"_L1, IndicatorType::transcription, anyPlatform },
    { "recording and transcription"_L1, IndicatorType::recording, anyPlatform },
    { "gemini is taking notes"_L1, IndicatorType::gemini, "Google Meet"_L1 },
    { "gemini started taking notes"_L1, IndicatorType::gemini, "Google Meet"_L1 },
    { "gemini is active"_L1, IndicatorType::gemini, "Google Meet"_L1 },
    { "this call is being recorded"_L1, IndicatorType::recording, anyPlatform },
} };
} // namespace

std::span<const RecordingBannerPattern> recordingBannerTable()
{
    return bannerRows;
}

const RecordingBannerPattern* firstRecordingBannerRow(QStringView lowerText, QStringView platformName)
{
    for (const RecordingBannerPattern& row : bannerRows) {
        if ((row.platformName.isEmpty() || row.platformName == platformName) && lowerText.contains(row.phrase))
            return &row;
    }
    return nullptr;
}
