#include "platform/linux/JsonUserDefaults.h"

#include "logging/VeyraLog.h"
#include "platform/linux/SettingsFileReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;

// On disk: one JSON object, one entry per line, each entry {"type": …, "value": …}. The type tag
// keeps a double 2.0 a double and data apart from text; one entry per line lets a file that no
// longer parses as a whole give back every line that still does.
namespace {
const QString typeMember = u"type"_s;
const QString valueMember = u"value"_s;

const QString boolType = u"bool"_s;
const QString integerType = u"integer"_s;
const QString doubleType = u"double"_s;
const QString dataType = u"data"_s;
const QString stringType = u"string"_s;
const QString stringArrayType = u"stringArray"_s;

QJsonObject entry(const QString& type, const QJsonValue& value)
{
    return QJsonObject { { typeMember, type }, { valueMember, value } };
}

std::optional<QJsonObject> encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return entry(boolType, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return entry(integerType, value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return entry(integerType, value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        if (!std::isfinite(value.toDouble()))
            return std::nullopt;
        return entry(doubleType, value.toDouble());
    case QMetaType::QByteArray:
        return entry(dataType, QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QString:
        return entry(stringType, value.toString());
    case QMetaType::QStringList:
        return entry(stringArrayType, QJsonArray::fromStringList(value.toStringList()));
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString)
                return std::nullopt;
            strings.append(element.toString());
        }
        return entry(stringArrayType, QJsonArray::fromStringList(strings));
    }
    default:
        return std::nullopt;
    }
}

// Invalid when the entry is not one this store wrote.
QVariant decode(const QJsonValue& stored)
{
    if (!stored.isObject())
        return {};
    const QJsonObject object = stored.toObject();
    const QString type = object.value(typeMember).toString();
    const QJsonValue value = object.value(valueMember);
    if (type == boolType && value.isBool())
        return value.toBool();
    if (type == integerType && value.isDouble()) {
        QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number;
        return {};
    }
    if (type == doubleType && value.isDouble())
        return value.toDouble();
    if (type == dataType && value.isString()) {
        auto decoded
            = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return {};
        return *decoded;
    }
    if (type == stringType && value.isString())
        return value.toString();
    if (type == stringArrayType && value.isArray()) {
        QStringList strings;
        for (const QJsonValue element : value.toArray()) {
            if (!element.isString())
                return {};
            strings.append(element.toString());
        }
        return strings;
    }
    return {};
}

QByteArray serialize(const QJsonObject& entries)
{
    QByteArray out = "{\n";
    bool first = true;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QByteArray line = QJsonDocument(QJsonObject { { it.key(), it.value() } }).toJson(QJsonDocument::Compact);
        if (!first)
            out += ",\n";
        first = false;
        out += line.mid(1, line.size() - 2); // without the braces of the one-entry object
    }
    out += "\n}\n";
    return out;
}

// Every line of a damaged file that still reads as `"key": value`.
QJsonObject salvage(const QByteArray& contents)
{
    QJsonObject recovered;
    for (QByteArray line : contents.split('\n')) {
        line = line.trimmed();
        if (line.endsWith(','))
            line.chop(1);
        if (!line.startsWith('"'))
            continue;
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson("{" + line + "}", &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject object = document.object();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            recovered.insert(it.key(), it.value());
    }
    return recovered;
}
} // namespace

JsonUserDefaults::JsonUserDefaults()
    : JsonUserDefaults(defaultFilePath())
{ }

JsonUserDefaults::JsonUserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

QString JsonUserDefaults::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/Veyra/defaults.json"_s;
}

QVariant JsonUserDefaults::object(const QString& key) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return {};
    return decode(*found);
}

