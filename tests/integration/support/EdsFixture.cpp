#include "integration/support/EdsFixture.h"

#include "integration/support/Rig.h"
#include "linux/calendar/EdsDeadline.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <QtDebug>
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {
constexpr std::chrono::milliseconds callLimit { 15000 };

QString icalText(QString text)
{
    return text.replace(u"\\"_s, u"\\\\"_s)
        .replace(u";"_s, u"\\;"_s)
        .replace(u","_s, u"\\,"_s)
        .replace(u"\n"_s, u"\\n"_s);
}

QString utcStamp(const QDateTime& time)
{
    return time.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
}
QString dateStamp(const QDateTime& time)
{
    return time.toUTC().toString(u"yyyyMMdd"_s);
}

QString calendarFileOf(const QString& uid)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/evolution/calendar/"_s + uid
        + u"/calendar.ics"_s;
}

QString messageOf(GError* error)
{
    return error ? QString::fromUtf8(error->message) : u"unknown error"_s;
}

QString uniqueUid(const QString& kind)
{
    return u"veyra-test-"_s + kind + QString::number(QCoreApplication::applicationPid()) + u"-"_s
        + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A scratch source with its uid and title, not yet registered.
ESource* newSource(const QString& uid, const QString& title)
{
    GError* error = nullptr;
    ESource* source = e_source_new_with_uid(uid.toUtf8().constData(), nullptr, &error);
    if (!source) {
        qWarning().noquote() << "EdsFixture:" << messageOf(error);
        g_clear_error(&error);
        return nullptr;
    }
    e_source_set_display_name(source, title.toUtf8().constData());
    return source;
}
} // namespace

EdsFixture::EdsFixture() = default;

EdsFixture::~EdsFixture()
{
    const QStringList uids = m_uids;
    for (const QString& uid : uids)
        removeSource(uid);
    if (m_registry)
        g_object_unref(m_registry);
}

bool EdsFixture::onRig()
{
    return Rig::isActive();
}

ESourceRegistry* EdsFixture::registry()
{
    if (m_registry)
        return m_registry;
    const EdsDeadline deadline(callLimit);
    GError* error = nullptr;
    m_registry = e_source_registry_new_sync(deadline.cancellable(), &error);
    if (!m_registry) {
        qWarning().noquote() << "EdsFixture: no source registry:" << messageOf(error);
        g_clear_error(&error);
    }
    return m_registry;
}

bool EdsFixture::commit(ESource* source)
{
    ESourceRegistry* sources = registry();
    bool committed = false;
    if (sources) {
        const EdsDeadline deadline(callLimit);
        GError* error = nullptr;
        committed = e_source_registry_commit_source_sync(sources, source, deadline.cancellable(), &error);
        if (committed)
            m_uids.append(QString::fromUtf8(e_source_get_uid(source)));
        else
            qWarning().noquote() << "EdsFixture: cannot register a source:" << messageOf(error);
        g_clear_error(&error);
    }
    g_object_unref(source);
    return committed;
}

QString EdsFixture::addLocalCalendar(const QString& title, const QList<Event>& events, const QString& ownerAddress)
{
    const QString uid = uniqueUid(QString());
    const QString path = calendarFileOf(uid);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(icsOf(events).toUtf8()) < 0) {
        qWarning().noquote() << "EdsFixture: cannot write" << path;
        return {};
    }
    file.close();

    ESource* source = newSource(uid, title);
    if (!source)
        return {};
    e_source_set_parent(source, "local-stub");
    auto* calendar = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(calendar, "local");
    if (!ownerAddress.isEmpty()) {
        auto* webdav = static_cast<ESourceWebdav*>(e_source_get_extension(source, E_SOURCE_EXTENSION_WEBDAV_BACKEND));
        e_source_webdav_set_email_address(webdav, ownerAddress.toUtf8().constData());
    }
    if (!commit(source))
        return {};
    // The calendar factory learns of a new source on its own time; a store opening it before then is told there
    // is no such source.
    const EdsDeadline deadline(callLimit);
    GError* error = nullptr;
    for (;;) {
        g_autoptr(ESource) registered = e_source_registry_ref_source(registry(), uid.toUtf8().constData());
        EClient* client = registered ? e_cal_client_connect_sync(
                              registered, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), deadline.cancellable(), &error)
                                     : nullptr;
        if (client) {
            g_object_unref(client);
            return uid;
        }
        if (deadline.expired()) {
            qWarning().noquote() << "EdsFixture: the calendar factory cannot open" << title << messageOf(error);
            g_clear_error(&error);
            return uid;
        }
        g_clear_error(&error);
        QTest::qWait(20);
    }
}

QString EdsFixture::addAccount(const QString& title, const QString& backend)
{
    const QString uid = uniqueUid(u"account-"_s);
    ESource* source = newSource(uid, title);
    if (!source)
        return {};
    auto* collection = static_cast<ESourceCollection*>(e_source_get_extension(source, E_SOURCE_EXTENSION_COLLECTION));
    e_source_backend_set_backend_name(reinterpret_cast<ESourceBackend*>(collection), backend.toUtf8().constData());
    e_source_collection_set_calendar_enabled(collection, TRUE);
    e_source_collection_set_contacts_enabled(collection, FALSE);
    e_source_collection_set_mail_enabled(collection, FALSE);
    return commit(source) ? uid : QString();
}

