#include "platform/linux/EdsCalendarStore.h"

#include "logging/VeyraLog.h"
#include "platform/linux/EdsDeadline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <map>
#include <set>
#include <vector>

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
#pragma GCC diagnostic pop

namespace {
// The D-Bus names of the EDS services that this build of libecal talks to.
constexpr const char* sourcesServiceName = "org.gnome.evolution.dataserver.Sources5";
constexpr const char* calendarServiceName = "org.gnome.evolution.dataserver.Calendar8";

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

QString messageOf(const GError* error)
{
    return error ? fromUtf8(error->message) : u"unknown error"_s;
}

template <typename F> GCallback callbackOf(F* function)
{
    return reinterpret_cast<GCallback>(function);
}

TimePoint pointOf(time_t seconds)
{
    return TimePoint::fromUnixSeconds(double(seconds));
}

// The address part of a calendar user address, for comparing with an identity.
QString comparableAddress(QString address)
{
    address = address.trimmed();
    if (address.startsWith(u"mailto:"_s, Qt::CaseInsensitive))
        address = address.mid(7).trimmed();
    return address.toLower();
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

CalendarSourceType typeOfBackend(const QString& backend)
{
    if (backend == u"caldav"_s || backend == u"google"_s || backend == u"webdav"_s)
        return CalendarSourceType::calDAV;
    if (backend == u"ews"_s || backend == u"microsoft365"_s)
        return CalendarSourceType::exchange;
    if (backend == u"contacts"_s)
        return CalendarSourceType::birthdays;
    if (backend == u"http"_s || backend == u"webcal"_s || backend == u"weather"_s)
        return CalendarSourceType::subscribed;
    return CalendarSourceType::local;
}

QString backendOf(ESource* source, const char* extensionName)
{
    if (!e_source_has_extension(source, extensionName))
        return {};
    auto* backend = static_cast<ESourceBackend*>(e_source_get_extension(source, extensionName));
    return fromUtf8(e_source_backend_get_backend_name(backend));
}

QString displayNameOf(ESource* source)
{
    return fromUtf8(e_source_get_display_name(source));
}
QString uidOf(ESource* source)
{
    return fromUtf8(e_source_get_uid(source));
}

// The local time zone as libical knows it; floating times and all-day dates are read in it.
ICalTimezone* localZone()
{
    static ICalTimezone* zone = [] {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        ICalTimezone* builtin = id.isEmpty() ? nullptr : i_cal_timezone_get_builtin_timezone(id.constData());
        return builtin ? builtin : i_cal_timezone_get_utc_timezone();
    }();
    return zone;
}

// One value of a date-time property of a component (DTSTART, RECURRENCE-ID) as a point in time.
std::optional<time_t> timeOfProperty(ICalComponent* component, ICalPropertyKind kind, ECalClient* client,
    GCancellable* cancellable, bool* isDate = nullptr)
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
            zone = e_cal_client_tzlookup_cb(i_cal_parameter_get_tzid(tzid), client, cancellable, nullptr);
        }
        if (isDate)
            *isDate = i_cal_time_is_date(time);
        result = i_cal_time_as_timet_with_zone(time, zone ? zone : localZone());
    }
    return result;
}

