// The accessibility bus connection, the session bus launcher and the change events that keep mirrors current.
#include "logging/VeyraLog.h"
#include "platform/linux/AtspiReader.h"
#include "platform/linux/AtspiRoles.h"

#include <QAbstractEventDispatcher>
#include <cstring>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

namespace {
// The changes that keep a mirror current (the registry tells applications which ones someone listens to).
constexpr std::array mirroredEvents { "object:children-changed", "object:property-change:accessible-name",
    "object:property-change:accessible-description", "object:property-change:accessible-role", "object:text-changed",
    "document:load-complete", "document:reload" };
} // namespace

AtspiAccessibilityApi::Private::Private()
{
    monotonic.start();
    calls.setSkip([this](const QByteArray& busName) { return unavailable.contains(busName); });
}

AtspiAccessibilityApi::Private::~Private()
{
    notifier.reset();
    if (eventsRegistered && calls.isConnected())
        registerEvents(false);
    sd_bus_flush_close_unref(session);
}

// A change announced by an application: the fields it touches are read again when next asked for.
void AtspiAccessibilityApi::Private::onChange(sd_bus_message* signal)
{
    const char* sender = sd_bus_message_get_sender(signal);
    const char* path = sd_bus_message_get_path(signal);
    const char* member = sd_bus_message_get_member(signal);
    if (!sender || !path || !member)
        return;
    const QByteArray busName(sender);
    if (!mirrored.contains(busName))
        return;
    ++changesSinceScan[busName];
    const char* detail = nullptr;
    const bool isProperty = qstrcmp(member, "PropertyChange") == 0;
    if (isProperty && (sd_bus_message_read_basic(signal, 's', &detail) <= 0 || !detail))
        return;
    const auto found = nodes.find(keyOf(busName, QByteArray(path)));
    if (found == nodes.end()) {
        // A checked toolkit's new object may announce its name before any list names it.
        const bool announcesNew = isProperty && qstrcmp(detail, "accessible-name") == 0;
        if (announcesNew && toolkits.value(busName) == Toolkit::checked) {
            QSet<QByteArray>& unknown = announcedUnknown[busName];
            if (unknown.size() < maxAnnouncedUnknown)
                unknown.insert(QByteArray(path));
            else
                checkAll.insert(busName);
        }
        return;
    }
    uint stale = 0;
    if (qstrcmp(member, "ChildrenChanged") == 0) {
        stale = childrenField;
    } else if (qstrcmp(member, "TextChanged") == 0) {
        stale = textField | documentField | nameField;
    } else if (isProperty) {
        if (qstrcmp(detail, "accessible-name") == 0)
            stale = nameField;
        else if (qstrcmp(detail, "accessible-description") == 0)
            stale = descriptionField;
        else if (qstrcmp(detail, "accessible-role") == 0)
            stale = roleField;
    }
    if (stale == 0)
        return;
    const QByteArray changedParent = found->parent;
    markStale(found.key(), stale);
    // Names and descriptions made of contents change with them, without an event of their own.
    QByteArray ancestor = changedParent;
    for (int level = 0; level < 64 && !ancestor.isEmpty(); ++level) {
        const auto up = nodes.find(ancestor);
        if (up == nodes.end())
            break;
        up->known &= ~(nameField | descriptionField);
        up->failed &= ~(nameField | descriptionField);
        if (AtspiRoles::isDocumentRole(up->role) || AtspiRoles::isWindowRole(up->role))
            break;
        ancestor = up->parent;
    }
}

// A page load of an announcing toolkit: what it may have replaced unannounced is read again.
void AtspiAccessibilityApi::Private::onDocumentEvent(sd_bus_message* signal)
{
    const char* sender = sd_bus_message_get_sender(signal);
    if (!sender || !mirrored.contains(QByteArray(sender)))
        return;
    ++changesSinceScan[QByteArray(sender)];
    loaded.insert(QByteArray(sender));
}

void AtspiAccessibilityApi::Private::drainEvents()
{
    if (!listening)
        return;
    calls.pump();
    if (calls.backgroundCount() == 0) {
        backgroundWalks.clear();
        filling.clear();
    }
    const qint64 until = calls.untilNextDeadline();
    if (until >= 0 && deadlineTimer)
        deadlineTimer->start(int(until / 1000) + 1);
}

// Starts receiving change events on a new connection, and reads them whenever they arrive.
void AtspiAccessibilityApi::Private::listen()
{
    listening = calls.addMatch(eventMatch, [this](sd_bus_message* signal) { onChange(signal); })
        && calls.addMatch(documentEventMatch, [this](sd_bus_message* signal) { onDocumentEvent(signal); });
    mirrored.clear();
    registeredFor.clear();
    eventsRegistered = false;
    notifier.reset();
    deadlineTimer.reset();
    // Events (and fills in the background) are read by the event loop of the thread that made the connection.
    if (listening && QAbstractEventDispatcher::instance()) {
        notifier = std::make_unique<QSocketNotifier>(calls.fd(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] { drainEvents(); });
        deadlineTimer = std::make_unique<QTimer>();
        deadlineTimer->setSingleShot(true);
        QObject::connect(deadlineTimer.get(), &QTimer::timeout, deadlineTimer.get(), [this] { drainEvents(); });
    }
}

