#include "linux/calendar/ICalEventReader.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <limits>
#include <map>

using namespace Qt::StringLiterals;

// libical-glib's wrapper objects are GObjects without cleanup declarations of their own (GLib's macro casts
// the C way).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ICalProperty, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ICalValue, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ICalTime, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ICalParameter, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ICalDuration, g_object_unref)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(ICalComponent, g_object_unref)
#pragma GCC diagnostic pop

namespace {
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

TimePoint pointOf(time_t seconds)
{
    return TimePoint::fromUnixSeconds(double(seconds));
}

icalcomponent* nativeOf(ICalComponent* component)
{
    return component ? static_cast<icalcomponent*>(i_cal_object_get_native(reinterpret_cast<ICalObject*>(component)))
                     : nullptr;
}

ICalTimezone* lookUpZone(const ICalEventReader::ZoneLookup& zones, const char* tzid, GCancellable* cancellable)
{
    return zones.function && tzid ? zones.function(tzid, zones.data, cancellable, nullptr) : nullptr;
}

ParticipantStatus statusOf(icalparameter* parameter)
{
    const icalparameter_partstat partstat = icalparameter_get_partstat(parameter);
    if (partstat == ICAL_PARTSTAT_X) {
        // libical keeps some registered values (IN-PROCESS) as extension text.
        const QString text = fromUtf8(icalparameter_get_xvalue(parameter)).trimmed().toUpper();
        return text == u"IN-PROCESS"_s ? ParticipantStatus::inProcess : ParticipantStatus::unknown;
    }
    switch (partstat) {
    case ICAL_PARTSTAT_NEEDSACTION:
        return ParticipantStatus::pending;
    case ICAL_PARTSTAT_ACCEPTED:
        return ParticipantStatus::accepted;
    case ICAL_PARTSTAT_DECLINED:
        return ParticipantStatus::declined;
    case ICAL_PARTSTAT_TENTATIVE:
        return ParticipantStatus::tentative;
    case ICAL_PARTSTAT_DELEGATED:
        return ParticipantStatus::delegated;
    case ICAL_PARTSTAT_COMPLETED:
        return ParticipantStatus::completed;
    case ICAL_PARTSTAT_INPROCESS:
        return ParticipantStatus::inProcess;
    default:
        return ParticipantStatus::unknown;
    }
}

// The time of a DTSTART or DTEND value moved by `days` and `seconds`, in its own zone's wall time.
void moveTimeOf(icalcomponent* component, icalproperty_kind kind, int days, int seconds)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    icalvalue* value = property ? icalproperty_get_value(property) : nullptr;
    if (!value)
        return;
    const icalvalue_kind valueKind = icalvalue_isa(value);
    if (valueKind == ICAL_DATETIME_VALUE) {
        icaltimetype time = icalvalue_get_datetime(value);
        icaltime_adjust(&time, days, 0, 0, seconds);
        icalvalue_set_datetime(value, time);
    } else if (valueKind == ICAL_DATE_VALUE) {
        icaltimetype time = icalvalue_get_date(value);
        icaltime_adjust(&time, days, 0, 0, 0);
        icalvalue_set_date(value, time);
    }
}