// DTEND, else DTSTART plus DURATION, else the end of the start's day for a date, else the start itself.
time_t endOf(ICalComponent* component, time_t start, bool startIsDate, ECalClient* client, GCancellable* cancellable)
{
    if (const auto end = timeOfProperty(component, I_CAL_DTEND_PROPERTY, client, cancellable))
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
std::optional<QList<CalendarParticipant>> attendeesOf(ICalComponent* component, const QStringList& identities)
{
    auto* native = static_cast<icalcomponent*>(i_cal_object_get_native(reinterpret_cast<ICalObject*>(component)));
    if (!native)
        return std::nullopt;
    QList<CalendarParticipant> attendees;
    for (icalproperty* property = icalcomponent_get_first_property(native, ICAL_ATTENDEE_PROPERTY); property;
         property = icalcomponent_get_next_property(native, ICAL_ATTENDEE_PROPERTY)) {
        CalendarParticipant attendee;
        attendee.url = fromUtf8(icalproperty_get_attendee(property));
        if (icalparameter* cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
            if (const char* name = icalparameter_get_cn(cn))
                attendee.name = QString::fromUtf8(name);
        // A missing PARTSTAT means NEEDS-ACTION.
        attendee.participantStatus = ParticipantStatus::pending;
        if (icalparameter* partstat = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER))
            attendee.participantStatus = statusOf(partstat);
        if (!identities.isEmpty()) {
            const QString address = comparableAddress(attendee.url);
            attendee.isCurrentUser = !address.isEmpty() && identities.contains(address);
        }
        attendees.append(std::move(attendee));
    }
    if (attendees.isEmpty())
        return std::nullopt;
    return attendees;
}

struct Calendar {
    ECalClient* client = nullptr;
    ECalClientView* view = nullptr;
    QString title;
    QStringList identities; // comparable addresses of the calendar's own account
    bool dead = false;
    gulong diedHandler = 0;
};

// More occurrences of one series in one read are taken for a broken or hostile rule (FREQ=SECONDLY).
constexpr int maximumOccurrences = 1000;

using OccurrenceCallback = std::function<bool(time_t start, time_t end, bool allDay)>;

// Calls `occurrence` for each occurrence of a series between `start` and `end` until it returns false.
void expandSeries(ICalComponent* component, time_t start, time_t end, const Calendar& calendar,
    const EdsDeadline& deadline, const OccurrenceCallback& occurrence)
{
    g_autoptr(ICalTime) from = i_cal_time_new_from_timet_with_zone(start, FALSE, i_cal_timezone_get_utc_timezone());
    g_autoptr(ICalTime) to = i_cal_time_new_from_timet_with_zone(end, FALSE, i_cal_timezone_get_utc_timezone());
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
    e_cal_recur_generate_instances_sync(component, from, to, instance, const_cast<OccurrenceCallback*>(&occurrence),
        e_cal_client_tzlookup_cb, calendar.client, localZone(), deadline.cancellable(), &error);
    if (error)
        VeyraLog::calendar().error(u"Cannot expand a recurring event of the calendar \u201c"_s + calendar.title
            + u"\u201d: "_s + messageOf(error));
}

// What a source looked like when it last counted as a change.
struct SourceShape {
    QString title;
    QString parent;
    bool enabled = false;
    friend bool operator==(const SourceShape&, const SourceShape&) = default;
};

bool isCalendarOrAccount(ESource* source)
{
    return e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)
        || e_source_has_extension(source, E_SOURCE_EXTENSION_COLLECTION);
}
} // namespace

struct EdsCalendarStore::Private {
    EdsCalendarStore* q = nullptr;
    CalendarAccess access;
    CalendarAccessPrompter prompter;
    std::chrono::milliseconds budget;
    // The user's answer for this session when the record could not be written.
    std::optional<CalendarAccess::Answer> unsavedAnswer;
    bool prompting = false;
    QList<std::function<void(bool, const QString&)>> waiting;

    // Why calendars cannot be read, checked again at most every 5 s.
    enum class Unavailability { none, noSessionBus, unreachable, notInstalled };
    Unavailability unavailability = Unavailability::notInstalled;
    Unavailability loggedUnavailability = Unavailability::none;
    QString busError;
    QElapsedTimer sinceAvailabilityCheck;
    GDBusConnection* bus = nullptr;
    gulong busClosedHandler = 0;

    ESourceRegistry* registry = nullptr;
    std::vector<gulong> registryHandlers;
    std::map<QString, Calendar> calendars;
    std::map<QString, SourceShape> shapes;
    bool changePending = false;

    Private(EdsCalendarStore* store, Options options)
        : q(store)
        , access(options.accessFilePath.isEmpty() ? CalendarAccess::defaultFilePath() : options.accessFilePath)
        , prompter(std::move(options.prompter))
        , budget(std::max(1, options.readBudgetMs))
    { }

    ~Private()
    {
        while (!calendars.empty())
            dropCalendar(calendars.begin());
        if (registry) {
            for (gulong handler : registryHandlers)
                g_signal_handler_disconnect(registry, handler);
            g_clear_object(&registry);
        }
        unwatchSessionBus();
    }

