// The accessibility bus connection, the session bus launcher and the change events that keep mirrors current.
#include "linux/accessibility/AtspiReader.h"
#include "linux/accessibility/AtspiRoles.h"
#include "logging/VeyraLog.h"

#include <QAbstractEventDispatcher>
#include <QScopeGuard>
#include <cstring>
#include <systemd/sd-bus.h>
#include <utility>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

namespace AtspiReader {

namespace {
// The change events a mirror is kept with, as the registry names them ("category:name:detail"). The registry has
// the applications send each while someone listens for it; each is received through a match rule of its own, not
// the other events other listeners (a screen reader) have them send. Not "object:state-changed": with a listener
// for it, Qt 6.4 crashes when a Qt Quick window closes.
constexpr std::array mirroredEvents { "object:children-changed", "object:property-change:accessible-name",
    "object:property-change:accessible-description", "object:property-change:accessible-role", "object:text-changed",
    "document:load-complete", "document:reload" };

// The signals of an event as the registry names it, "category:name:detail": those named Name on the interface
// org.a11y.atspi.Event.Category, in D-Bus's spelling ("children-changed" is "ChildrenChanged"), whose first
// argument is the detail when the event has one.
QByteArray matchRuleOf(const char* event)
{
    const auto dbusName = [](const QByteArray& name) {
        QByteArray spelled;
        for (const QByteArray& word : name.split('-'))
            spelled += word.left(1).toUpper() + word.mid(1);
        return spelled;
    };
    const QList<QByteArray> parts = QByteArray(event).split(':');
    QByteArray rule = "type='signal',interface='org.a11y.atspi.Event." + dbusName(parts.at(0)) + '\'';
    if (parts.size() > 1)
        rule += ",member='" + dbusName(parts.at(1)) + '\'';
    if (parts.size() > 2)
        rule += ",arg0='" + parts.at(2) + '\'';
    return rule;
}
} // namespace

Connection::Connection(const Clock& clock)
    : m_clock(clock)
{
    m_calls.setSkip([this](const QByteArray& busName) { return m_unavailable.contains(busName); });
}

void Connection::shutDown()
{
    m_calls.setDirectsChanged(nullptr);
    dropDirectNotifiers();
    m_notifier.reset();
    m_drainQueued = false;
    m_deadlineTimer.reset();
    m_batchTimer.reset();
    if (m_eventsRegistered && m_calls.isConnected())
        registerEvents(false);
    m_session.reset();
}

void Connection::drainEvents()
{
    if (!m_listening)
        return;
    const bool backlog = m_calls.pump();
    if (m_handlers.drained)
        m_handlers.drained();
    // A bus that never falls quiet is read on in turns with the rest of the thread's work (a scan waiting to
    // start), so that no event of the quiet peers is lost to a queue left to fill up.
    if (backlog && m_notifier && !std::exchange(m_drainQueued, true)) {
        QMetaObject::invokeMethod(
            m_notifier.get(),
            [this] {
                m_drainQueued = false;
                drainEvents();
            },
            Qt::QueuedConnection);
    }
    const qint64 until = m_calls.untilNextDeadline();
    if (until >= 0 && m_deadlineTimer)
        m_deadlineTimer->start(int(until / 1000) + 1);
    // Replies to calls in the background are read as they come.
    if (m_notifier && !m_notifier->isEnabled() && m_calls.backgroundCount() > 0) {
        m_batchTimer->stop();
        setReading(true);
    }
}

// Starts receiving change events on a new connection, and reads them whenever they arrive.
void Connection::listen()
{
    const auto forward = [](const std::function<void(sd_bus_message*)>& handler) {
        return [&handler](sd_bus_message* signal) {
            if (handler)
                handler(signal);
        };
    };
    m_listening = true;
    for (const char* event : mirroredEvents) {
        const bool isDocument = qstrncmp(event, "document:", 9) == 0;
        m_listening = m_listening
            && m_calls.addMatch(matchRuleOf(event).constData(),
                forward(isDocument ? m_handlers.documentEvent : m_handlers.objectEvent));
    }
    if (m_handlers.connected)
        m_handlers.connected();
    m_eventsRegistered = false;
    m_calls.setDirectsChanged(nullptr);
    dropDirectNotifiers();
    m_notifier.reset();
    m_drainQueued = false; // a queued read went with the notifier
    m_deadlineTimer.reset();
    m_batchTimer.reset();
    // Events (and fills in the background) are read by the event loop of the thread that made the connection.
    if (m_listening && QAbstractEventDispatcher::instance()) {
        m_notifier = std::make_unique<QSocketNotifier>(m_calls.fd(), QSocketNotifier::Read);
        // Change events matter only to the next scan, which reads what is left first: they are read in
        // batches, so that a page that keeps changing wakes the reader once in a while, not for every change.
        m_batchTimer = std::make_unique<QTimer>();
        m_batchTimer->setSingleShot(true);
        m_batchTimer->setInterval(eventBatchMs);
        QObject::connect(m_batchTimer.get(), &QTimer::timeout, m_batchTimer.get(), [this] {
            setReading(true);
            drainEvents();
        });
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
            if (m_calls.backgroundCount() > 0) {
                drainEvents();
                return;
            }
            waitForBatch();
        });
        m_deadlineTimer = std::make_unique<QTimer>();
        m_deadlineTimer->setSingleShot(true);
        QObject::connect(m_deadlineTimer.get(), &QTimer::timeout, m_deadlineTimer.get(), [this] { drainEvents(); });
        m_calls.setDirectsChanged([this] { followDirects(); });
        followDirects();
    }
}

