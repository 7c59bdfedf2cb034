#include "linux/calendar/EdsCalendarStore.h"

#include "linux/calendar/EdsDeadline.h"
#include "linux/calendar/GObjectOwner.h"
#include "linux/calendar/ICalEventReader.h"
#include "logging/LastingCondition.h"
#include "logging/VeyraLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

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

// Signal handlers of the calendars the store opens (see StoreLink).
void onViewChanged(ECalClientView* view, gpointer objects, gpointer data);
void onBackendDied(EClient* client, gpointer data);

// Reaches the store from GLib signal handlers, which may run after it is gone.
struct StoreLink {
    std::atomic<EdsCalendarStore::Private*> d = nullptr;
};
using SharedLink = std::shared_ptr<StoreLink>;

template <typename F> gulong connectLinked(gpointer instance, const char* signal, F* handler, const SharedLink& link)
{
    return g_signal_connect_data(
        instance, signal, callbackOf(handler), new SharedLink(link),
        [](gpointer data, GClosure* /*closure*/) { delete static_cast<SharedLink*>(data); }, GConnectFlags {});
}

EdsCalendarStore::Private* storeOf(gpointer data)
{
    return (*static_cast<SharedLink*>(data))->d;
}

// A calendar the store has open, with the view that reports its changes.
struct Calendar {
    GObjectOwner<ECalClient> client;
    GObjectOwner<ECalClientView> view;
    std::vector<gulong> viewHandlers;
    gulong diedHandler = 0;
    QString title;
    QStringList identities; // comparable addresses of the calendar's own account
    bool dead = false;

    Calendar() = default;
    Calendar(const Calendar&) = delete;
    Calendar& operator=(const Calendar&) = delete;
    Calendar(Calendar&& other) noexcept { *this = std::move(other); }
    Calendar& operator=(Calendar&& other) noexcept
    {
        std::swap(client, other.client);
        std::swap(view, other.view);
        std::swap(viewHandlers, other.viewHandlers);
        std::swap(diedHandler, other.diedHandler);
        std::swap(title, other.title);
        std::swap(identities, other.identities);
        std::swap(dead, other.dead);
        return *this;
    }
    // The handlers go before the owners give the view, then the client, back; disposing the view ends it in the
    // service without waiting for an answer.
    ~Calendar()
    {
        if (view) {
            for (gulong handler : viewHandlers)
                g_signal_handler_disconnect(view.get(), handler);
            view.reset();
        }
        if (client && diedHandler)
            g_signal_handler_disconnect(client.get(), diedHandler);
    }
};

// One calendar's read, made on a worker thread with an allowance of its own; the store takes over what it
// opened when it is done.
struct CalendarRead {
    QString uid;
    time_t start = 0;
    time_t end = 0;
    std::chrono::milliseconds allowance { 0 };
    SharedLink link;
    GObjectOwner<ESource> source;
    GObjectOwner<GCancellable> cancellable { g_cancellable_new() };
    // The calendar as the store has it open; without a client, the read opens it first.
    Calendar calendar;
    bool opened = false;

    bool finished = false;
    bool failed = false;
    QString failure; // why it failed, for the log
    QStringList notices; // further lines for the log
    QList<CalendarEvent> events;

    CalendarRead() = default;
    CalendarRead(const CalendarRead&) = delete;
    CalendarRead& operator=(const CalendarRead&) = delete;
    ~CalendarRead() = default;
};

// A calendar's zones, as its service knows them.
ICalEventReader::ZoneLookup zonesOf(const Calendar& calendar)
{
    return ICalEventReader::ZoneLookup { e_cal_client_tzlookup_cb, calendar.client.get() };
}