    bool isEdsAvailable();
    Unavailability checkAvailability();
    bool watchSessionBus(GError** error);
    void unwatchSessionBus();
    static bool isInstalled();
    QString unavailabilityText(Unavailability reason) const;
    CalendarAccess::Answer answer() const { return unsavedAnswer ? *unsavedAnswer : access.answer(); }
    bool mayRead();
    ESourceRegistry* ensureRegistry();
    Calendar* ensureCalendar(ESource* source, const EdsDeadline& deadline);
    void dropCalendar(std::map<QString, Calendar>::iterator it);
    void readEvents(
        Calendar& calendar, time_t start, time_t end, const EdsDeadline& deadline, QList<CalendarEvent>& events);
    void scheduleChanged();
    void noteSource(ESource* source, bool removed);
    void answerWaiting(bool granted, const QString& error);

    static void onSourceEvent(ESourceRegistry* /*registry*/, ESource* source, gpointer self);
    static void onSourceRemoved(ESourceRegistry* /*registry*/, ESource* source, gpointer self);
    static void onViewChanged(ECalClientView* /*view*/, gpointer /*objects*/, gpointer self);
    static void onBackendDied(EClient* client, gpointer self);
    static void onBusClosed(GDBusConnection* connection, gboolean remotePeerVanished, GError* error, gpointer self);
};

bool EdsCalendarStore::Private::isEdsAvailable()
{
    if (unavailability == Unavailability::none)
        return true;
    if (sinceAvailabilityCheck.isValid() && !sinceAvailabilityCheck.hasExpired(5000))
        return false;
    sinceAvailabilityCheck.start();

    const Unavailability found = checkAvailability();
    if (found != Unavailability::none && found != loggedUnavailability)
        VeyraLog::calendar().error(unavailabilityText(found) + u"; calendar access is restricted"_s);
    loggedUnavailability = found;
    unavailability = found;
    return found == Unavailability::none;
}

EdsCalendarStore::Private::Unavailability EdsCalendarStore::Private::checkAvailability()
{
    g_autoptr(GError) error = nullptr;
    if (!watchSessionBus(&error)) {
        busError = messageOf(error);
        return Unavailability::noSessionBus;
    }
    busError.clear();
    GDBusConnection* connection = bus;
    auto call = [connection](const char* method, GVariant* parameters, const char* replyType, GError** failure) {
        return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", method, parameters, reinterpret_cast<const GVariantType*>(replyType),
            G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, failure);
    };
    std::set<QString> names;
    g_autoptr(GVariant) activatable = call("ListActivatableNames", nullptr, "(as)", &error);
    if (!activatable) {
        busError = messageOf(error);
        return Unavailability::unreachable;
    }
    {
        g_autoptr(GVariantIter) iter = nullptr;
        const char* name = nullptr;
        g_variant_get(activatable, "(as)", &iter);
        while (g_variant_iter_next(iter, "&s", &name))
            names.insert(QString::fromUtf8(name));
    }
    bool reachable = true;
    for (const char* service : { sourcesServiceName, calendarServiceName }) {
        if (names.contains(QString::fromUtf8(service)))
            continue;
        gboolean hasOwner = FALSE;
        if (g_autoptr(GVariant) reply = call("NameHasOwner", g_variant_new("(s)", service), "(b)", nullptr))
            g_variant_get(reply, "(b)", &hasOwner);
        reachable = reachable && hasOwner;
    }
    if (reachable)
        return Unavailability::none;
    return isInstalled() ? Unavailability::unreachable : Unavailability::notInstalled;
}

bool EdsCalendarStore::Private::watchSessionBus(GError** error)
{
    if (bus && !g_dbus_connection_is_closed(bus))
        return true;
    unwatchSessionBus();
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error);
    if (!bus)
        return false;
    // GLib's shared connection ends the whole process when the bus goes away; the rest of Veyra still works.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    busClosedHandler = g_signal_connect_data(bus, "closed", callbackOf(&onBusClosed), this, nullptr, GConnectFlags {});
    return true;
}

void EdsCalendarStore::Private::unwatchSessionBus()
{
    if (bus && busClosedHandler)
        g_signal_handler_disconnect(bus, busClosedHandler);
    busClosedHandler = 0;
    g_clear_object(&bus);
}