// Asks the registry to have applications announce the changes (or to stop); every application's
// bridge switches its events on for as long as someone listens.
void AtspiAccessibilityApi::Private::registerEvents(bool on)
{
    const auto send = [this](bool registering) {
        for (const char* event : mirroredEvents) {
            AtspiCalls::Arguments arguments = registering
                ? AtspiCalls::Arguments(
                    [event](sd_bus_message* call) { return sd_bus_message_append(call, "sass", event, 0, ""); })
                : AtspiCalls::Arguments(
                    [event](sd_bus_message* call) { return sd_bus_message_append(call, "s", event); });
            calls.call(registryName, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                registering ? "RegisterEvent" : "DeregisterEvent", std::move(arguments), nullptr,
                [](AtspiCalls::Outcome, sd_bus_message*) {});
        }
    };
    if (eventsRegistered)
        send(false); // a browser started since needs registering again
    if (on)
        send(true);
    calls.run();
    eventsRegistered = on;
    registeredFor = on ? mirrored : QSet<QByteArray>();
}

sd_bus* AtspiAccessibilityApi::Private::sessionBus()
{
    if (session && sd_bus_is_open(session) > 0)
        return session;
    session = sd_bus_flush_close_unref(session);
    sd_bus* bus = nullptr;
    const int r = sd_bus_open_user(&bus);
    if (r < 0) {
        if (r != sessionError)
            VeyraLog::participant().error(
                u"No session bus for accessibility: "_s + QString::fromUtf8(std::strerror(-r)));
        sessionError = r;
        return nullptr;
    }
    if (sessionError != 0)
        VeyraLog::participant().info(u"The session bus for accessibility is reached again"_s);
    sessionError = 0;
    session = bus;
    return session;
}

// Calls a method of the accessibility bus launcher or its status object on the session bus; the reply
// (to unref) when it came and is of replySignature.
sd_bus_message* AtspiAccessibilityApi::Private::callLauncher(
    const char* interface, const char* method, const AtspiCalls::Arguments& arguments, const char* replySignature)
{
    const std::lock_guard lock(sessionMutex);
    sd_bus* bus = sessionBus();
    if (!bus)
        return nullptr;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error {}; // SD_BUS_ERROR_NULL, which is a C compound literal
    int r = sd_bus_message_new_method_call(bus, &call, "org.a11y.Bus", "/org/a11y/bus", interface, method);
    if (r >= 0 && arguments)
        r = arguments(call);
    if (r >= 0)
        r = sd_bus_call(bus, call, quint64(AtspiAccessibilityApi::callTimeoutMs) * 1000u, &error, &reply);
    sd_bus_message_unref(call);
    if (r < 0) {
        VeyraLog::participant().debug(u"Accessibility bus launcher did not answer "_s + QString::fromUtf8(method)
            + u": "_s + QString::fromUtf8(error.message ? error.message : std::strerror(-r)));
        sd_bus_error_free(&error);
        return nullptr;
    }
    sd_bus_error_free(&error);
    if (sd_bus_message_has_signature(reply, replySignature) <= 0)
        return sd_bus_message_unref(reply);
    return reply;
}

QString AtspiAccessibilityApi::Private::accessibilityBusAddress()
{
    sd_bus_message* reply = callLauncher("org.a11y.Bus", "GetAddress", nullptr, "s");
    if (!reply)
        return {};
    QString result;
    AtspiReply::readString(reply, result);
    sd_bus_message_unref(reply);
    return result;
}

// The connection to the accessibility bus, made on first use and again after it closed.
bool AtspiAccessibilityApi::Private::ensureConnection()
{
    if (calls.isConnected())
        return true;
    if (lastConnectAttempt.isValid() && lastConnectAttempt.elapsed() < reconnectIntervalMs)
        return false;
    lastConnectAttempt.start();
    calls.disconnect();
    const QString address = accessibilityBusAddress();
    if (address.isEmpty()) {
        VeyraLog::participant().notice(u"The accessibility bus is not available"_s);
        return false;
    }
    QByteArray error;
    if (!calls.connect(address.toUtf8(), error)) {
        VeyraLog::participant().notice(u"Cannot connect to the accessibility bus: "_s + QString::fromUtf8(error));
        return false;
    }
    listen();
    return true;
}

void AtspiAccessibilityApi::Private::noteUnavailable(const QByteArray& busName, AtspiCalls::Outcome outcome)
{
    if (unavailable.contains(busName))
        return;
    unavailable.insert(busName, outcome);
    // A peer that stays frozen or gone is logged once, and again after it answered a scan.
    const auto logged = loggedUnavailable.constFind(busName);
    if (logged != loggedUnavailable.cend() && *logged == outcome)
        return;
    loggedUnavailable.insert(busName, outcome);
    VeyraLog::participant().notice(outcome == AtspiCalls::Outcome::unresponsive
            ? u"Accessibility peer "_s + QString::fromUtf8(busName)
                + u" did not answer in time; not asked again in this scan"_s
            : u"Accessibility peer "_s + QString::fromUtf8(busName) + u" is gone"_s);
}