// Opens the calendar of a read: its client, its own address as its backend knows it, and a view over
// everything, without the initial listing, that reports every later change.
bool openCalendar(CalendarRead& read, const EdsDeadline& deadline)
{
    Calendar& calendar = read.calendar;
    GError* error = nullptr;
    EClient* client = e_cal_client_connect_sync(
        read.source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), deadline.cancellable(), &error);
    if (!client) {
        read.failure
            = deadline.expired() ? u"opening it took too long"_s : u"cannot open it ("_s + messageOf(error) + u')';
        g_clear_error(&error);
        return false;
    }
    read.opened = true;
    calendar.client.reset(reinterpret_cast<ECalClient*>(client));
    e_cal_client_set_default_timezone(calendar.client.get(), ICalEventReader::localZone());
    g_autofree gchar* backendAddress = nullptr;
    if (e_client_get_backend_property_sync(
            client, E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &backendAddress, deadline.cancellable(), nullptr)) {
        const QString address = ICalEventReader::comparableAddress(fromUtf8(backendAddress));
        if (address.contains(u'@') && !calendar.identities.contains(address))
            calendar.identities.append(address);
    }
    if (e_cal_client_get_view_sync(calendar.client.get(), "#t", calendar.view.out(), deadline.cancellable(), &error)) {
        e_cal_client_view_set_flags(calendar.view.get(), E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        GSList fields { const_cast<char*>("UID"), nullptr };
        e_cal_client_view_set_fields_of_interest(calendar.view.get(), &fields, nullptr);
        for (const char* signal : { "objects-added", "objects-modified", "objects-removed" })
            calendar.viewHandlers.push_back(connectLinked(calendar.view.get(), signal, &onViewChanged, read.link));
        e_cal_client_view_start(calendar.view.get(), &error);
    }
    if (error) {
        read.notices.append(
            u"No change notifications for the calendar \u201c"_s + calendar.title + u"\u201d: "_s + messageOf(error));
        g_clear_error(&error);
    }
    calendar.diedHandler = connectLinked(client, "backend-died", &onBackendDied, read.link);
    return true;
}

GSList* componentsOf(CalendarRead& read, const QByteArray& query, const EdsDeadline& deadline)
{
    GSList* components = nullptr;
    GError* error = nullptr;
    if (!e_cal_client_get_object_list_as_comps_sync(
            read.calendar.client.get(), query.constData(), &components, deadline.cancellable(), &error)) {
        read.failed = true;
        read.failure = deadline.expired() ? u"it took too long"_s : messageOf(error);
        g_clear_error(&error);
        return nullptr;
    }
    return components;
}

// Reads the events of an open calendar. The service is asked for the single events and moved occurrences
// in the window, and for the series, which are expanded here within the window: asking it for the series
// in the window makes it expand each from its very start.
void readComponents(CalendarRead& read, const EdsDeadline& deadline)
{
    const Calendar& calendar = read.calendar;
    const time_t start = read.start;
    const time_t end = read.end;
    g_autofree gchar* startText = isodate_from_time_t(start);
    g_autofree gchar* endText = isodate_from_time_t(end);
    const QByteArray inWindow = "(and (not (has-recurrences?)) (occur-in-time-range? (make-time \""
        + QByteArray(startText) + "\") (make-time \"" + QByteArray(endText) + "\")))";
    GSList* singles = componentsOf(read, inWindow, deadline);
    if (read.failed)
        return;
    GSList* series = componentsOf(read, "(has-recurrences?)", deadline);
    if (read.failed) {
        g_slist_free_full(singles, g_object_unref);
        return;
    }

    // The starts of the occurrences of a series that have a component of their own.
    auto detachedStarts = [&](const QByteArray& uid) {
        std::set<time_t> starts;
        GSList* parts = nullptr;
        if (e_cal_client_get_objects_for_uid_sync(
                calendar.client.get(), uid.constData(), &parts, deadline.cancellable(), nullptr)) {
            for (GSList* item = parts; item; item = item->next) {
                ICalComponent* part = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data));
                if (auto rid = ICalEventReader::timeOfProperty(
                        part, I_CAL_RECURRENCEID_PROPERTY, zonesOf(calendar), deadline.cancellable()))
                    starts.insert(*rid);
            }
            g_slist_free_full(parts, g_object_unref);
        }
        return starts;
    };
    ICalEventReader reader(start, end, calendar.title, calendar.identities, zonesOf(calendar), deadline.cancellable());
    reader.read({ singles, series }, detachedStarts);
    read.events.append(std::move(reader.events()));
    read.notices.append(reader.notices());
    g_slist_free_full(singles, g_object_unref);
    g_slist_free_full(series, g_object_unref);
    if (deadline.expired()) {
        read.failed = true;
        read.failure = u"it took too long"_s;
    }
}