bool EdsCalendarStore::Private::isInstalled()
{
    // The session bus finds its services in the dbus-1/services folder of each data folder.
    QString folders = qEnvironmentVariable("XDG_DATA_DIRS");
    if (folders.isEmpty())
        folders = u"/usr/local/share:/usr/share"_s;
    const QString file = u"/dbus-1/services/"_s + QString::fromUtf8(sourcesServiceName) + u".service"_s;
    for (const QString& folder : folders.split(u':', Qt::SkipEmptyParts))
        if (QFileInfo::exists(folder + file))
            return true;
    return false;
}

QString EdsCalendarStore::Private::unavailabilityText(Unavailability reason) const
{
    switch (reason) {
    case Unavailability::noSessionBus:
        return u"There is no session bus, so Evolution Data Server cannot be reached ("_s + busError + u')';
    case Unavailability::unreachable:
        return busError.isEmpty() ? u"Evolution Data Server is installed but cannot be reached on the session bus"_s
                                  : u"Evolution Data Server cannot be reached on the session bus ("_s + busError + u')';
    case Unavailability::notInstalled:
        return u"Evolution Data Server is not installed"_s;
    case Unavailability::none:
        break;
    }
    return {};
}

void EdsCalendarStore::Private::onBusClosed(
    GDBusConnection* /*connection*/, gboolean /*remotePeerVanished*/, GError* error, gpointer self)
{
    auto* d = static_cast<Private*>(self);
    VeyraLog::calendar().error(u"The session bus connection was lost ("_s + messageOf(error)
        + u"); calendars are read again once it is back"_s);
    d->unavailability = Unavailability::noSessionBus;
    d->busError = messageOf(error);
    d->loggedUnavailability = Unavailability::noSessionBus;
    d->sinceAvailabilityCheck.invalidate();
}

bool EdsCalendarStore::Private::mayRead()
{
    return isEdsAvailable() && answer() == CalendarAccess::Answer::fullAccess;
}

ESourceRegistry* EdsCalendarStore::Private::ensureRegistry()
{
    if (registry)
        return registry;
    // Starting the registry service on first use may take a while; that time is not taken from the read.
    const EdsDeadline deadline(budget);
    GError* error = nullptr;
    registry = e_source_registry_new_sync(deadline.cancellable(), &error);
    if (!registry) {
        VeyraLog::calendar().error(
            u"Cannot reach the calendar sources of Evolution Data Server: "_s + messageOf(error));
        g_clear_error(&error);
        return nullptr;
    }
    for (const char* signal : { "source-added", "source-changed", "source-enabled", "source-disabled" })
        registryHandlers.push_back(
            g_signal_connect_data(registry, signal, callbackOf(&onSourceEvent), this, nullptr, GConnectFlags {}));
    registryHandlers.push_back(g_signal_connect_data(
        registry, "source-removed", callbackOf(&onSourceRemoved), this, nullptr, GConnectFlags {}));
    g_autolist(ESource) sources = e_source_registry_list_sources(registry, nullptr);
    for (GList* item = sources; item; item = item->next)
        noteSource(static_cast<ESource*>(item->data), false);
    changePending = false;
    return registry;
}