// A copy of a series whose start is moved forward by whole steps of its rule to just before `windowStart`,
// so that expanding it costs the window, not the years since the series began (a rule from 1900 repeating
// every second). Only rules with a fixed step qualify: one RRULE without COUNT, no EXRULE, SECONDLY to
// WEEKLY; the moved start itself lies before the window, so it adds no occurrence there. Null otherwise.
ICalComponent* movedToWindow(ICalComponent* component, time_t seriesStart, time_t seriesEnd, time_t windowStart)
{
    icalcomponent* native = nativeOf(component);
    if (!native || icalcomponent_count_properties(native, ICAL_RRULE_PROPERTY) != 1
        || icalcomponent_count_properties(native, ICAL_EXRULE_PROPERTY) != 0)
        return nullptr;
    const icalrecurrencetype rule
        = icalproperty_get_rrule(icalcomponent_get_first_property(native, ICAL_RRULE_PROPERTY));
    if (rule.count != 0 || rule.interval < 1)
        return nullptr;
    qint64 unit = 0;
    switch (rule.freq) {
    case ICAL_SECONDLY_RECURRENCE:
        unit = 1;
        break;
    case ICAL_MINUTELY_RECURRENCE:
        unit = 60;
        break;
    case ICAL_HOURLY_RECURRENCE:
        unit = 3600;
        break;
    case ICAL_DAILY_RECURRENCE:
        unit = 86400;
        break;
    case ICAL_WEEKLY_RECURRENCE:
        unit = qint64(7) * 86400;
        break;
    default:
        return nullptr;
    }
    const qint64 step = unit * rule.interval;
    const qint64 duration = std::max<qint64>(0, qint64(seriesEnd) - qint64(seriesStart));
    // One step more than needed, for a day that is an hour shorter in the series' own zone.
    const qint64 lead = qint64(windowStart) - duration - step - qint64(seriesStart);
    const qint64 steps = lead > 0 ? lead / step : 0;
    if (steps <= 0)
        return nullptr;
    const qint64 days = steps * step / 86400;
    const qint64 seconds = steps * step % 86400;
    if (days > std::numeric_limits<int>::max())
        return nullptr;
    ICalComponent* copy = i_cal_component_clone(component);
    icalcomponent* moved = nativeOf(copy);
    if (!moved) {
        g_clear_object(&copy);
        return nullptr;
    }
    moveTimeOf(moved, ICAL_DTSTART_PROPERTY, int(days), int(seconds));
    moveTimeOf(moved, ICAL_DTEND_PROPERTY, int(days), int(seconds));
    return copy;
}
} // namespace

ICalEventReader::ICalEventReader(time_t start, time_t end, QString calendarTitle, QStringList identities,
    ZoneLookup zones, GCancellable* cancellable)
    : m_start(start)
    , m_end(end)
    , m_calendarTitle(std::move(calendarTitle))
    , m_identities(std::move(identities))
    , m_zones(zones)
    , m_cancellable(cancellable)
{ }

ICalTimezone* ICalEventReader::localZone()
{
    static ICalTimezone* zone = [] {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        ICalTimezone* builtin = id.isEmpty() ? nullptr : i_cal_timezone_get_builtin_timezone(id.constData());
        return builtin ? builtin : i_cal_timezone_get_utc_timezone();
    }();
    return zone;
}

QString ICalEventReader::comparableAddress(QString address)
{
    address = address.trimmed();
    if (address.startsWith(u"mailto:"_s, Qt::CaseInsensitive))
        address = address.mid(7).trimmed();
    return address.toLower();
}

std::optional<time_t> ICalEventReader::timeOfProperty(
    ICalComponent* component, ICalPropertyKind kind, const ZoneLookup& zones, GCancellable* cancellable, bool* isDate)
{
    g_autoptr(ICalProperty) property = i_cal_component_get_first_property(component, kind);
    if (!property)
        return std::nullopt;
    g_autoptr(ICalValue) value = i_cal_property_get_value(property);
    g_autoptr(ICalTime) time = value ? i_cal_value_get_datetime(value) : nullptr;
    std::optional<time_t> result;
    if (time && !i_cal_time_is_null_time(time) && i_cal_time_is_valid_time(time)) {
        ICalTimezone* zone = nullptr;
        if (i_cal_time_is_utc(time)) {
            zone = i_cal_timezone_get_utc_timezone();
        } else if (g_autoptr(ICalParameter) tzid = i_cal_property_get_first_parameter(property, I_CAL_TZID_PARAMETER)) {
            zone = lookUpZone(zones, i_cal_parameter_get_tzid(tzid), cancellable);
        }
        if (isDate)
            *isDate = i_cal_time_is_date(time);
        result = i_cal_time_as_timet_with_zone(time, zone ? zone : localZone());
    }
    return result;
}

