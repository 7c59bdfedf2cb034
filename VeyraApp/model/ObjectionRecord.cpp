#include "model/ObjectionRecord.h"

#include "model/PersistedJson.h"

using namespace PersistedJson;
using namespace Qt::StringLiterals;

QByteArray ObjectionRecord::encode(const QList<ObjectionRecord>& records)
{
    QJsonArray array;
    for (const ObjectionRecord& record : records) {
        QJsonObject object {
            { "id"_L1, record.id },
            { "timestamp"_L1, timeValue(record.timestamp) },
            { "templateUsed"_L1, record.templateUsed },
            { "copiedToClipboard"_L1, record.copiedToClipboard },
        };
        if (record.botName)
            object.insert("botName"_L1, *record.botName);
        if (record.meetingContext)
            object.insert("meetingContext"_L1, *record.meetingContext);
        if (record.source)
            object.insert("source"_L1, rawValue(*record.source));
        array.append(object);
    }
    return serialize(array);
}

static std::optional<ObjectionRecord> recordFrom(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const auto id = requiredString(object, "id"_L1);
    const auto timestamp = requiredTime(object, "timestamp"_L1);
    const auto templateUsed = requiredString(object, "templateUsed"_L1);
    const auto botName = optionalString(object, "botName"_L1);
    const auto meetingContext = optionalString(object, "meetingContext"_L1);
    const auto sourceText = optionalString(object, "source"_L1);
    const auto copiedToClipboard = requiredBool(object, "copiedToClipboard"_L1);
    if (!id || !timestamp || !templateUsed || !botName.valid || !meetingContext.valid || !sourceText.valid
        || !copiedToClipboard)
        return std::nullopt;
    std::optional<DetectionSource> source;
    if (sourceText.value) {
        source = fromRawValue<DetectionSource>(*sourceText.value);
        if (!source)
            return std::nullopt;
    }
    return ObjectionRecord { *id, *timestamp, *templateUsed, botName.value, meetingContext.value, source,
        *copiedToClipboard };
}

std::optional<QList<ObjectionRecord>> ObjectionRecord::decode(const QByteArray& data)
{
    return decodeArray<ObjectionRecord>(data, recordFrom);
}