Calendar* EdsCalendarStore::Private::ensureCalendar(ESource* source, const EdsDeadline& deadline)
{
    const QString uid = uidOf(source);
    if (auto it = calendars.find(uid); it != calendars.end()) {
        if (!it->second.dead) {
            it->second.title = displayNameOf(source);
            return &it->second;
        }
        dropCalendar(it);
    }
    Calendar calendar;
    calendar.title = displayNameOf(source);
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_sync(
        source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), deadline.cancellable(), &error);
    if (!client) {
        VeyraLog::calendar().error(
            u"Cannot open the calendar \u201c"_s + calendar.title + u"\u201d: "_s + messageOf(error));
        g_clear_error(&error);
        return nullptr;
    }
    calendar.client = reinterpret_cast<ECalClient*>(client);
    e_cal_client_set_default_timezone(calendar.client, localZone());

    // The calendar's own identity: its account address as the source, its online account and its backend know it.
    auto addIdentity = [&calendar](const char* text) {
        const QString address = comparableAddress(fromUtf8(text));
        if (address.contains(u'@') && !calendar.identities.contains(address))
            calendar.identities.append(address);
    };
    if (e_source_has_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND))
        addIdentity(e_source_webdav_get_email_address(
            static_cast<ESourceWebdav*>(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND))));
    if (const char* parentUid = e_source_get_parent(source); registry && parentUid && *parentUid) {
        g_autoptr(ESource) parent = e_source_registry_ref_source(registry, parentUid);
        if (parent && e_source_has_extension(parent, E_SOURCE_EXTENSION_COLLECTION))
            addIdentity(e_source_collection_get_identity(
                static_cast<ESourceCollection*>(e_source_get_extension(parent, E_SOURCE_EXTENSION_COLLECTION))));
    }
    g_autofree gchar* backendAddress = nullptr;
    if (e_client_get_backend_property_sync(
            client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &backendAddress, deadline.cancellable(), nullptr))
        addIdentity(backendAddress);

    // A view over everything, without the initial listing, reports every later change of this calendar.
    if (e_cal_client_get_view_sync(calendar.client, "#t", &calendar.view, deadline.cancellable(), &error)) {
        e_cal_client_view_set_flags(calendar.view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        GSList fields { const_cast<char*>("UID"), nullptr };
        e_cal_client_view_set_fields_of_interest(calendar.view, &fields, nullptr);
        for (const char* signal : { "objects-added", "objects-modified", "objects-removed" })
            g_signal_connect_data(calendar.view, signal, callbackOf(&onViewChanged), this, nullptr, GConnectFlags {});
        e_cal_client_view_start(calendar.view, &error);
    }
    if (error) {
        VeyraLog::calendar().error(
            u"No change notifications for the calendar \u201c"_s + calendar.title + u"\u201d: "_s + messageOf(error));
        g_clear_error(&error);
    }
    calendar.diedHandler
        = g_signal_connect_data(client, "backend-died", callbackOf(&onBackendDied), this, nullptr, GConnectFlags {});
    auto [it, inserted] = calendars.emplace(uid, std::move(calendar));
    return &it->second;
}