// DTEND, else DTSTART plus DURATION, else the end of the start's day for a date, else the start itself.
time_t ICalEventReader::endOf(ICalComponent* component, time_t start, bool startIsDate) const
{
    if (const auto end = timeOfProperty(component, I_CAL_DTEND_PROPERTY, m_zones, m_cancellable))
        return std::max(*end, start);
    if (g_autoptr(ICalProperty) property = i_cal_component_get_first_property(component, I_CAL_DURATION_PROPERTY)) {
        g_autoptr(ICalDuration) duration = i_cal_property_get_duration(property);
        const int seconds = duration ? i_cal_duration_as_int(duration) : 0;
        return start + std::max(0, seconds);
    }
    if (startIsDate)
        return QDateTime::fromSecsSinceEpoch(start).date().addDays(1).startOfDay().toSecsSinceEpoch();
    return start;
}

// Reads libical's own structures: a wrapper object per property and parameter would cost more than the rest
// of the read for events with thousands of attendees.
std::optional<QList<CalendarParticipant>> ICalEventReader::attendeesOf(ICalComponent* component)
{
    icalcomponent* native = nativeOf(component);
    if (!native)
        return std::nullopt;
    QList<CalendarParticipant> attendees;
    for (icalproperty* property = icalcomponent_get_first_property(native, ICAL_ATTENDEE_PROPERTY); property;
         property = icalcomponent_get_next_property(native, ICAL_ATTENDEE_PROPERTY)) {
        if (attendees.size() == maximumAttendees) {
            m_attendeesCut = true;
            break;
        }
        CalendarParticipant attendee;
        attendee.url = fromUtf8(icalproperty_get_attendee(property));
        if (icalparameter* cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
            if (const char* name = icalparameter_get_cn(cn))
                attendee.name = QString::fromUtf8(name);
        // A missing PARTSTAT means NEEDS-ACTION.
        attendee.participantStatus = ParticipantStatus::pending;
        if (icalparameter* partstat = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER))
            attendee.participantStatus = statusOf(partstat);
        if (!m_identities.isEmpty()) {
            const QString address = comparableAddress(attendee.url);
            attendee.isCurrentUser = !address.isEmpty() && m_identities.contains(address);
        }
        attendees.append(std::move(attendee));
    }
    if (attendees.isEmpty())
        return std::nullopt;
    return attendees;
}

// The zone a time value of `property` is read in: UTC, its TZID, or the local zone.
icaltimezone* ICalEventReader::zoneOfValue(icalproperty* property, const icaltimetype& time) const
{
    auto nativeZoneOf = [](ICalTimezone* zone) {
        return zone ? static_cast<icaltimezone*>(i_cal_object_get_native(reinterpret_cast<ICalObject*>(zone)))
                    : nullptr;
    };
    if (icaltime_is_utc(time))
        return icaltimezone_get_utc_timezone();
    if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
        if (icaltimezone* zone = nativeZoneOf(lookUpZone(m_zones, icalparameter_get_tzid(tzid), m_cancellable)))
            return zone;
    return nativeZoneOf(localZone());
}

