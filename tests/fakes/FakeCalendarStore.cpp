#include "fakes/FakeCalendarStore.h"

#include <QFile>
#include <QTimeZone>

using namespace Qt::StringLiterals;

void FakeCalendarStore::requestFullAccessToEvents(std::function<void(bool granted, const QString& error)> completion)
{
    ++m_requestCount;
    m_pendingRequests.append(std::move(completion));
}

void FakeCalendarStore::answerRequest(bool granted, const QString& error)
{
    if (m_pendingRequests.isEmpty())
        return;
    const auto completion = m_pendingRequests.takeFirst();
    if (error.isEmpty())
        m_status = granted ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::denied;
    if (completion)
        completion(error.isEmpty() && granted, error);
}

QList<CalendarInfo> FakeCalendarStore::calendars()
{
    if (m_status != CalendarAuthorizationStatus::fullAccess)
        return {};
    return m_calendars;
}

void FakeCalendarStore::readEvents(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars,
    std::function<void(CalendarEventsRead)> completion)
{
    if (m_answersLater) {
        m_readsInFlight.append({ start, end, calendars, std::move(completion) });
        return;
    }
    CalendarEventsRead read = events(start, end, calendars);
    if (completion)
        completion(std::move(read));
}

void FakeCalendarStore::finishReads()
{
    const QList<ReadInFlight> reads = std::exchange(m_readsInFlight, {});
    for (const ReadInFlight& read : reads)
        if (read.completion)
            read.completion(events(read.start, read.end, read.calendars));
}

void FakeCalendarStore::setCalendarFails(const QString& calendarIdentifier, bool fails)
{
    m_failingCalendars.removeAll(calendarIdentifier);
    if (fails)
        m_failingCalendars.append(calendarIdentifier);
}

CalendarEventsRead FakeCalendarStore::events(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars)
{
    ++m_eventQueryCount;
    m_lastQueryStart = start;
    m_lastQueryEnd = end;
    if (m_duringNextQuery)
        std::exchange(m_duringNextQuery, {})();
    if (std::exchange(m_disappearOnNextQuery, false)) {
        m_status = CalendarAuthorizationStatus::restricted;
        return {};
    }
    if (m_status != CalendarAuthorizationStatus::fullAccess)
        return {};

    CalendarEventsRead found;
    for (const CalendarInfo& calendar : calendars)
        if (m_failingCalendars.contains(calendar.identifier))
            found.failedCalendars.append(calendar.identifier);
    for (const StoredEvent& stored : std::as_const(m_events)) {
        const bool asked = std::any_of(calendars.cbegin(), calendars.cend(),
            [&](const CalendarInfo& calendar) { return calendar.identifier == stored.calendarIdentifier; });
        if (!asked || found.failedCalendars.contains(stored.calendarIdentifier))
            continue;
        if (!m_ignoresWindow && !(stored.event.startDate < end && stored.event.endDate >= start))
            continue;
        found.events.append(stored.event);
    }
    return found;
}

void FakeCalendarStore::addCalendar(const CalendarInfo& calendar)
{
    for (const CalendarInfo& known : std::as_const(m_calendars)) {
        if (known.identifier == calendar.identifier)
            return;
    }
    m_calendars.append(calendar);
}

void FakeCalendarStore::addEvent(CalendarEvent event, const QString& calendarIdentifier)
{
    auto calendar = std::find_if(m_calendars.cbegin(), m_calendars.cend(),
        [&](const CalendarInfo& known) { return known.identifier == calendarIdentifier; });
    if (calendar == m_calendars.cend()) {
        const CalendarInfo fallback = defaultCalendar();
        addCalendar(calendarIdentifier == fallback.identifier
                ? fallback
                : CalendarInfo { calendarIdentifier, calendarIdentifier });
        calendar = m_calendars.cend() - 1;
    }
    event.calendarTitle = calendar->title;
    m_events.append({ calendarIdentifier, std::move(event) });
}

// A small reader of what the fixtures use; no time zones (local times are read as UTC), no recurrence rules.
namespace {
struct Property {
    QString name;
    QHash<QString, QString> parameters;
    QString value;
};

// Splits at `separator` outside double quotes.
QStringList splitOutsideQuotes(const QString& text, QChar separator, int maxParts = -1)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            current.append(c);
        } else if (c == separator && !quoted && (maxParts < 0 || parts.size() < maxParts - 1)) {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    return parts;
}

std::optional<Property> parseProperty(const QString& line)
{
    const QStringList nameAndValue = splitOutsideQuotes(line, u':', 2);
    if (nameAndValue.size() != 2)
        return std::nullopt;
    QStringList head = splitOutsideQuotes(nameAndValue.at(0), u';');
    Property property;
    property.name = head.takeFirst().toUpper();
    for (const QString& parameter : std::as_const(head)) {
        const qsizetype equals = parameter.indexOf(u'=');
        if (equals < 0)
            continue;
        QString value = parameter.mid(equals + 1);
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        property.parameters.insert(parameter.left(equals).toUpper(), value);
    }
    property.value = nameAndValue.at(1);
    return property;
}

