#include "model/PersistedJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>
#include <QVariant>
#include <cmath>

namespace PersistedJson {

std::optional<QJsonArray> parseArray(const QByteArray& data)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

QByteArray serialize(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QString> requiredString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<qint64> requiredInteger(const QJsonObject& object, QLatin1StringView key)
{
    // The reader keeps whole numbers within the 64-bit range as integers and everything else as doubles.
    const QJsonValue value = object.value(key);
    if (!value.isDouble() || value.toVariant().typeId() != QMetaType::LongLong)
        return std::nullopt;
    return value.toInteger();
}

std::optional<bool> requiredBool(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

static std::optional<TimePoint> timeFrom(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant number = value.toVariant();
    const double seconds = number.typeId() == QMetaType::LongLong ? double(number.toLongLong()) : value.toDouble();
    if (!std::isfinite(seconds))
        return std::nullopt;
    return TimePoint::fromSecondsSinceReferenceDate(seconds);
}

std::optional<TimePoint> requiredTime(const QJsonObject& object, QLatin1StringView key)
{
    return timeFrom(object.value(key));
}

Optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        return { false, std::nullopt };
    return { true, value.toString() };
}

Optional<TimePoint> optionalTime(const QJsonObject& object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    const std::optional<TimePoint> time = timeFrom(value);
    return { time.has_value(), time };
}

QJsonValue timeValue(TimePoint time)
{
    return { time.secondsSinceReferenceDate() };
}

} // namespace PersistedJson