void EdsCalendarStore::Private::dropCalendar(std::map<QString, Calendar>::iterator it)
{
    Calendar& calendar = it->second;
    if (calendar.view) {
        g_signal_handlers_disconnect_matched(calendar.view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        if (!calendar.dead)
            e_cal_client_view_stop(calendar.view, nullptr);
        g_clear_object(&calendar.view);
    }
    if (calendar.client) {
        if (calendar.diedHandler)
            g_signal_handler_disconnect(calendar.client, calendar.diedHandler);
        g_clear_object(&calendar.client);
    }
    calendars.erase(it);
}

void EdsCalendarStore::Private::readEvents(
    Calendar& calendar, time_t start, time_t end, const EdsDeadline& deadline, QList<CalendarEvent>& events)
{
    g_autofree gchar* startText = isodate_from_time_t(start);
    g_autofree gchar* endText = isodate_from_time_t(end);
    const QByteArray query = "(occur-in-time-range? (make-time \"" + QByteArray(startText) + "\") (make-time \""
        + QByteArray(endText) + "\"))";

    GSList* components = nullptr;
    GError* error = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(
            calendar.client, query.constData(), &components, deadline.cancellable(), &error)) {
        VeyraLog::calendar().error(
            u"Cannot read the events of the calendar \u201c"_s + calendar.title + u"\u201d: "_s + messageOf(error));
        g_clear_error(&error);
        calendar.dead = true; // opened again on the next read
        return;
    }

    auto overlaps = [start, end](time_t s, time_t e) { return s < end && (e > start || (e <= s && s >= start)); };
    auto eventOf = [&calendar](ICalComponent* component, time_t s, time_t e, bool allDay) {
        CalendarEvent event;
        if (const char* uid = i_cal_component_get_uid(component); uid && *uid)
            event.eventIdentifier = QString::fromUtf8(uid);
        if (g_autoptr(ICalProperty) summary = i_cal_component_get_first_property(component, I_CAL_SUMMARY_PROPERTY)) {
            event.title = fromUtf8(i_cal_property_get_summary(summary));
        }
        event.isAllDay = allDay;
        event.startDate = pointOf(s);
        event.endDate = pointOf(std::max(s, e));
        event.calendarTitle = calendar.title;
        event.attendees = attendeesOf(component, calendar.identities);
        return event;
    };

    // The starts of the occurrences that have a component of their own, per series.
    std::map<QByteArray, std::set<time_t>> detachedStarts;
    auto detachedOf = [&](const QByteArray& uid) -> const std::set<time_t>& {
        auto it = detachedStarts.find(uid);
        if (it != detachedStarts.end())
            return it->second;
        std::set<time_t>& starts = detachedStarts[uid];
        GSList* series = nullptr;
        if (e_cal_client_get_objects_for_uid_sync(
                calendar.client, uid.constData(), &series, deadline.cancellable(), nullptr)) {
            for (GSList* item = series; item; item = item->next) {
                ICalComponent* part = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data));
                if (auto rid
                    = timeOfProperty(part, I_CAL_RECURRENCEID_PROPERTY, calendar.client, deadline.cancellable()))
                    starts.insert(*rid);
            }
            g_slist_free_full(series, g_object_unref);
        }
        return starts;
    };

    for (GSList* item = components; item && !deadline.expired(); item = item->next) {
        auto* comp = static_cast<ECalComponent*>(item->data);
        ICalComponent* component = e_cal_component_get_icalcomponent(comp);
        if (!component || e_cal_component_get_vtype(comp) != E_CAL_COMPONENT_EVENT)
            continue;
        bool startIsDate = false;
        const auto startTime
            = timeOfProperty(component, I_CAL_DTSTART_PROPERTY, calendar.client, deadline.cancellable(), &startIsDate);
        if (!startTime) {
            VeyraLog::calendar().info(
                u"Skipped an event without a usable start in the calendar \u201c"_s + calendar.title + u"\u201d"_s);
            continue;
        }
        const auto recurrenceId
            = timeOfProperty(component, I_CAL_RECURRENCEID_PROPERTY, calendar.client, deadline.cancellable());
        if (!recurrenceId && e_cal_component_has_recurrences(comp)) {
            const std::set<time_t>& detached = detachedOf(QByteArray(i_cal_component_get_uid(component)));
            int occurrences = 0;
            expandSeries(component, start, end, calendar, deadline, [&](time_t s, time_t e, bool allDay) {
                if (detached.contains(s) || !overlaps(s, e))
                    return true;
                if (++occurrences > maximumOccurrences) {
                    VeyraLog::calendar().error(u"A recurring event of the calendar \u201c"_s + calendar.title
                        + u"\u201d has more than %1 occurrences in the window; the rest were skipped"_s.arg(
                            maximumOccurrences));
                    return false;
                }
                CalendarEvent event = eventOf(component, s, e, allDay);
                event.occurrenceDate = pointOf(s);
                events.append(std::move(event));
                return true;
            });
            continue;
        }
        const time_t s = *startTime;
        const time_t e = endOf(component, s, startIsDate, calendar.client, deadline.cancellable());
        if (!overlaps(s, e))
            continue;
        CalendarEvent event = eventOf(component, s, e, startIsDate);
        if (recurrenceId)
            event.occurrenceDate = pointOf(*recurrenceId);
        events.append(std::move(event));
    }
    g_slist_free_full(components, g_object_unref);
    if (deadline.expired()) {
        VeyraLog::calendar().error(u"Reading the events of the calendar \u201c"_s + calendar.title
            + u"\u201d took too long; it was cut short"_s);
        calendar.dead = true;
    }
}

void EdsCalendarStore::Private::scheduleChanged()
{
    if (changePending)
        return;
    changePending = true;
    QTimer::singleShot(0, q, [this] {
        changePending = false;
        Q_EMIT q->storeChanged();
    });
}

void EdsCalendarStore::Private::noteSource(ESource* source, bool removed)
{
    if (!isCalendarOrAccount(source))
        return;
    const QString uid = uidOf(source);
    if (removed) {
        shapes.erase(uid);
        if (auto it = calendars.find(uid); it != calendars.end())
            dropCalendar(it);
        scheduleChanged();
        return;
    }
    SourceShape shape { displayNameOf(source), fromUtf8(e_source_get_parent(source)),
        bool(e_source_get_enabled(source)) };
    auto [it, inserted] = shapes.try_emplace(uid, shape);
    if (!inserted && it->second == shape)
        return;
    it->second = shape;
    if (!shape.enabled)
        if (auto calendar = calendars.find(uid); calendar != calendars.end())
            dropCalendar(calendar);
    scheduleChanged();
}