void Connection::followDirects()
{
    const QList<int> fds = m_calls.directFds();
    for (auto it = m_directNotifiers.begin(); it != m_directNotifiers.end();) {
        if (fds.contains(it.key())) {
            ++it;
            continue;
        }
        // Possibly the notifier whose signal is being handled: it goes once that is done.
        it.value()->setEnabled(false);
        it.value()->deleteLater();
        it = m_directNotifiers.erase(it);
    }
    for (const int fd : fds) {
        if (m_directNotifiers.contains(fd))
            continue;
        // Replies to calls in the background are read as they arrive; anything else the peer sends waits with
        // the bus's events, so that a peer sending without pause wakes the reader once in a while.
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        notifier->setEnabled(m_notifier->isEnabled());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
            if (m_calls.backgroundCount() > 0)
                drainEvents();
            else
                waitForBatch();
        });
        m_directNotifiers.insert(fd, notifier);
    }
}

void Connection::setReading(bool on)
{
    m_notifier->setEnabled(on);
    for (QSocketNotifier* notifier : std::as_const(m_directNotifiers))
        notifier->setEnabled(on);
}

void Connection::waitForBatch()
{
    setReading(false);
    if (!m_batchTimer->isActive())
        m_batchTimer->start();
}

void Connection::dropDirectNotifiers()
{
    qDeleteAll(std::exchange(m_directNotifiers, {}));
}

// Asks the registry to have applications announce the changes (or to stop); every application's
// bridge switches its events on for as long as someone listens.
void Connection::registerEvents(bool on)
{
    const auto send = [this](bool registering) {
        for (const char* event : mirroredEvents) {
            AtspiCalls::Arguments arguments = registering
                ? AtspiCalls::Arguments(
                    [event](sd_bus_message* call) { return sd_bus_message_append(call, "sass", event, 0, ""); })
                : AtspiCalls::Arguments(
                    [event](sd_bus_message* call) { return sd_bus_message_append(call, "s", event); });
            m_calls.call(registryName, "/org/a11y/atspi/registry", "org.a11y.atspi.Registry",
                registering ? "RegisterEvent" : "DeregisterEvent", std::move(arguments), nullptr,
                [](AtspiCalls::Outcome, sd_bus_message*) {});
        }
    };
    if (m_eventsRegistered)
        send(false); // a browser started since needs registering again
    if (on)
        send(true);
    m_calls.run();
    m_eventsRegistered = on;
}

sd_bus* Connection::sessionBus()
{
    if (m_session && sd_bus_is_open(m_session.get()) > 0)
        return m_session.get();
    m_session.reset();
    SdBus::FlushingBus bus;
    const int r = sd_bus_open_user(SdBus::out(bus));
    if (r < 0) {
        const QString reason = QString::fromUtf8(std::strerror(-r));
        if (m_sessionMissing.holds(reason))
            VeyraLog::participant().error(u"No session bus for accessibility: "_s + reason);
        return nullptr;
    }
    if (m_sessionMissing.over())
        VeyraLog::participant().info(u"The session bus for accessibility is reached again"_s);
    m_session = std::move(bus);
    return m_session.get();
}

