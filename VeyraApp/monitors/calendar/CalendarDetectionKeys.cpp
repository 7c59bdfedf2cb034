#include "monitors/calendar/CalendarDetectionKeys.h"

#include "model/Detections.h"

#include <QCryptographicHash>

using namespace Qt::StringLiterals;

namespace CalendarDetectionKeys {
namespace {
bool isHorizontalWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

const QString mailtoPrefix = u"mailto:"_s;
} // namespace

QString trimmedHorizontalWhitespace(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalWhitespace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalWhitespace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<QString> attendeeEmail(const CalendarParticipant& participant)
{
    const QString& url = participant.url;
    if (url.startsWith(mailtoPrefix, Qt::CaseInsensitive)) {
        const QString rest = trimmedHorizontalWhitespace(url.mid(mailtoPrefix.size()));
        if (rest.contains(u'@'))
            return rest.toLower();
    }
    if (url.contains(u'@')) {
        QString stripped = url;
        stripped.remove(mailtoPrefix, Qt::CaseSensitive);
        stripped.remove(u"MAILTO:"_s, Qt::CaseSensitive);
        if (stripped.contains(u'@'))
            return trimmedHorizontalWhitespace(stripped.toLower());
    }
    if (participant.name && participant.name->contains(u'@'))
        return trimmedHorizontalWhitespace(participant.name->toLower());
    return std::nullopt;
}

QString internetDateTime(TimePoint time)
{
    QDateTime dateTime = time.toDateTime();
    dateTime.setTime(QTime(dateTime.time().hour(), dateTime.time().minute(), dateTime.time().second()));
    return dateTime.toString(Qt::ISODate);
}

QString eventKey(const CalendarEvent& event)
{
    if (event.eventIdentifier) {
        if (event.occurrenceDate)
            return *event.eventIdentifier + u'/' + internetDateTime(*event.occurrenceDate);
        return *event.eventIdentifier;
    }
    return event.title.value_or(u"untitled"_s) + u'-' + internetDateTime(event.startDate);
}

QString detectionKey(const CalendarBotDetection& detection)
{
    return detection.signatureId + u'|' + detection.eventIdentifier;
}

QString stableHash(const QString& text)
{
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.first(16).toHex());
}
} // namespace CalendarDetectionKeys

StoredKeySet StoredKeySet::fromList(const QStringList& keys)
{
    StoredKeySet set;
    set.m_order.reserve(keys.size());
    set.m_keys.reserve(keys.size());
    for (const QString& key : keys)
        set.insert(key);
    return set;
}

bool StoredKeySet::insert(const QString& key)
{
    if (m_keys.contains(key))
        return false;
    m_keys.insert(key);
    m_order.append(key);
    return true;
}

void StoredKeySet::keepNewest(qsizetype count)
{
    if (m_order.size() <= count)
        return;
    m_order = m_order.sliced(m_order.size() - std::max<qsizetype>(count, 0));
    m_keys = QSet<QString>(m_order.cbegin(), m_order.cend());
}