void EdsCalendarStore::Private::onSourceEvent(ESourceRegistry* /*registry*/, ESource* source, gpointer self)
{
    static_cast<Private*>(self)->noteSource(source, false);
}

void EdsCalendarStore::Private::onSourceRemoved(ESourceRegistry* /*registry*/, ESource* source, gpointer self)
{
    static_cast<Private*>(self)->noteSource(source, true);
}

void EdsCalendarStore::Private::onViewChanged(ECalClientView* /*view*/, gpointer /*objects*/, gpointer self)
{
    static_cast<Private*>(self)->scheduleChanged();
}

void EdsCalendarStore::Private::onBackendDied(EClient* client, gpointer self)
{
    auto* d = static_cast<Private*>(self);
    for (auto& [uid, calendar] : d->calendars) {
        if (reinterpret_cast<EClient*>(calendar.client) == client) {
            VeyraLog::calendar().error(u"The calendar service of \u201c"_s + calendar.title + u"\u201d stopped"_s);
            calendar.dead = true;
        }
    }
}

void EdsCalendarStore::Private::answerWaiting(bool granted, const QString& error)
{
    prompting = false;
    const auto completions = std::exchange(waiting, {});
    for (const auto& completion : completions)
        if (completion)
            completion(granted, error);
}

EdsCalendarStore::Options EdsCalendarStore::defaultOptions(CalendarAccessPrompter prompter)
{
    Options options;
    options.accessFilePath = CalendarAccess::defaultFilePath();
    options.prompter = std::move(prompter);
    return options;
}

EdsCalendarStore::EdsCalendarStore(Options options, QObject* parent)
    : CalendarStore(parent)
    , d(std::make_unique<Private>(this, std::move(options)))
{ }

EdsCalendarStore::~EdsCalendarStore() = default;

CalendarAuthorizationStatus EdsCalendarStore::authorizationStatus() const
{
    if (!d->isEdsAvailable())
        return CalendarAuthorizationStatus::restricted;
    switch (d->answer()) {
    case CalendarAccess::Answer::fullAccess:
        return CalendarAuthorizationStatus::fullAccess;
    case CalendarAccess::Answer::denied:
        return CalendarAuthorizationStatus::denied;
    case CalendarAccess::Answer::notDetermined:
        break;
    }
    return CalendarAuthorizationStatus::notDetermined;
}

void EdsCalendarStore::requestFullAccessToEvents(std::function<void(bool granted, const QString& error)> completion)
{
    auto later = [this, completion](bool granted, const QString& error) {
        QTimer::singleShot(0, this, [completion, granted, error] {
            if (completion)
                completion(granted, error);
        });
    };
    if (!d->isEdsAvailable()) {
        later(false, d->unavailabilityText(d->unavailability));
        return;
    }
    switch (d->answer()) {
    case CalendarAccess::Answer::fullAccess:
        later(true, QString());
        return;
    case CalendarAccess::Answer::denied:
        later(false, QString());
        return;
    case CalendarAccess::Answer::notDetermined:
        break;
    }
    if (!d->prompter) {
        later(false, u"There is no way to ask for calendar access"_s);
        return;
    }
    d->waiting.append(std::move(completion));
    if (d->prompting)
        return;
    d->prompting = true;
    // The prompter may answer at once, later, more than once or from another thread: only the first answer
    // counts, and it is handled in a later turn of the main thread.
    auto answered = std::make_shared<std::atomic_bool>(false);
    QPointer<EdsCalendarStore> store(this);
    d->prompter([store, answered](bool granted, const QString& error) {
        if (answered->exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [store, granted, error] {
                if (!store)
                    return;
                Private& state = *store->d;
                if (error.isEmpty()) {
                    const auto answer = granted ? CalendarAccess::Answer::fullAccess : CalendarAccess::Answer::denied;
                    if (state.access.setAnswer(answer))
                        state.unsavedAnswer.reset();
                    else
                        state.unsavedAnswer = answer;
                } else {
                    VeyraLog::calendar().error(u"Could not ask for calendar access: "_s + error);
                }
                state.answerWaiting(error.isEmpty() && granted, error);
            },
            Qt::QueuedConnection);
    });
}

