#pragma once

#include "model/TimePoint.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// Strictly typed reading and writing of the members of the persisted log entries.
namespace PersistedJson {

// The top-level array of a log, or none when the data is not exactly one JSON array.
std::optional<QJsonArray> parseArray(const QByteArray& data);
QByteArray serialize(const QJsonArray& array);

// A member that must be present with the right type; none when it is missing or of another type.
std::optional<QString> requiredString(const QJsonObject& object, QLatin1StringView key);
std::optional<qint64> requiredInteger(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> requiredBool(const QJsonObject& object, QLatin1StringView key);
std::optional<TimePoint> requiredTime(const QJsonObject& object, QLatin1StringView key);

// An optional member: missing or null reads as an empty value; any other type is a failure.
template <typename T> struct Optional {
    bool valid = true;
    std::optional<T> value;
};
Optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key);
Optional<TimePoint> optionalTime(const QJsonObject& object, QLatin1StringView key);

QJsonValue timeValue(TimePoint time);

// Every element of the top-level array read by entryFrom, or none when the data or any one element is malformed.
template <typename Entry, typename Read> std::optional<QList<Entry>> decodeArray(const QByteArray& data, Read entryFrom)
{
    const std::optional<QJsonArray> array = parseArray(data);
    if (!array)
        return std::nullopt;
    QList<Entry> entries;
    entries.reserve(array->size());
    for (const QJsonValue value : *array) {
        std::optional<Entry> entry = entryFrom(value);
        if (!entry)
            return std::nullopt;
        entries.append(std::move(*entry));
    }
    return entries;
}

} // namespace PersistedJson
