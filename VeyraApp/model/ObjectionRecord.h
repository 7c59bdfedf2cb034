#pragma once

#include "model/Enumerations.h"
#include "model/TimePoint.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One entry of the persisted objection log.
struct ObjectionRecord {
    QString id;
    TimePoint timestamp;
    QString templateUsed;
    std::optional<QString> botName;
    std::optional<QString> meetingContext;
    std::optional<DetectionSource> source;
    bool copiedToClipboard = false;

    // A compact JSON array of the records.
    static QByteArray encode(const QList<ObjectionRecord>& records);
    // The whole array, or none when the data or any one record is malformed.
    static std::optional<QList<ObjectionRecord>> decode(const QByteArray& data);
};