QList<CalendarInfo> EdsCalendarStore::calendars()
{
    if (!d->mayRead())
        return {};
    ESourceRegistry* registry = d->ensureRegistry();
    if (!registry)
        return {};
    QList<CalendarInfo> result;
    g_autolist(ESource) sources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = sources; item; item = item->next) {
        auto* source = static_cast<ESource*>(item->data);
        result.append(CalendarInfo { uidOf(source), displayNameOf(source) });
    }
    std::stable_sort(result.begin(), result.end(), [](const CalendarInfo& a, const CalendarInfo& b) {
        const int order = a.title.compare(b.title, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.identifier < b.identifier;
    });
    return result;
}

QList<CalendarEvent> EdsCalendarStore::events(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars)
{
    if (!d->mayRead() || calendars.isEmpty() || !(start < end))
        return {};
    ESourceRegistry* registry = d->ensureRegistry();
    if (!registry)
        return {};
    const EdsDeadline deadline(d->budget);
    const auto from = time_t(std::floor(start.unixSeconds()));
    const auto to = time_t(std::ceil(end.unixSeconds()));
    QList<CalendarEvent> result;
    for (const CalendarInfo& info : calendars) {
        if (deadline.expired()) {
            VeyraLog::calendar().error(u"Calendar reading took too long; the remaining calendars were skipped"_s);
            break;
        }
        const QByteArray uid = info.identifier.toUtf8();
        g_autoptr(ESource) source = e_source_registry_ref_source(registry, uid.constData());
        if (!source)
            continue;
        if (e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)
            && e_source_registry_check_enabled(registry, source))
            if (Calendar* calendar = d->ensureCalendar(source, deadline))
                d->readEvents(*calendar, from, to, deadline, result);
    }
    std::stable_sort(result.begin(), result.end(),
        [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    return result;
}

QList<CalendarSource> EdsCalendarStore::sources()
{
    if (!d->mayRead())
        return {};
    ESourceRegistry* registry = d->ensureRegistry();
    if (!registry)
        return {};
    // An account is a collection (an online account) or the parent that groups stand-alone calendars.
    struct Account {
        QString uid;
        CalendarSource source;
    };
    std::vector<Account> accounts;
    auto add = [&accounts](ESource* source, CalendarSourceType type) {
        const QString uid = uidOf(source);
        if (std::none_of(accounts.begin(), accounts.end(), [&uid](const Account& a) { return a.uid == uid; }))
            accounts.push_back(Account { uid, CalendarSource { displayNameOf(source), type } });
    };
    g_autolist(ESource) collections = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_COLLECTION);
    for (GList* item = collections; item; item = item->next) {
        auto* source = static_cast<ESource*>(item->data);
        auto* collection
            = static_cast<ESourceCollection*>(e_source_get_extension(source, E_SOURCE_EXTENSION_COLLECTION));
        if (e_source_collection_get_calendar_enabled(collection))
            add(source, typeOfBackend(backendOf(source, E_SOURCE_EXTENSION_COLLECTION)));
    }
    g_autolist(ESource) calendarSources = e_source_registry_list_enabled(registry, E_SOURCE_EXTENSION_CALENDAR);
    for (GList* item = calendarSources; item; item = item->next) {
        auto* source = static_cast<ESource*>(item->data);
        g_autoptr(ESource) parent = nullptr;
        if (const char* parentUid = e_source_get_parent(source); parentUid && *parentUid)
            parent = e_source_registry_ref_source(registry, parentUid);
        if (parent && e_source_has_extension(parent, E_SOURCE_EXTENSION_COLLECTION))
            continue; // listed with its collection
        add(parent ? parent : source, typeOfBackend(backendOf(source, E_SOURCE_EXTENSION_CALENDAR)));
    }
    std::stable_sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) {
        const int order = a.source.title.compare(b.source.title, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.uid < b.uid;
    });
    QList<CalendarSource> result;
    for (const Account& account : accounts)
        result.append(account.source);
    return result;
}