// Calls a method of the accessibility bus launcher or its status object on the session bus; the reply when it
// came and is of replySignature.
SdBus::Message Connection::callLauncher(
    const char* interface, const char* method, const AtspiCalls::Arguments& arguments, const char* replySignature)
{
    const std::lock_guard lock(m_sessionMutex);
    sd_bus* bus = sessionBus();
    if (!bus)
        return nullptr;
    const auto close = qScopeGuard([this] { closeSessionBus(); });
    SdBus::Message call;
    SdBus::Message reply;
    SdBus::Error error;
    int r = sd_bus_message_new_method_call(bus, SdBus::out(call), "org.a11y.Bus", "/org/a11y/bus", interface, method);
    if (r >= 0 && arguments)
        r = arguments(call.get());
    if (r >= 0)
        r = sd_bus_call(
            bus, call.get(), quint64(AtspiAccessibilityApi::callTimeoutMs) * 1000u, &error, SdBus::out(reply));
    if (r < 0) {
        // Said once while it lasts, and again when the reason changes or the launcher answers.
        const QString reason = QString::fromUtf8(error.message ? error.message : std::strerror(-r));
        if (m_launcherSilent.holds(QByteArray(method), reason))
            VeyraLog::participant().debug(
                u"Accessibility bus launcher did not answer "_s + QString::fromUtf8(method) + u": "_s + reason);
        return nullptr;
    }
    if (m_launcherSilent.over(QByteArray(method)))
        VeyraLog::participant().debug(
            u"Accessibility bus launcher answers "_s + QString::fromUtf8(method) + u" again"_s);
    if (sd_bus_message_has_signature(reply.get(), replySignature) <= 0)
        return nullptr;
    return reply;
}

QString Connection::accessibilityBusAddress()
{
    const SdBus::Message reply = callLauncher("org.a11y.Bus", "GetAddress", nullptr, "s");
    if (!reply)
        return {};
    QString result;
    AtspiReply::readString(reply.get(), result);
    return result;
}

// The connection to the accessibility bus, made on first use and again after it closed.
bool Connection::ensureConnection()
{
    if (m_calls.isConnected())
        return true;
    const qint64 now = m_clock.monotonicMilliseconds();
    if (m_lastConnectAttempt && now - *m_lastConnectAttempt < m_reconnectInterval)
        return false;
    // Each failed attempt may ask the session bus to start the launcher: while none can be had, ask less often.
    if (m_lastConnectAttempt && m_busMissing.isLogged())
        m_reconnectInterval = std::min(m_reconnectInterval * 2, longestReconnectIntervalMs);
    m_lastConnectAttempt = now;
    m_calls.disconnect();
    const QString address = accessibilityBusAddress();
    if (address.isEmpty()) {
        if (m_busMissing.holds())
            VeyraLog::participant().notice(u"The accessibility bus is not available"_s);
        return false;
    }
    QByteArray error;
    if (!m_calls.connect(address.toUtf8(), error)) {
        if (m_busMissing.holds(QString::fromUtf8(error)))
            VeyraLog::participant().notice(u"Cannot connect to the accessibility bus: "_s + QString::fromUtf8(error));
        return false;
    }
    if (m_busMissing.over())
        VeyraLog::participant().info(u"The accessibility bus is reached again"_s);
    m_reconnectInterval = reconnectIntervalMs;
    listen();
    return true;
}

void Connection::noteUnavailable(const QByteArray& busName, AtspiCalls::Outcome outcome)
{
    if (m_unavailable.contains(busName))
        return;
    m_unavailable.insert(busName, outcome);
    // A peer that stays frozen or gone is logged once, and again after it answered a scan.
    if (!m_unavailableLog.holds(busName, QString::number(int(outcome))))
        return;
    VeyraLog::participant().notice(outcome == AtspiCalls::Outcome::unresponsive
            ? u"Accessibility peer "_s + QString::fromUtf8(busName)
                + u" did not answer in time; not asked again in this scan"_s
            : u"Accessibility peer "_s + QString::fromUtf8(busName) + u" is gone"_s);
}

void Connection::forgetLoggedAnswering()
{
    m_unavailableLog.keepOnly([this](const QByteArray& busName) { return m_unavailable.contains(busName); });
}

} // namespace AtspiReader