void JsonUserDefaults::setObject(const QString& key, const QVariant& value)
{
    if (!value.isValid()) {
        removeObject(key);
        return;
    }
    const std::optional<QJsonObject> encoded = encode(value);
    if (!encoded) {
        VeyraLog::appState().error(u"Defaults: value of type "_s + QString::fromLatin1(value.typeName())
            + u" cannot be stored under \""_s + key + u"\"; the stored value is unchanged"_s);
        return;
    }
    const auto found = m_entries.constFind(key);
    if (found != m_entries.constEnd() && *found == QJsonValue(*encoded))
        return;
    m_entries.insert(key, *encoded);
    m_dirty = true;
    write();
}

void JsonUserDefaults::removeObject(const QString& key)
{
    if (!m_entries.contains(key))
        return;
    m_entries.remove(key);
    m_dirty = true;
    write();
}

bool JsonUserDefaults::synchronize()
{
    if (!m_dirty)
        return m_writable;
    return write();
}

void JsonUserDefaults::load()
{
    SettingsFileRead read = readSettingsFile(m_filePath, maxFileBytes);
    switch (read.outcome) {
    case SettingsFileRead::Outcome::missing:
        return;
    case SettingsFileRead::Outcome::refused:
    case SettingsFileRead::Outcome::failed:
        // Writing now would replace settings we never saw.
        m_writable = false;
        VeyraLog::appState().error(u"Defaults: "_s
            + (read.outcome == SettingsFileRead::Outcome::refused ? u"refused "_s : u"cannot read "_s) + m_filePath
            + u" ("_s + read.error + u"); the defaults are used and settings are not saved this session"_s);
        return;
    case SettingsFileRead::Outcome::read:
        break;
    }
    const QByteArray contents = std::move(read.contents);

    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        m_entries = document.object();
    } else {
        m_entries = salvage(contents);
        const QString aside
            = m_filePath + u".damaged-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmsszzz'Z'"_s);
        const QString reason = error.error != QJsonParseError::NoError
            ? error.errorString() + u" at offset "_s + QString::number(error.offset)
            : u"not a JSON object"_s;
        if (QFile::copy(m_filePath, aside)) {
            VeyraLog::appState().error(u"Defaults: "_s + m_filePath + u" is damaged ("_s + reason
                + u"); kept a copy as "_s + aside + u" and recovered "_s + QString::number(m_entries.size())
                + u" entries"_s);
            // The recovered entries replace the damaged file, so the next launch keeps no further copy.
            m_dirty = true;
            write();
        } else {
            m_writable = false;
            VeyraLog::appState().error(u"Defaults: "_s + m_filePath + u" is damaged ("_s + reason
                + u") and no copy could be kept; recovered "_s + QString::number(m_entries.size())
                + u" entries, settings are not saved this session"_s);
        }
    }

    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        if (!decode(it.value()).isValid())
            VeyraLog::appState().error(
                u"Defaults: the entry \""_s + it.key() + u"\" is unreadable and is kept as stored"_s);
    }
}

bool JsonUserDefaults::write()
{
    if (!m_writable)
        return false;
    const QFileInfo info(m_filePath);
    if (!info.dir().exists()) {
        if (!QDir().mkpath(info.absolutePath())) {
            VeyraLog::appState().error(u"Defaults: cannot create the folder "_s + info.absolutePath());
            return false;
        }
        QFile::setPermissions(
            info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // QSaveFile would write through a link; the settings file replaces it instead (its target keeps what it held).
    if (info.isSymLink() && !QFile::remove(m_filePath)) {
        VeyraLog::appState().error(u"Defaults: cannot replace the link "_s + m_filePath);
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        VeyraLog::appState().error(u"Defaults: cannot write "_s + m_filePath + u" ("_s + file.errorString() + u")"_s);
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray contents = serialize(m_entries);
    if (file.write(contents) != contents.size() || !file.commit()) {
        VeyraLog::appState().error(u"Defaults: cannot write "_s + m_filePath + u" ("_s + file.errorString() + u")"_s);
        return false;
    }
    m_dirty = false;
    return true;
}
