#include "model/DetectionEvent.h"

#include "model/PersistedJson.h"

using namespace PersistedJson;
using namespace Qt::StringLiterals;

QByteArray DetectionEvent::encode(const QList<DetectionEvent>& events)
{
    QJsonArray array;
    for (const DetectionEvent& event : events) {
        QJsonObject object {
            { "botName"_L1, event.botName },
            { "category"_L1, event.category },
            { "confidence"_L1, event.confidence },
            { "method"_L1, event.method },
            { "detectedAt"_L1, timeValue(event.detectedAt) },
            { "dismissed"_L1, event.dismissed },
        };
        if (event.source)
            object.insert("source"_L1, *event.source);
        if (event.eventStartDate)
            object.insert("eventStartDate"_L1, timeValue(*event.eventStartDate));
        array.append(object);
    }
    return serialize(array);
}

static std::optional<DetectionEvent> eventFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto botName = requiredString(object, "botName"_L1);
    const auto category = requiredString(object, "category"_L1);
    const auto confidence = requiredInteger(object, "confidence"_L1);
    const auto method = requiredString(object, "method"_L1);
    const auto detectedAt = requiredTime(object, "detectedAt"_L1);
    const auto dismissed = requiredBool(object, "dismissed"_L1);
    const auto source = optionalString(object, "source"_L1);
    const auto eventStartDate = optionalTime(object, "eventStartDate"_L1);
    if (!botName || !category || !confidence || !method || !detectedAt || !dismissed || !source.valid
        || !eventStartDate.valid)
        return std::nullopt;
    return DetectionEvent { *botName, *category, *confidence, *method, *detectedAt, *dismissed, source.value,
        eventStartDate.value, std::nullopt };
}

std::optional<QList<DetectionEvent>> DetectionEvent::decode(const QByteArray& data)
{
    return decodeArray<DetectionEvent>(data, eventFrom);
}
