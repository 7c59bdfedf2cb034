#pragma once

#include "model/TimePoint.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// One entry of the persisted detection log.
struct DetectionEvent {
    QString botName;
    QString category;
    qint64 confidence = 0;
    QString method;
    TimePoint detectedAt;
    bool dismissed = false;
    std::optional<QString> source;
    std::optional<TimePoint> eventStartDate;
    // Shown in the current run only; never written.
    std::optional<QString> eventTitle;

    // A compact JSON array of the entries.
    static QByteArray encode(const QList<DetectionEvent>& events);
    // The whole array, or none when the data or any one entry is malformed.
    static std::optional<QList<DetectionEvent>> decode(const QByteArray& data);
};
