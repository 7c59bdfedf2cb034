#include "linux/storage/JsonUserDefaults.h"

#include "linux/storage/AtomicFile.h"
#include "linux/storage/SettingsFileReader.h"
#include "logging/VeyraLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QPointer>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <type_traits>
#include <vector>

using namespace Qt::StringLiterals;

// On disk: one JSON object, one entry per line, each entry {"type": …, "value": …}. The type tag
// keeps a double 2.0 a double and data apart from text; a file that no longer parses as a whole gives back every
// entry that is still whole, on whatever lines it stands.
namespace {
const QString typeMember = u"type"_s;
const QString valueMember = u"value"_s;

const QString boolType = u"bool"_s;
const QString integerType = u"integer"_s;
const QString doubleType = u"double"_s;
const QString dataType = u"data"_s;
const QString stringType = u"string"_s;
const QString stringArrayType = u"stringArray"_s;

// What tells one version of a file from another: each save puts a new file in its place.
QByteArray fileStamp(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':'
        + QByteArray::number(qint64(info.st_size)) + ':' + QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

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

// Spans of JSON text found without building values: strings, nesting and separators are checked, not the scalars.
struct JsonSpans {
    const char* p;
    const char* const end;

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }
    bool skipString()
    {
        for (++p; p < end;) {
            const char c = *p++;
            if (c == '\\') {
                if (p == end)
                    return false;
                ++p;
            } else if (c == '"') {
                return true;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
        }
        return false;
    }
    bool skipValue()
    {
        if (p == end)
            return false;
        if (*p == '"')
            return skipString();
        if (*p == '{' || *p == '[') {
            int depth = 0;
            while (p < end) {
                const char c = *p;
                if (c == '"') {
                    if (!skipString())
                        return false;
                    continue;
                }
                ++p;
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return true;
            }
            return false;
        }
        const char* start = p;
        while (p < end && *p != ',' && *p != '}' && *p != ']' && *p != ' ' && *p != '\n' && *p != '\r' && *p != '\t')
            ++p;
        return p > start;
    }
};

// Every entry of a damaged file that still reads whole, whatever the file's line layout (the program's own, one
// line, another tool's): the members are read in order, and past a damaged one the text is searched on for the next
// member of the store's shape, `"key": {"type": …, "value": …}`. The content of a whole member is never searched, so
// an entry is never taken from inside another's value.
QMap<QString, QJsonValue> salvage(const QByteArray& contents)
{
    QMap<QString, QJsonValue> recovered;
    const char* const begin = contents.constData();
    const char* const end = begin + contents.size();
    const char* from = begin;
    while (from < end) {
        const char* const quote = static_cast<const char*>(std::memchr(from, '"', size_t(end - from)));
        if (!quote)
            break;
        from = quote + 1;
        if (quote > begin && quote[-1] == '\\')
            continue;
        JsonSpans scan { quote, end };
        if (!scan.skipString())
            continue;
        scan.skipSpace();
        if (scan.p == end || *scan.p++ != ':')
            continue;
        scan.skipSpace();
        if (scan.p == end || *scan.p != '{')
            continue;
        if (!scan.skipValue())
            continue;
        QJsonParseError error {};
        const QJsonDocument document
            = QJsonDocument::fromJson("{" + QByteArrayView(quote, scan.p - quote).toByteArray() + "}", &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            continue;
        const QJsonObject member = document.object();
        const QJsonObject entry = member.constBegin().value().toObject();
        if (member.size() != 1 || !entry.value(u"type"_s).isString() || !entry.contains(u"value"_s))
            continue;
        recovered.insert(member.constBegin().key(), entry);
        from = scan.p;
    }
    return recovered;
}

// The entries a store keeps of a file: all of them, or when there are more than the limit, readable ones only
// (the others and any past the limit are left in a copy of the file).
struct KeptEntries {
    QJsonObject entries;
    qsizetype found = 0;
    qsizetype setAside = 0;
    qsizetype unreadable = 0; // of the kept ones
    QStringList unreadableNames; // the first few of them
};

constexpr qsizetype unreadableNamesShown = 3;
constexpr qsizetype shownKeyLength = 60;

template <typename Entries> KeptEntries keepBounded(const Entries& all, qsizetype limit)
{
    KeptEntries kept;
    kept.found = all.size();
    if (all.size() <= limit) {
        if constexpr (std::is_same_v<Entries, QJsonObject>)
            kept.entries = all;
        for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
            if constexpr (!std::is_same_v<Entries, QJsonObject>)
                kept.entries.insert(it.key(), it.value()); // sorted keys: each insert appends
            if (!decode(it.value()).isValid() && kept.unreadable++ < unreadableNamesShown)
                kept.unreadableNames.append(it.key());
        }
        return kept;
    }
    for (auto it = all.constBegin(); it != all.constEnd() && kept.entries.size() < limit; ++it) {
        if (decode(it.value()).isValid())
            kept.entries.insert(it.key(), it.value());
    }
    kept.setAside = all.size() - kept.entries.size();
    return kept;
}

// The members of a top-level JSON object found as spans of the text, without building the object, so that a file
// of a million entries is counted in one pass and only the few it keeps are parsed. The scan checks the structure
// (strings, nesting, separators), not the scalars. False when the text is no object of that shape.
template <typename Visit> bool forEachMember(const QByteArray& text, Visit visit)
{
    JsonSpans scan { text.constData(), text.constData() + text.size() };
    const char*& p = scan.p;
    const char* const end = scan.end;
    scan.skipSpace();
    if (p == end || *p++ != '{')
        return false;
    scan.skipSpace();
    if (p < end && *p == '}') {
        ++p;
    } else {
        for (;;) {
            if (p == end || *p != '"')
                return false;
            const char* keyStart = p;
            if (!scan.skipString())
                return false;
            const QByteArrayView key(keyStart, p - keyStart);
            scan.skipSpace();
            if (p == end || *p++ != ':')
                return false;
            scan.skipSpace();
            const char* valueStart = p;
            if (!scan.skipValue())
                return false;
            visit(key, QByteArrayView(valueStart, p - valueStart));
            scan.skipSpace();
            if (p == end)
                return false;
            const char separator = *p++;
            if (separator == '}')
                break;
            if (separator != ',')
                return false;
            scan.skipSpace();
        }
    }
    scan.skipSpace();
    return p == end;
}

// A member's key from its quoted span.
QString keyOf(QByteArrayView quoted)
{
    const QByteArrayView inner = quoted.sliced(1, quoted.size() - 2);
    if (!inner.contains('\\'))
        return QString::fromUtf8(inner);
    return QJsonDocument::fromJson("[" + quoted.toByteArray() + "]").array().at(0).toString();
}

// Of a file with more members than the limit, the readable entries up to the limit.
KeptEntries keepReadableMembers(const QByteArray& contents, qsizetype limit)
{
    KeptEntries kept;
    forEachMember(contents, [&](QByteArrayView key, QByteArrayView value) {
        ++kept.found;
        if (kept.entries.size() >= limit || value.front() != '{')
            return;
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(value.toByteArray(), &error);
        if (error.error == QJsonParseError::NoError && decode(document.object()).isValid())
            kept.entries.insert(keyOf(key), document.object());
    });
    kept.setAside = kept.found - kept.entries.size();
    return kept;
}

QString shownKey(const QString& key)
{
    QString shown = key.size() > shownKeyLength ? key.left(shownKeyLength) + u"…"_s : key;
    return u'"' + shown + u'"';
}

QString unreadableSummary(const KeptEntries& kept)
{
    if (kept.unreadable == 1)
        return u"Defaults: the entry "_s + shownKey(kept.unreadableNames.first())
            + u" is unreadable and is kept as stored"_s;
    QStringList names;
    for (const QString& name : kept.unreadableNames)
        names.append(shownKey(name));
    QString summary = u"Defaults: "_s + QString::number(kept.unreadable)
        + u" entries are unreadable and are kept as stored ("_s + names.join(u", "_s);
    if (kept.unreadable > names.size())
        summary += u" and "_s + QString::number(kept.unreadable - names.size()) + u" more"_s;
    return summary + u')';
}

// Replaces the file with `contents` unless it is no longer the one last read or written (when `ownFile` is given).
// Safe on any thread: it touches nothing but the file system.
JsonUserDefaults::SaveOutcome saveFile(
    const QString& filePath, const QByteArray& contents, const std::optional<QByteArray>& ownFile)
{
    JsonUserDefaults::SaveOutcome outcome;
    const QFileInfo info(filePath);
    if (!info.dir().exists()) {
        if (QDir().mkpath(info.absolutePath()))
            QFile::setPermissions(
                info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        else
            outcome.error = u"cannot create the folder "_s + info.absolutePath();
    }
    if (ownFile && fileStamp(filePath) != *ownFile) {
        outcome.overAnotherCopysFile = true;
        return outcome;
    }
    if (outcome.error.isEmpty())
        outcome.error = AtomicFile::write(filePath, contents);
    if (outcome.error.isEmpty())
        outcome.stamp = fileStamp(filePath);
    return outcome;
}

QString utcStamp()
{
    return QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd'T'HHmmsszzz'Z'"_s);
}
} // namespace

JsonUserDefaults::JsonUserDefaults()
    : JsonUserDefaults(defaultFilePath())
{ }

JsonUserDefaults::JsonUserDefaults(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
    m_ownFile = fileStamp(m_filePath);
}

JsonUserDefaults::~JsonUserDefaults()
{
    *m_alive = false;
    finishBackgroundSave();
    if (m_dirty && m_scheduler)
        write();
}

void JsonUserDefaults::saveInBackground(Scheduler scheduler, std::chrono::milliseconds delay)
{
    m_receiver = std::make_unique<QObject>();
    m_scheduler = scheduler ? std::move(scheduler) : timerScheduler(m_receiver.get());
    m_saveDelay = delay;
}

void JsonUserDefaults::changed()
{
    m_dirty = true;
    ++m_generation;
    if (!m_scheduler) {
        write();
        return;
    }
    // The one under way saves what it has; what changed meanwhile is saved after it.
    if (!m_saving.joinable())
        scheduleSave();
}

void JsonUserDefaults::scheduleSave()
{
    if (m_saveScheduled)
        return;
    m_saveScheduled = true;
    m_scheduler(m_saveDelay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        const std::shared_ptr<bool> stillHere = alive.lock();
        if (!stillHere || !*stillHere)
            return;
        m_saveScheduled = false;
        startBackgroundSave();
    });
}

void JsonUserDefaults::startBackgroundSave()
{
    if (!m_writable || !m_dirty || m_saving.joinable())
        return;
    m_savingGeneration = m_generation;
    m_savingOutcome = std::make_shared<SaveOutcome>();
    const std::optional<QByteArray> ownFile = m_onlyOverOwnFile ? std::optional(m_ownFile) : std::nullopt;
    m_saving = std::thread([this, path = m_filePath, contents = serialize(m_entries), ownFile,
                               outcome = m_savingOutcome, receiver = m_receiver.get()] {
        *outcome = saveFile(path, contents, ownFile);
        // The store waits for this thread before its receiver goes, and a call queued to a receiver that has gone
        // is dropped; one that comes after synchronize() took this outcome in leaves the next save alone.
        QMetaObject::invokeMethod(
            receiver,
            [this, done = outcome.get()] {
                if (m_savingOutcome.get() == done)
                    finishBackgroundSave();
            },
            Qt::QueuedConnection);
    });
}

void JsonUserDefaults::finishBackgroundSave()
{
    if (!m_saving.joinable())
        return;
    m_saving.join();
    const std::shared_ptr<SaveOutcome> outcome = std::move(m_savingOutcome);
    // What changed while it wrote is saved a while later; after a failure, with the next change.
    if (takeOutcome(*outcome, m_savingGeneration) && m_dirty && *m_alive)
        scheduleSave();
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
    changed();
}

void JsonUserDefaults::removeObject(const QString& key)
{
    if (!m_entries.contains(key))
        return;
    m_entries.remove(key);
    changed();
}

bool JsonUserDefaults::synchronize()
{
    finishBackgroundSave();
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

    // A file of many entries is not built as one object: only what is kept is parsed.
    qsizetype members = 0;
    const bool manyMembers
        = forEachMember(contents, [&members](QByteArrayView, QByteArrayView) { ++members; }) && members > maxEntries;
    QJsonParseError error {};
    const QJsonDocument document = manyMembers ? QJsonDocument() : QJsonDocument::fromJson(contents, &error);
    const bool damaged = !manyMembers && (error.error != QJsonParseError::NoError || !document.isObject());
    const KeptEntries kept = manyMembers ? keepReadableMembers(contents, maxEntries)
        : damaged                        ? keepBounded(salvage(contents), maxEntries)
                                         : keepBounded(document.object(), maxEntries);
    m_entries = kept.entries;
    const qsizetype found = kept.found;
    const QString tooMany = kept.setAside == 0 ? QString()
                                               : u", more than the "_s + QString::number(maxEntries)
            + u" a settings file may have; "_s + QString::number(m_entries.size())
            + u" readable ones are kept and the other "_s + QString::number(kept.setAside) + u" are only in the copy"_s;
    if (damaged) {
        const QString reason = error.error != QJsonParseError::NoError
            ? error.errorString() + u" at offset "_s + QString::number(error.offset)
            : u"not a JSON object"_s;
        const QString aside = keepCopyAside(u"damaged"_s);
        if (!aside.isEmpty()) {
            VeyraLog::appState().error(u"Defaults: "_s + m_filePath + u" is damaged ("_s + reason
                + u"); kept a copy as "_s + aside + u" and recovered "_s + QString::number(found) + u" entries"_s
                + tooMany);
            // The recovered entries replace the damaged file, so the next launch keeps no further copy.
            m_dirty = true;
        } else {
            m_writable = false;
            VeyraLog::appState().error(u"Defaults: "_s + m_filePath + u" is damaged ("_s + reason
                + u") and no copy could be kept; recovered "_s + QString::number(m_entries.size())
                + u" entries, settings are not saved this session"_s);
        }
    } else if (kept.setAside > 0) {
        const QString aside = keepCopyAside(u"too-large"_s);
        if (!aside.isEmpty()) {
            VeyraLog::appState().error(u"Defaults: "_s + m_filePath + u" holds "_s + QString::number(found)
                + u" entries"_s + tooMany + u"; kept a copy as "_s + aside);
            m_dirty = true;
        } else {
            m_writable = false;
            VeyraLog::appState().error(u"Defaults: "_s + m_filePath + u" holds "_s + QString::number(found)
                + u" entries, more than the "_s + QString::number(maxEntries)
                + u" a settings file may have, and no copy could be kept; settings are not saved this session"_s);
        }
    }
    if (kept.unreadable > 0)
        VeyraLog::appState().error(unreadableSummary(kept));
    if (m_dirty)
        write();
}

QString JsonUserDefaults::keepCopyAside(const QString& what) const
{
    const QString aside = m_filePath + u'.' + what + u'-' + utcStamp();
    return QFile::copy(m_filePath, aside) ? aside : QString();
}

bool JsonUserDefaults::write()
{
    if (!m_writable)
        return false;
    finishBackgroundSave();
    if (!m_writable)
        return false;
    return takeOutcome(
        saveFile(m_filePath, serialize(m_entries), m_onlyOverOwnFile ? std::optional(m_ownFile) : std::nullopt),
        m_generation);
}

bool JsonUserDefaults::takeOutcome(const SaveOutcome& outcome, quint64 generation)
{
    if (outcome.overAnotherCopysFile) {
        m_writable = false;
        VeyraLog::appState().error(u"Defaults: "_s + m_filePath
            + u" was saved by another copy of Veyra; this copy saves nothing more this session, so that what the "
              u"other stored is kept"_s);
        return false;
    }
    if (!outcome.error.isEmpty()) {
        if (m_writeFailure.holds(outcome.error))
            VeyraLog::appState().error(u"Defaults: cannot write "_s + m_filePath + u" ("_s + outcome.error
                + u"); the file keeps what it held and the change stays in memory"_s);
        return false;
    }
    if (m_writeFailure.over())
        VeyraLog::appState().notice(u"Defaults: "_s + m_filePath + u" is written again"_s);
    if (generation == m_generation)
        m_dirty = false;
    m_ownFile = outcome.stamp;
    return true;
}

void JsonUserDefaults::moveObject(const QString& from, const QString& to)
{
    const auto found = m_entries.constFind(from);
    if (found == m_entries.constEnd())
        return;
    const QJsonValue stored = *found;
    m_entries.remove(from);
    m_entries.insert(to, stored);
    changed();
}
