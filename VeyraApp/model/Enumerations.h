#pragma once

#include "model/RawValue.h"

#include <QObject>

// The model's enumerations, registered with the meta-object system so QML, QTest and the log read their names.
// Each case's name is its raw value.
namespace Veyra {
Q_NAMESPACE

// The kind of bot a signature or finding belongs to.
enum class BotCategory { transcription, sales, platform, recruiting, productivity, localRecorder, unknown };
Q_ENUM_NS(BotCategory)

// How a finding was made.
enum class DetectionMethod {
    processName,
    bundleIdentifier,
    processPath,
    calendarAttendee,
    participantList,
    recordingIndicator
};
Q_ENUM_NS(DetectionMethod)

// Which monitor a finding came from.
enum class DetectionSource { process, calendar, participant, indicator };
Q_ENUM_NS(DetectionSource)

// The kind of banner a meeting window shows.
enum class IndicatorType { recording, cloudRecording, aiCompanion, copilot, transcription, gemini };
Q_ENUM_NS(IndicatorType)

// The four non-consent statements the user can file, in their fixed order.
enum class ObjectionTemplate { california, gdpr, general, brief };
Q_ENUM_NS(ObjectionTemplate)
} // namespace Veyra

using Veyra::BotCategory;
using Veyra::DetectionMethod;
using Veyra::DetectionSource;
using Veyra::IndicatorType;
using Veyra::ObjectionTemplate;

// The one name shown to the user for a category.
QString displayName(BotCategory category);
