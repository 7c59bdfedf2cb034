#pragma once

#include "model/RawValue.h"

#include <QLatin1StringView>
#include <array>
#include <utility>

// The kind of bot a signature or finding belongs to.
enum class BotCategory { transcription, sales, platform, recruiting, productivity, localRecorder, unknown };

// How a finding was made.
enum class DetectionMethod {
    processName,
    bundleIdentifier,
    processPath,
    calendarAttendee,
    participantList,
    recordingIndicator
};

// Which monitor a finding came from.
enum class DetectionSource { process, calendar, participant, indicator };

// The kind of banner a meeting window shows.
enum class IndicatorType { recording, cloudRecording, aiCompanion, copilot, transcription, gemini };

// The four non-consent statements the user can file, in their fixed order.
enum class ObjectionTemplate { california, gdpr, general, brief };

using namespace Qt::StringLiterals;

constexpr auto rawValueTable(BotCategory)
{
    return std::array {
        std::pair { BotCategory::transcription, "transcription"_L1 },
        std::pair { BotCategory::sales, "sales"_L1 },
        std::pair { BotCategory::platform, "platform"_L1 },
        std::pair { BotCategory::recruiting, "recruiting"_L1 },
        std::pair { BotCategory::productivity, "productivity"_L1 },
        std::pair { BotCategory::localRecorder, "localRecorder"_L1 },
        std::pair { BotCategory::unknown, "unknown"_L1 },
    };
}

constexpr auto rawValueTable(DetectionMethod)
{
    return std::array {
        std::pair { DetectionMethod::processName, "processName"_L1 },
        std::pair { DetectionMethod::bundleIdentifier, "bundleIdentifier"_L1 },
        std::pair { DetectionMethod::processPath, "processPath"_L1 },
        std::pair { DetectionMethod::calendarAttendee, "calendarAttendee"_L1 },
        std::pair { DetectionMethod::participantList, "participantList"_L1 },
        std::pair { DetectionMethod::recordingIndicator, "recordingIndicator"_L1 },
    };
}

constexpr auto rawValueTable(DetectionSource)
{
    return std::array {
        std::pair { DetectionSource::process, "process"_L1 },
        std::pair { DetectionSource::calendar, "calendar"_L1 },
        std::pair { DetectionSource::participant, "participant"_L1 },
        std::pair { DetectionSource::indicator, "indicator"_L1 },
    };
}

constexpr auto rawValueTable(IndicatorType)
{
    return std::array {
        std::pair { IndicatorType::recording, "recording"_L1 },
        std::pair { IndicatorType::cloudRecording, "cloudRecording"_L1 },
        std::pair { IndicatorType::aiCompanion, "aiCompanion"_L1 },
        std::pair { IndicatorType::copilot, "copilot"_L1 },
        std::pair { IndicatorType::transcription, "transcription"_L1 },
        std::pair { IndicatorType::gemini, "gemini"_L1 },
    };
}

constexpr auto rawValueTable(ObjectionTemplate)
{
    return std::array {
        std::pair { ObjectionTemplate::california, "california"_L1 },
        std::pair { ObjectionTemplate::gdpr, "gdpr"_L1 },
        std::pair { ObjectionTemplate::general, "general"_L1 },
        std::pair { ObjectionTemplate::brief, "brief"_L1 },
    };
}

// The one name shown to the user for a category.
QString displayName(BotCategory category);