QString unescapeText(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\\' && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out.append(next == u'n' || next == u'N' ? QChar(u'\n') : next);
        } else {
            out.append(text.at(i));
        }
    }
    return out;
}

// (time, is a date without time)
std::optional<std::pair<TimePoint, bool>> parseTime(const Property& property)
{
    QString value = property.value.trimmed();
    const bool isDate
        = property.parameters.value(u"VALUE"_s).compare(u"DATE"_s, Qt::CaseInsensitive) == 0 || value.size() == 8;
    if (value.endsWith(u'Z'))
        value.chop(1);
    const QDateTime parsed = isDate ? QDateTime(QDate::fromString(value, u"yyyyMMdd"_s), QTime(0, 0), QTimeZone::utc())
                                    : QDateTime(QDate::fromString(value.left(8), u"yyyyMMdd"_s),
                                        QTime::fromString(value.mid(9), u"HHmmss"_s), QTimeZone::utc());
    if (!parsed.isValid())
        return std::nullopt;
    return std::pair { TimePoint::fromDateTime(parsed), isDate };
}

ParticipantStatus participantStatus(const QString& partStat)
{
    static const QHash<QString, ParticipantStatus> statuses {
        { u"NEEDS-ACTION"_s, ParticipantStatus::pending },
        { u"ACCEPTED"_s, ParticipantStatus::accepted },
        { u"DECLINED"_s, ParticipantStatus::declined },
        { u"TENTATIVE"_s, ParticipantStatus::tentative },
        { u"DELEGATED"_s, ParticipantStatus::delegated },
        { u"COMPLETED"_s, ParticipantStatus::completed },
        { u"IN-PROCESS"_s, ParticipantStatus::inProcess },
    };
    return statuses.value(partStat.toUpper(), ParticipantStatus::unknown);
}
} // namespace

int FakeCalendarStore::loadIcs(
    const QString& path, const QString& calendarIdentifier, const QString& currentUserAddress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    QString text = QString::fromUtf8(file.readAll());
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u"\n "_s, QString());
    text.replace(u"\n\t"_s, QString());

    int count = 0;
    std::optional<CalendarEvent> event;
    bool hasEnd = false;
    int nestedDepth = 0;
    for (const QString& line : text.split(u'\n')) {
        const std::optional<Property> property = parseProperty(line);
        if (!property)
            continue;
        if (property->name == u"BEGIN") {
            if (property->value.trimmed().compare(u"VEVENT"_s, Qt::CaseInsensitive) == 0 && !event) {
                event.emplace();
                hasEnd = false;
            } else if (event) {
                ++nestedDepth;
            }
            continue;
        }
        if (!event)
            continue;
        if (property->name == u"END") {
            if (nestedDepth > 0) {
                --nestedDepth;
                continue;
            }
            if (!hasEnd)
                event->endDate = event->startDate.addingSeconds(event->isAllDay ? 86400 : 0);
            addEvent(*event, calendarIdentifier);
            event.reset();
            ++count;
            continue;
        }
        if (nestedDepth > 0)
            continue;
        if (property->name == u"UID") {
            event->eventIdentifier = property->value;
        } else if (property->name == u"SUMMARY") {
            event->title = unescapeText(property->value);
        } else if (property->name == u"DTSTART") {
            if (const auto time = parseTime(*property)) {
                event->startDate = time->first;
                event->isAllDay = time->second;
            }
        } else if (property->name == u"DTEND") {
            if (const auto time = parseTime(*property)) {
                event->endDate = time->first;
                hasEnd = true;
            }
        } else if (property->name == u"RECURRENCE-ID") {
            if (const auto time = parseTime(*property))
                event->occurrenceDate = time->first;
        } else if (property->name == u"ATTENDEE") {
            CalendarParticipant attendee;
            attendee.url = property->value;
            if (property->parameters.contains(u"CN"_s))
                attendee.name = property->parameters.value(u"CN"_s);
            attendee.participantStatus = participantStatus(property->parameters.value(u"PARTSTAT"_s));
            QString address = attendee.url;
            if (address.startsWith(u"mailto:"_s, Qt::CaseInsensitive))
                address = address.mid(7);
            attendee.isCurrentUser
                = !currentUserAddress.isEmpty() && address.compare(currentUserAddress, Qt::CaseInsensitive) == 0;
            if (!event->attendees)
                event->attendees.emplace();
            event->attendees->append(attendee);
        }
    }
    return count;
}