// Expands a rule that repeats every second or minute one occurrence at a time, from just before the
// window: the general expansion prepares whole years of such a rule at once. Only for one RRULE without
// EXRULE and RDATE; false when the rule does not qualify.
bool ICalEventReader::expandStepwise(
    ICalComponent* component, time_t seriesStart, time_t seriesEnd, const OccurrenceCallback& occurrence)
{
    icalcomponent* native = nativeOf(component);
    if (!native || icalcomponent_count_properties(native, ICAL_RRULE_PROPERTY) != 1
        || icalcomponent_count_properties(native, ICAL_EXRULE_PROPERTY) != 0
        || icalcomponent_count_properties(native, ICAL_RDATE_PROPERTY) != 0)
        return false;
    const icalrecurrencetype rule
        = icalproperty_get_rrule(icalcomponent_get_first_property(native, ICAL_RRULE_PROPERTY));
    if (rule.freq != ICAL_SECONDLY_RECURRENCE && rule.freq != ICAL_MINUTELY_RECURRENCE)
        return false;
    icalproperty* dtstart = icalcomponent_get_first_property(native, ICAL_DTSTART_PROPERTY);
    icalvalue* value = dtstart ? icalproperty_get_value(dtstart) : nullptr;
    if (!value || icalvalue_isa(value) != ICAL_DATETIME_VALUE)
        return false;
    g_autoptr(ICalComponent) moved = movedToWindow(component, seriesStart, seriesEnd, m_start);
    icalcomponent* from = moved ? nativeOf(moved) : native;
    const icaltimetype first
        = icalvalue_get_datetime(icalproperty_get_value(icalcomponent_get_first_property(from, ICAL_DTSTART_PROPERTY)));
    icaltimezone* zone = zoneOfValue(dtstart, first);

    std::set<time_t> excluded;
    for (icalproperty* exdate = icalcomponent_get_first_property(native, ICAL_EXDATE_PROPERTY); exdate;
         exdate = icalcomponent_get_next_property(native, ICAL_EXDATE_PROPERTY)) {
        const icaltimetype time = icalproperty_get_exdate(exdate);
        if (!icaltime_is_null_time(time))
            excluded.insert(icaltime_as_timet_with_zone(time, zoneOfValue(exdate, time)));
    }
    const time_t duration = std::max<time_t>(0, seriesEnd - seriesStart);
    icalrecur_iterator* iterator = icalrecur_iterator_new(rule, first);
    if (!iterator) {
        m_notices.append(u"Cannot expand a recurring event of the calendar \u201c"_s + m_calendarTitle
            + u"\u201d: its rule is not valid"_s);
        return true;
    }
    for (icaltimetype next = icalrecur_iterator_next(iterator); !icaltime_is_null_time(next) && !expired();
         next = icalrecur_iterator_next(iterator)) {
        const time_t s = icaltime_as_timet_with_zone(next, zone);
        if (s >= m_end)
            break;
        if (s + duration < m_start || excluded.contains(s))
            continue;
        if (!occurrence(s, s + duration, false))
            break;
    }
    icalrecur_iterator_free(iterator);
    return true;
}

// Calls `occurrence` for each occurrence of a series in the window until it returns false.
void ICalEventReader::expandSeries(
    ICalComponent* component, time_t seriesStart, time_t seriesEnd, const OccurrenceCallback& occurrence)
{
    if (expandStepwise(component, seriesStart, seriesEnd, occurrence))
        return;
    g_autoptr(ICalComponent) moved = movedToWindow(component, seriesStart, seriesEnd, m_start);
    g_autoptr(ICalTime) from = i_cal_time_new_from_timet_with_zone(m_start, FALSE, i_cal_timezone_get_utc_timezone());
    g_autoptr(ICalTime) to = i_cal_time_new_from_timet_with_zone(m_end, FALSE, i_cal_timezone_get_utc_timezone());
    auto instance = [](ICalComponent* /*component*/, ICalTime* instanceStart, ICalTime* instanceEnd, gpointer data,
                        GCancellable* /*cancellable*/, GError** /*error*/) -> gboolean {
        auto timeOf = [](ICalTime* time) {
            ICalTimezone* zone
                = i_cal_time_is_utc(time) ? i_cal_timezone_get_utc_timezone() : i_cal_time_get_timezone(time);
            return i_cal_time_as_timet_with_zone(time, zone ? zone : localZone());
        };
        const auto& callback = *static_cast<const OccurrenceCallback*>(data);
        return callback(timeOf(instanceStart), timeOf(instanceEnd), i_cal_time_is_date(instanceStart));
    };
    g_autoptr(GError) error = nullptr;
    e_cal_recur_generate_instances_sync(moved ? moved : component, from, to, instance,
        const_cast<OccurrenceCallback*>(&occurrence), m_zones.function, m_zones.data, localZone(), m_cancellable,
        &error);
    if (error && !expired())
        m_notices.append(u"Cannot expand a recurring event of the calendar \u201c"_s + m_calendarTitle + u"\u201d: "_s
            + fromUtf8(error->message));
}

