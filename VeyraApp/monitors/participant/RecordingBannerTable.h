#pragma once

#include "model/Enumerations.h"

#include <QLatin1StringView>
#include <QStringView>
#include <span>

// One recording, transcription or AI-notes banner phrase and the kind of banner it marks.
struct RecordingBannerPattern {
    QLatin1StringView phrase; // lower case, matched as a substring of the lower-cased text
    IndicatorType indicatorType;
    QLatin1StringView platformName; // empty: the row applies to every platform
};

// The banner rows in match order; the first row that applies to a text wins.
std::span<const RecordingBannerPattern> recordingBannerTable();

// The first row whose phrase `lowerText` contains and that applies to `platformName`; null when none does.
// Control labels are not excluded here: that is the caller's filter.
const RecordingBannerPattern* firstRecordingBannerRow(QStringView lowerText, QStringView platformName);