QString EdsFixture::addRemoteCalendar(const QString& title, const QString& backend)
{
    const QString uid = uniqueUid(u"remote-"_s);
    ESource* source = newSource(uid, title);
    if (!source)
        return {};
    auto* calendar = static_cast<ESourceBackend*>(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(calendar, backend.toUtf8().constData());
    auto* offline = static_cast<ESourceOffline*>(e_source_get_extension(source, E_SOURCE_EXTENSION_OFFLINE));
    e_source_offline_set_stay_synchronized(offline, FALSE);
    return commit(source) ? uid : QString();
}

bool EdsFixture::addEvent(const QString& calendarUid, const Event& event)
{
    ESourceRegistry* sources = registry();
    if (!sources)
        return false;
    ESource* source = e_source_registry_ref_source(sources, calendarUid.toUtf8().constData());
    if (!source) {
        qWarning().noquote() << "EdsFixture: no calendar" << calendarUid;
        return false;
    }
    const EdsDeadline deadline(callLimit);
    GError* error = nullptr;
    EClient* client
        = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, 5, deadline.cancellable(), &error);
    g_object_unref(source);
    bool created = false;
    if (client) {
        ICalComponent* component = i_cal_component_new_from_string(veventOf(event).toUtf8().constData());
        gchar* createdUid = nullptr;
        created = component
            && e_cal_client_create_object_sync(reinterpret_cast<ECalClient*>(client), component,
                E_CAL_OPERATION_FLAG_NONE, &createdUid, deadline.cancellable(), &error);
        g_free(createdUid);
        if (component)
            g_object_unref(component);
        g_object_unref(client);
    }
    if (!created)
        qWarning().noquote() << "EdsFixture: cannot add an event:" << messageOf(error);
    g_clear_error(&error);
    return created;
}

bool EdsFixture::removeSource(QString uid)
{
    if (!m_uids.removeAll(uid) || !m_registry)
        return false;
    bool removed = false;
    // A source the registry does not export (say, of a backend not installed) is only a file.
    const QString sourceFile = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/evolution/sources/"_s + uid + u".source"_s;
    if (ESource* source = e_source_registry_ref_source(m_registry, uid.toUtf8().constData())) {
        const EdsDeadline deadline(callLimit);
        GError* error = nullptr;
        removed = e_source_remove_sync(source, deadline.cancellable(), &error);
        if (!removed)
            qWarning().noquote() << "EdsFixture: cannot remove" << uid << messageOf(error);
        g_clear_error(&error);
        g_object_unref(source);
    } else {
        removed = QFile::remove(sourceFile);
    }
    QDir(QFileInfo(calendarFileOf(uid)).absolutePath()).removeRecursively();
    return removed;
}

QString EdsFixture::veventOf(const Event& event)
{
    QStringList lines { u"BEGIN:VEVENT"_s };
    lines << u"UID:"_s + (event.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : event.uid);
    lines << u"DTSTAMP:"_s + utcStamp(QDateTime::currentDateTimeUtc());
    if (event.allDay) {
        lines << u"DTSTART;VALUE=DATE:"_s + dateStamp(event.start);
        if (event.end.isValid())
            lines << u"DTEND;VALUE=DATE:"_s + dateStamp(event.end);
    } else if (event.start.isValid()) {
        lines << u"DTSTART:"_s + utcStamp(event.start);
        if (event.end.isValid())
            lines << u"DTEND:"_s + utcStamp(event.end);
    }
    if (!event.summary.isEmpty())
        lines << u"SUMMARY:"_s + icalText(event.summary);
    if (!event.rrule.isEmpty())
        lines << u"RRULE:"_s + event.rrule;
    if (!event.organizer.isEmpty())
        lines << u"ORGANIZER:"_s + event.organizer;
    for (const Attendee& attendee : event.attendees) {
        QString line = u"ATTENDEE"_s;
        if (!attendee.name.isEmpty())
            line += u";CN=\""_s + QString(attendee.name).remove(u'"') + u"\""_s;
        if (!attendee.partstat.isEmpty())
            line += u";PARTSTAT="_s + attendee.partstat;
        if (!attendee.cutype.isEmpty())
            line += u";CUTYPE="_s + attendee.cutype;
        lines << line + u":"_s + attendee.address;
    }
    lines << event.extraLines;
    lines << u"END:VEVENT"_s;
    return lines.join(u"\r\n"_s) + u"\r\n"_s;
}

QString EdsFixture::icsOf(const QList<Event>& events)
{
    QString text = u"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Veyra//Tests//EN\r\n"_s;
    for (const Event& event : events)
        text += veventOf(event);
    return text + u"END:VCALENDAR\r\n"_s;
}

QList<qint64> EdsFixture::calendarFactoryPids()
{
    QList<qint64> pids;
    const QByteArray home = "HOME=" + qgetenv("HOME");
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString exe = QFile::symLinkTarget(u"/proc/"_s + entry + u"/exe"_s);
        if (!exe.contains(u"evolution-calendar-factory"_s))
            continue;
        QFile environment(u"/proc/"_s + entry + u"/environ"_s);
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(home))
            pids.append(pid);
    }
    return pids;
}

CalendarEventsRead EdsFixture::readEvents(
    CalendarStore& store, TimePoint start, TimePoint end, const QList<CalendarInfo>& calendars, int timeoutMs)
{
    auto answer = std::make_shared<std::optional<CalendarEventsRead>>();
    store.readEvents(start, end, calendars, [answer](CalendarEventsRead read) { *answer = std::move(read); });
    if (!QTest::qWaitFor([&answer] { return answer->has_value(); }, timeoutMs)) {
        qWarning().noquote() << "EdsFixture: the store did not answer in time";
        return {};
    }
    return std::move(**answer);
}