CalendarEvent ICalEventReader::eventOf(ICalComponent* component, time_t s, time_t e, bool allDay,
    const std::optional<QList<CalendarParticipant>>& attendees) const
{
    CalendarEvent event;
    if (const char* uid = i_cal_component_get_uid(component); uid && *uid)
        event.eventIdentifier = QString::fromUtf8(uid);
    if (g_autoptr(ICalProperty) summary = i_cal_component_get_first_property(component, I_CAL_SUMMARY_PROPERTY)) {
        event.title = fromUtf8(i_cal_property_get_summary(summary));
    }
    event.isAllDay = allDay;
    event.startDate = pointOf(s);
    event.endDate = pointOf(std::max(s, e));
    event.calendarTitle = m_calendarTitle;
    event.attendees = attendees;
    return event;
}

void ICalEventReader::read(std::initializer_list<GSList*> componentLists, const DetachedStarts& detachedStarts)
{
    // The starts of the occurrences that have a component of their own, per series, asked once each.
    std::map<QByteArray, std::set<time_t>> detached;
    DetachedStarts detachedOnce = [&](const QByteArray& uid) {
        auto it = detached.find(uid);
        if (it == detached.end())
            it = detached.emplace(uid, detachedStarts ? detachedStarts(uid) : std::set<time_t>()).first;
        return it->second;
    };
    for (GSList* list : componentLists) {
        for (GSList* item = list; item && !expired(); item = item->next)
            readComponent(static_cast<ECalComponent*>(item->data), detachedOnce);
    }
    if (m_attendeesCut)
        m_notices.append(u"An event of the calendar \u201c"_s + m_calendarTitle
            + u"\u201d has more than %1 attendees; the rest were not read"_s.arg(maximumAttendees));
}

void ICalEventReader::readComponent(ECalComponent* comp, const DetachedStarts& detachedStarts)
{
    ICalComponent* component = comp ? e_cal_component_get_icalcomponent(comp) : nullptr;
    if (!component || e_cal_component_get_vtype(comp) != E_CAL_COMPONENT_EVENT)
        return;
    bool startIsDate = false;
    const auto startTime = timeOfProperty(component, I_CAL_DTSTART_PROPERTY, m_zones, m_cancellable, &startIsDate);
    if (!startTime) {
        m_notices.append(
            u"Skipped an event without a usable start in the calendar \u201c"_s + m_calendarTitle + u"\u201d"_s);
        return;
    }
    const auto recurrenceId = timeOfProperty(component, I_CAL_RECURRENCEID_PROPERTY, m_zones, m_cancellable);
    if (!recurrenceId && e_cal_component_has_recurrences(comp)) {
        const std::set<time_t> detached = detachedStarts(QByteArray(i_cal_component_get_uid(component)));
        // One list for every occurrence of the series.
        const std::optional<QList<CalendarParticipant>> attendees = attendeesOf(component);
        const time_t seriesEnd = endOf(component, *startTime, startIsDate);
        int occurrences = 0;
        expandSeries(component, *startTime, seriesEnd, [&](time_t s, time_t e, bool allDay) {
            if (expired())
                return false;
            if (detached.contains(s) || !overlaps(s, e))
                return true;
            if (++occurrences > maximumOccurrences) {
                m_notices.append(u"A recurring event of the calendar \u201c"_s + m_calendarTitle
                    + u"\u201d has more than %1 occurrences in the window; the rest were skipped"_s.arg(
                        maximumOccurrences));
                return false;
            }
            CalendarEvent event = eventOf(component, s, e, allDay, attendees);
            event.occurrenceDate = pointOf(s);
            m_events.append(std::move(event));
            return true;
        });
        return;
    }
    const time_t s = *startTime;
    const time_t e = endOf(component, s, startIsDate);
    if (!overlaps(s, e))
        return;
    CalendarEvent event = eventOf(component, s, e, startIsDate, attendeesOf(component));
    if (recurrenceId)
        event.occurrenceDate = pointOf(*recurrenceId);
    m_events.append(std::move(event));
}