// The whole read of one calendar, on a worker thread.
void runRead(CalendarRead& read)
{
    const EdsDeadline deadline(read.allowance, read.cancellable.get());
    if (read.calendar.client || openCalendar(read, deadline))
        readComponents(read, deadline);
    else
        read.failed = true;
    if (read.failed)
        read.events.clear();
}

// The worker threads of the reads. They are plain threads: clients and views report their signals in the
// thread's own GLib context, and a plain thread has none but the main thread's.
struct ReadThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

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
    LastingCondition unavailabilityLog; // said again only for another reason
    QString busError;
    QElapsedTimer sinceAvailabilityCheck;
    GDBusConnection* bus = nullptr;
    gulong busClosedHandler = 0;

    ESourceRegistry* registry = nullptr;
    std::vector<gulong> registryHandlers;
    std::map<QString, Calendar> calendars;
    SharedLink link = std::make_shared<StoreLink>();
    // One read per calendar at a time, each on a worker thread of its own.
    std::shared_ptr<ReadThreads> threads = std::make_shared<ReadThreads>();
    std::map<QString, std::shared_ptr<CalendarRead>> reading;
    // The calendars whose last read failed; each failure is logged once until it is read again.
    LastingConditions<QString> unreadable;
    std::set<QString> loggedNotices;
    std::map<QString, SourceShape> shapes;
    bool changePending = false;

    Private(EdsCalendarStore* store, Options options)
        : q(store)
        , access(options.accessFilePath.isEmpty() ? CalendarAccess::defaultFilePath() : options.accessFilePath)
        , prompter(std::move(options.prompter))
        , budget(std::max(1, options.readBudgetMs))
    {
        link->d = this;
    }

    ~Private()
    {
        link->d = nullptr;
        for (const auto& [uid, read] : reading)
            g_cancellable_cancel(read->cancellable.get());
        // A read stuck where it cannot be cancelled is left to end on its own.
        std::unique_lock lock(threads->mutex);
        threads->ended.wait_for(lock, std::chrono::seconds(2), [this] { return threads->running == 0; });
        calendars.clear();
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
    QStringList identitiesOf(ESource* source) const;
    void dropCalendar(std::map<QString, Calendar>::iterator it);
    struct Batch;
    void readDone(const std::shared_ptr<Batch>& batch, const std::shared_ptr<CalendarRead>& read);
    void finishBatch(const std::shared_ptr<Batch>& batch);
    void noteUnreadable(const QString& uid, const QString& title, const QString& reason);
    void scheduleChanged();
    void noteSource(ESource* source, bool removed);
    void answerWaiting(bool granted, const QString& error);

    static void onSourceEvent(ESourceRegistry* /*registry*/, ESource* source, gpointer self);
    static void onSourceRemoved(ESourceRegistry* /*registry*/, ESource* source, gpointer self);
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
    if (found == Unavailability::none)
        unavailabilityLog.over();
    else if (unavailabilityLog.holds(QString::number(int(found))))
        VeyraLog::calendar().error(unavailabilityText(found) + u"; calendar access is restricted"_s);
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
    d->unavailabilityLog.holds(QString::number(int(Unavailability::noSessionBus))); // said just now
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

QStringList EdsCalendarStore::Private::identitiesOf(ESource* source) const
{
    // The calendar's own identity as the source and its online account know it; its backend may add one.
    QStringList identities;
    auto addIdentity = [&identities](const char* text) {
        const QString address = ICalEventReader::comparableAddress(fromUtf8(text));
        if (address.contains(u'@') && !identities.contains(address))
            identities.append(address);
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
    return identities;
}

void EdsCalendarStore::Private::dropCalendar(std::map<QString, Calendar>::iterator it)
{
    calendars.erase(it);
}

// The reads of one call of readEvents.
struct EdsCalendarStore::Private::Batch {
    std::vector<std::shared_ptr<CalendarRead>> reads;
    QStringList failedAtOnce;
    std::function<void(CalendarEventsRead)> completion;
    int pending = 0;
    bool done = false;
};

void EdsCalendarStore::Private::noteUnreadable(const QString& uid, const QString& title, const QString& reason)
{
    if (unreadable.holds(uid))
        VeyraLog::calendar().error(u"Cannot read the events of the calendar \u201c"_s + title + u"\u201d: "_s + reason
            + u"; its earlier findings are kept"_s);
}

void EdsCalendarStore::Private::readDone(const std::shared_ptr<Batch>& batch, const std::shared_ptr<CalendarRead>& read)
{
    if (auto it = reading.find(read->uid); it != reading.end() && it->second == read)
        reading.erase(it);
    read->finished = true;
    // What a calendar's contents cause is said once, not at every scan.
    for (const QString& notice : std::as_const(read->notices)) {
        if (loggedNotices.size() >= 1000)
            loggedNotices.clear();
        if (loggedNotices.insert(notice).second)
            VeyraLog::calendar().error(notice);
    }
    const QString title = read->calendar.title;
    // A calendar removed or switched off meanwhile is not kept open.
    const auto shape = shapes.find(read->uid);
    const bool wanted = shape != shapes.end() && shape->second.enabled;
    if (read->failed) {
        // Opened again on the next read.
        if (auto it = calendars.find(read->uid); it != calendars.end())
            it->second.dead = true;
    } else if (read->opened && wanted) {
        calendars.insert_or_assign(read->uid, std::move(read->calendar));
    }
    if (read->failed && !batch->done)
        noteUnreadable(read->uid, title, read->failure);
    else if (!read->failed && unreadable.over(read->uid))
        VeyraLog::calendar().notice(u"The calendar \u201c"_s + title + u"\u201d can be read again"_s);
    if (--batch->pending == 0)
        finishBatch(batch);
}

void EdsCalendarStore::Private::finishBatch(const std::shared_ptr<Batch>& batch)
{
    if (batch->done)
        return;
    batch->done = true;
    CalendarEventsRead result;
    result.failedCalendars = batch->failedAtOnce;
    for (const auto& read : batch->reads) {
        if (read->finished && !read->failed) {
            result.events.append(read->events);
            continue;
        }
        if (!read->finished)
            noteUnreadable(read->uid, read->calendar.title, u"it took too long"_s);
        result.failedCalendars.append(read->uid);
    }
    std::stable_sort(result.events.begin(), result.events.end(),
        [](const CalendarEvent& a, const CalendarEvent& b) { return a.startDate < b.startDate; });
    if (batch->completion)
        std::exchange(batch->completion, {})(std::move(result));
    // What the reads let go stays in their threads' malloc arenas until trimmed, once the reads are gone.
    if (!batch->reads.empty())
        QTimer::singleShot(std::chrono::seconds(1), q, [] { ::malloc_trim(0); });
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

namespace {
void onViewChanged(ECalClientView* /*view*/, gpointer /*objects*/, gpointer data)
{
    if (auto* d = storeOf(data))
        d->scheduleChanged();
}

void onBackendDied(EClient* client, gpointer data)
{
    auto* d = storeOf(data);
    if (!d)
        return;
    for (auto& [uid, calendar] : d->calendars) {
        if (reinterpret_cast<EClient*>(calendar.client.get()) == client) {
            VeyraLog::calendar().error(u"The calendar service of \u201c"_s + calendar.title + u"\u201d stopped"_s);
            calendar.dead = true;
        }
    }
}
} // namespace

void EdsCalendarStore::Private::answerWaiting(bool granted, const QString& error)
{
    prompting = false;
    const auto completions = std::exchange(waiting, {});
    for (const auto& completion : completions)
        if (completion)
            completion(granted, error);
}

namespace {
// Where the library looks for the mail providers' descriptions ("*.urls") and modules.
constexpr auto mailProviderFolder = "EDS_CAMEL_PROVIDER_DIR";
bool mailProvidersLeftUnloaded = false;
} // namespace

void EdsCalendarStore::leaveMailProvidersUnloaded()
{
    if (qEnvironmentVariableIsSet(mailProviderFolder))
        return;
    // A folder that holds no provider descriptions.
    mailProvidersLeftUnloaded = qputenv(mailProviderFolder, "/");
}

QProcessEnvironment EdsCalendarStore::childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (mailProvidersLeftUnloaded)
        environment.remove(QLatin1StringView(mailProviderFolder));
    return environment;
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

void EdsCalendarStore::forgetDenial()
{
    if (d->answer() != CalendarAccess::Answer::denied)
        return;
    if (d->access.setAnswer(CalendarAccess::Answer::notDetermined))
        d->unsavedAnswer.reset();
    else
        d->unsavedAnswer = CalendarAccess::Answer::notDetermined;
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

void EdsCalendarStore::readEvents(TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars,
    std::function<void(CalendarEventsRead)> completion)
{
    auto batch = std::make_shared<Private::Batch>();
    batch->completion = std::move(completion);
    auto answerLater = [this, batch] { QTimer::singleShot(0, this, [this, batch] { d->finishBatch(batch); }); };
    if (!d->mayRead() || calendars.isEmpty() || !(start < end)) {
        answerLater();
        return;
    }
    ESourceRegistry* registry = d->ensureRegistry();
    if (!registry) {
        for (const CalendarInfo& info : calendars)
            batch->failedAtOnce.append(info.identifier);
        answerLater();
        return;
    }
    const auto from = time_t(std::floor(start.unixSeconds()));
    const auto to = time_t(std::ceil(end.unixSeconds()));
    for (const CalendarInfo& info : calendars) {
        const QByteArray uid = info.identifier.toUtf8();
        g_autoptr(ESource) source = e_source_registry_ref_source(registry, uid.constData());
        if (!source || !e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)
            || !e_source_registry_check_enabled(registry, source))
            continue;
        if (d->reading.contains(info.identifier)) {
            d->noteUnreadable(info.identifier, displayNameOf(source), u"its last read has not ended"_s);
            batch->failedAtOnce.append(info.identifier);
            continue;
        }
        auto read = std::make_shared<CalendarRead>();
        read->uid = info.identifier;
        read->start = from;
        read->end = to;
        read->allowance = d->budget;
        read->link = d->link;
        read->source.reset(static_cast<ESource*>(g_object_ref(source)));
        auto open = d->calendars.find(info.identifier);
        if (open != d->calendars.end() && open->second.dead) {
            d->dropCalendar(open);
            open = d->calendars.end();
        }
        read->calendar.title = displayNameOf(source);
        if (open != d->calendars.end()) {
            open->second.title = read->calendar.title;
            read->calendar.client.reset(static_cast<ECalClient*>(g_object_ref(open->second.client.get())));
            read->calendar.identities = open->second.identities;
        } else {
            read->calendar.identities = d->identitiesOf(source);
        }
        d->reading.emplace(info.identifier, read);
        batch->reads.push_back(read);
    }
    batch->pending = int(batch->reads.size());
    if (batch->reads.empty()) {
        answerLater();
        return;
    }
    for (const auto& read : batch->reads) {
        {
            const std::lock_guard lock(d->threads->mutex);
            ++d->threads->running;
        }
        std::thread([read, batch, link = d->link, threads = d->threads] {
            runRead(*read);
            if (QCoreApplication* application = QCoreApplication::instance(); application && link->d)
                QMetaObject::invokeMethod(
                    application,
                    [read, batch, link] {
                        if (Private* store = link->d)
                            store->readDone(batch, read);
                    },
                    Qt::QueuedConnection);
            const std::lock_guard lock(threads->mutex);
            --threads->running;
            threads->ended.notify_all();
        }).detach();
    }
    // A read stuck where its allowance cannot stop it counts as failed; it still ends on its own.
    QTimer::singleShot(d->budget + std::chrono::milliseconds(2000), this, [this, weak = std::weak_ptr(batch)] {
        if (const auto unfinished = weak.lock())
            d->finishBatch(unfinished);
    });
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
        // The address book's birthdays and anniversaries (EDS's own "Contacts" calendar) hold no meetings: they are
        // read, but not shown as a calendar the user connected.
        if (backendOf(source, E_SOURCE_EXTENSION_CALENDAR) == u"contacts"_s)
            continue;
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
