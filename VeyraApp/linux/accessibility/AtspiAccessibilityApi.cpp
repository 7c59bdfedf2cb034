#include "linux/accessibility/AtspiAccessibilityApi.h"

#include "linux/accessibility/AtspiReader.h"
#include "linux/accessibility/AtspiRoles.h"
#include "logging/VeyraLog.h"

#include <QScopeGuard>
#include <QThread>
#include <cstring>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;
using namespace AtspiReader;

AtspiAccessibilityApi::AtspiAccessibilityApi(const Clock& clock)
    : d(std::make_unique<Private>(clock))
{ }

AtspiAccessibilityApi::Private::Private(const Clock& clock)
    : connection(clock)
{
    connection.setHandlers({
        [this](sd_bus_message* signal) { mirror.onChange(signal); },
        [this](sd_bus_message* signal) { mirror.onDocumentEvent(signal); },
        [this] {
            if (connection.calls().backgroundCount() == 0) {
                reader.forgetBackgroundWalks();
                fill.forgetFilling();
            }
        },
        [this] { mirror.forgetMirrors(); },
    });
    mirror.announcedUnknown
        = [this](const QByteArray& busName, const QByteArray& path) { checks.noteAnnouncedUnknown(busName, path); };
}

void AtspiAccessibilityApi::Private::reset()
{
    versionsOff = true;
    connection.drainEvents();
    if (connection.calls().backgroundCount() == 0)
        reader.forgetBackgroundWalks();
    connection.forgetLoggedAnswering();
    if (mirror.mirrored().isEmpty()) {
        mirror.clear();
        reader.keepRoleNamesOf([](const QByteArray&) { return false; });
        connection.forgetUnavailable();
        reader.forgetApplications();
        if (connection.eventsRegistered())
            connection.registerEvents(false);
        return;
    }
    const bool anyUnavailable = !connection.unavailable().isEmpty();
    const QSet<QByteArray> refilled = mirror.beginScan();
    reader.keepRoleNamesOf([this, &refilled](const QByteArray& busName) {
        return mirror.mirrored().contains(busName) && !refilled.contains(busName);
    });
    checks.forget(refilled);
    // The process behind a bus name stays while the name does: listed again when one left, or now and then.
    reader.forgetApplications(anyUnavailable);
    connection.forgetUnavailable();
    mirror.markAnnouncingStale();
    checks.checkChanges();
    // What is stale is read now, in one pipelined round with the checks, and what the checks found after; the
    // windows whose fill waits are read by it.
    std::function<bool(const QByteArray&)> waiting;
    if (fill.isWaitingAny())
        waiting = [this](const QByteArray& key) { return fill.inWaitingWindow(key); };
    const bool refreshed = reader.refreshStale(waiting);
    checks.placeAnnounced();
    // What was kept answers as its version says only once everything stale was read again.
    versionsOff = !reader.refreshStale(waiting) || !refreshed;
    if (mirror.mirrored().isEmpty() && connection.eventsRegistered())
        connection.registerEvents(false);
}

void AtspiAccessibilityApi::Private::expireIfStale()
{
    // One reading of the clock per call: restart() answers the time since the last use.
    if (!reader.lastUse.isValid()) {
        reader.lastUse.start();
    } else if (reader.lastUse.restart() > cacheIdleMs) {
        reset();
        reader.lastUse.start();
    }
}

struct AtspiAccessibilityApi::ReaderThread {
    QThread thread;
    QObject* context = new QObject;
};

AtspiAccessibilityApi::~AtspiAccessibilityApi()
{
    if (!m_reader)
        return;
    stopReading(); // a scan under way on the reader's thread ends now
    // What the reader's thread made (the connection's notifier and timers) ends on that thread.
    QMetaObject::invokeMethod(
        m_reader->context,
        [this] {
            d.reset();
            m_reader->context->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    m_reader->thread.quit();
    m_reader->thread.wait();
}

void AtspiAccessibilityApi::readOnOwnThread()
{
    if (m_reader)
        return;
    m_reader = std::make_unique<ReaderThread>();
    m_reader->thread.setObjectName(u"accessibility reader"_s);
    m_reader->context->moveToThread(&m_reader->thread);
    m_reader->thread.start();
}

void AtspiAccessibilityApi::stopReading()
{
    d->connection.calls().stop();
}

QObject* AtspiAccessibilityApi::readerContext()
{
    return m_reader ? m_reader->context : nullptr;
}

bool AtspiAccessibilityApi::AXIsProcessTrusted()
{
    if (d->connection.accessibilityBusAddress().isEmpty())
        return false;
    const SdBus::Message reply = d->connection.callLauncher(
        "org.freedesktop.DBus.Properties", "Get", propertyOf("org.a11y.Status", "IsEnabled"), "v");
    if (!reply)
        return false;
    int enabled = 0;
    if (!AtspiReply::enterVariant(reply.get(), "b") || sd_bus_message_read_basic(reply.get(), 'b', &enabled) <= 0)
        enabled = 0;
    return enabled != 0;
}

bool AtspiAccessibilityApi::AXIsProcessTrustedWithOptions(bool prompt)
{
    const bool trusted = AXIsProcessTrusted();
    if (trusted || !prompt)
        return trusted;
    const std::lock_guard lock(d->connection.sessionMutex());
    sd_bus* bus = d->connection.sessionBus();
    if (!bus)
        return false;
    const auto close = qScopeGuard([this] { d->connection.closeSessionBus(); });
    // The answer is not awaited: the next trust check sees the new state.
    SdBus::Message call;
    int r = sd_bus_message_new_method_call(
        bus, SdBus::out(call), "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set");
    if (r >= 0)
        r = sd_bus_message_append(call.get(), "ssv", "org.a11y.Status", "IsEnabled", "b", 1);
    if (r >= 0)
        r = sd_bus_message_set_expect_reply(call.get(), 0);
    if (r >= 0)
        r = sd_bus_send(bus, call.get(), nullptr);
    if (r >= 0)
        r = sd_bus_flush(bus);
    if (r < 0) {
        VeyraLog::participant().notice(
            u"Cannot ask the accessibility bus to switch accessibility on: "_s + QString::fromUtf8(std::strerror(-r)));
        return false;
    }
    VeyraLog::participant().info(u"Asked the accessibility bus to switch accessibility on"_s);
    return false;
}

AXElement AtspiAccessibilityApi::AXUIElementCreateApplication(qint32 processIdentifier)
{
    d->expireIfStale();
    if (processIdentifier <= 0 || !d->connection.ensureConnection())
        return {};
    const std::optional<QByteArray> busName = d->reader.busNameOfProcess(processIdentifier);
    if (!busName)
        return {};
    d->reader.readToolkit(*busName, processIdentifier);
    return d->mirror.element(*busName, rootPath, true);
}

namespace {

// What an attribute reads: the field, and whether its value is the list of children; 0 for one not served.
struct AttributeField {
    uint field = 0;
    bool withChildren = false;
};

// Whether the attribute is this name: a comparison of known length, done inline.
template <std::size_t size> bool isAttribute(QStringView attribute, const char16_t (&name)[size])
{
    return attribute.size() == qsizetype(size - 1)
        && std::memcmp(attribute.utf16(), name, (size - 1) * sizeof(char16_t)) == 0;
}

AttributeField fieldOf(QStringView attribute)
{
    // By length first: the walk asks for these attributes many times per element.
    switch (attribute.size()) {
    case 5:
        return isAttribute(attribute, u"AXURL") ? AttributeField { documentField } : AttributeField {};
    case 6:
        return isAttribute(attribute, u"AXRole") ? AttributeField { roleField } : AttributeField {};
    case 7:
        return isAttribute(attribute, u"AXTitle") ? AttributeField { nameField }
            : isAttribute(attribute, u"AXValue")  ? AttributeField { textField }
                                                  : AttributeField {};
    case 9:
        return isAttribute(attribute, u"AXWindows") ? AttributeField { childrenField, true } : AttributeField {};
    case 10:
        return isAttribute(attribute, u"AXChildren") ? AttributeField { childrenField, true }
            : isAttribute(attribute, u"AXDocument")  ? AttributeField { documentField }
                                                     : AttributeField {};
    case 13:
        return isAttribute(attribute, u"AXDescription") ? AttributeField { descriptionField } : AttributeField {};
    case 17:
        return isAttribute(attribute, u"AXRoleDescription") ? AttributeField { roleNameField } : AttributeField {};
    default:
        return {};
    }
}

} // namespace

int AtspiAccessibilityApi::AXUIElementCopyAttributeValue(
    const AXElement& element, const QString& attribute, AXValue& value)
{
    const int code = d->copyAttributeValue(element, attribute, value);
    // A read that did not come through leaves out what it would have led to: what is found meanwhile is not
    // what the versions promise, so none is handed out for the rest of the scan.
    if (code == AXError::cannotComplete || code == AXError::invalidElement || code == AXError::apiDisabled)
        d->versionsOff = true;
    return code;
}

quint64 AtspiAccessibilityApi::subtreeVersion(const AXElement& element)
{
    const auto* id = element.as<NodeId>();
    if (!id)
        return 0;
    d->expireIfStale();
    if (d->versionsOff || d->fill.inFillingWindow(id->key))
        return 0;
    return d->mirror.subtreeVersion(id->key);
}

int AtspiAccessibilityApi::Private::copyAttributeValue(
    const AXElement& element, const QString& attribute, AXValue& value)
{
    value = std::monostate {};
    const auto* id = element.as<NodeId>();
    if (!id)
        return AXError::invalidElement;
    expireIfStale();
    // "AXHelp" has no getter in AT-SPI; AXWindows is an application's.
    const auto [field, withChildren] = fieldOf(attribute);
    if (!field || (attribute.size() == 9 && !id->isApplication))
        return AXError::attributeUnsupported;
    const int depth = !withChildren ? 0 : id->isApplication ? 1 : subtreeDepth;
    const int budget = !withChildren ? 1 : id->isApplication ? windowListElements : subtreeElements;

    if (connection.isUnavailable(id->busName))
        return connection.unavailable().value(id->busName) == AtspiCalls::Outcome::gone ? AXError::invalidElement
                                                                                        : AXError::cannotComplete;
    if (!connection.ensureConnection())
        return AXError::apiDisabled;
    const QByteArray& key = id->key;
    const uint readField = field == roleNameField ? roleField : field;
    // What lies in a window being filled in the background waits for the fill; the window's own fields do not.
    if (!id->isApplication && fill.inFillingWindow(key) && (withChildren || !fill.isFilling(key)))
        return AXError::cannotComplete;
    auto found = mirror.nodes().constFind(key);
    if (reader.needsPrefetch(found, readField, withChildren)) {
        if (!mirror.handles().contains(key))
            mirror.element(id->busName, id->path, id->isApplication); // a handle from before the last scan
        if (withChildren && !id->isApplication && fill.fillInBackground(*id, key))
            return AXError::cannotComplete;
        // A peer whose reads took this scan's share is not waited for again until the next scan.
        if (scanBudget.isSpent(id->busName))
            return AXError::cannotComplete;
        const qint64 startedAt = scanBudget.start();
        const bool complete = reader.prefetch(*id, depth, budget, scanBudget.remaining(id->busName));
        if (scanBudget.charge(id->busName, startedAt, !complete))
            VeyraLog::participant().notice(u"Reading the accessibility tree of "_s + QString::fromUtf8(id->busName)
                + u" took longer than "_s + QString::number(scanBudget.perPeerMilliseconds())
                + u" ms in this scan; the rest is read between scans"_s);
        if (!complete)
            return AXError::cannotComplete;
        found = mirror.nodes().constFind(key);
    }
    if (connection.isUnavailable(id->busName))
        return connection.unavailable().value(id->busName) == AtspiCalls::Outcome::gone ? AXError::invalidElement
                                                                                        : AXError::cannotComplete;

    if (found == mirror.nodes().cend() || !(found->known & readField))
        return AXError::cannotComplete;
    if (field == roleNameField && !(found->failed & roleField) && !reader.roleName(id->busName, found->role)) {
        const quint32 role = found->role; // the table may change below
        reader.requestRoleName(*id, role);
        connection.calls().run();
        const std::optional<QString>* roleName = reader.roleName(id->busName, role);
        if (!roleName || (*roleName)->isNull())
            return AXError::noValue;
        value = **roleName;
        return AXError::success;
    }
    return serve(*id, attribute, field, *found, value);
}

int AtspiAccessibilityApi::Private::serve(
    const NodeId& id, const QString& attribute, uint field, const NodeData& data, AXValue& value) const
{
    const uint readField = field == roleNameField ? roleField : field;
    if (data.failed & readField)
        return AXError::noValue;
    switch (static_cast<Field>(field)) {
    case roleField:
        value = AtspiRoles::axRole(data.role);
        break;
    case nameField:
        value = AtspiRoles::isWindowRole(data.role) ? AtspiText::withoutBrowserSuffix(data.name) : data.name;
        break;
    case descriptionField:
        value = data.description;
        break;
    case roleNameField: {
        const std::optional<QString>* roleName = reader.roleName(id.busName, data.role);
        if (!roleName || (*roleName)->isNull())
            return AXError::noValue;
        value = **roleName;
        break;
    }
    case textField:
        value = data.text;
        break;
    case documentField:
        if (attribute.size() == 10) { // "AXDocument"
            value = data.documentUrl;
        } else {
            const QUrl url(data.documentUrl);
            if (!url.isValid())
                return AXError::noValue;
            value = url;
        }
        break;
    case childrenField:
        if (id.isApplication && attribute.size() == 9) { // "AXWindows"
            QList<AXElement> windows;
            for (const AXElement& child : data.children) {
                const auto* childId = child.as<NodeId>();
                const auto childData = mirror.nodes().constFind(childId->key);
                if (childData != mirror.nodes().cend() && !(childData->failed & roleField)
                    && AtspiRoles::isWindowRole(childData->role))
                    windows.append(child);
            }
            value = windows;
        } else {
            value = data.children;
        }
        break;
    }
    return AXError::success;
}

bool AtspiAccessibilityApi::Private::serveRead(const NodeId& id, QHash<QByteArray, NodeData>::const_iterator found,
    const QString& attribute, AXValue& value, int& code) const
{
    value = std::monostate {};
    const auto [field, withChildren] = fieldOf(attribute);
    if (!field || (attribute.size() == 9 && !id.isApplication)) {
        code = AXError::attributeUnsupported;
        return true;
    }
    const uint readField = field == roleNameField ? roleField : field;
    if (reader.needsPrefetch(found, readField, withChildren))
        return false;
    // A role's name not asked of its peer yet is to be asked for.
    if (field == roleNameField && !(found->failed & roleField) && !reader.roleName(id.busName, found->role))
        return false;
    code = serve(id, attribute, field, *found, value);
    return true;
}

void AtspiAccessibilityApi::AXUIElementCopyMultipleAttributeValues(
    const AXElement& element, std::span<const QString> attributes, std::span<AXValue> values, std::span<int> codes)
{
    std::size_t index = 0;
    const auto* id = element.as<NodeId>();
    if (id) {
        d->expireIfStale();
        // Served from what was read while no attribute needs a call; from the first one that does, one by one.
        if (!d->connection.isUnavailable(id->busName) && d->connection.calls().isConnected()
            && !d->fill.isFillingAny()) {
            const auto found = d->mirror.nodes().constFind(id->key);
            while (
                index < attributes.size() && d->serveRead(*id, found, attributes[index], values[index], codes[index]))
                ++index;
        }
    }
    for (; index < attributes.size(); ++index)
        codes[index] = AXUIElementCopyAttributeValue(element, attributes[index], values[index]);
}

int AtspiAccessibilityApi::AXUIElementSetAttributeValue(const AXElement& element, const QString&, bool)
{
    // AT-SPI has no per-application switch that opens a tree: nothing to set.
    return element.isNull() ? AXError::invalidElement : AXError::attributeUnsupported;
}

void AtspiAccessibilityApi::setFillsNewWindowsInBackground(bool inBackground)
{
    d->fill.setOn(inBackground);
}

void AtspiAccessibilityApi::setWatchedText(std::function<bool(const QString& text)> isWatched)
{
    d->mirror.isWatched = std::move(isWatched);
}

void AtspiAccessibilityApi::beginScan()
{
    d->connection.calls().resume();
    d->scanBudget.beginScan();
    d->reset();
    d->reader.lastUse.start();
}

qsizetype AtspiAccessibilityApi::mirroredObjectCount() const
{
    return d->mirror.mirroredObjectCount();
}

quint64 AtspiAccessibilityApi::callCount() const
{
    return d->connection.calls().sentCount();
}

quint64 AtspiAccessibilityApi::directCallCount() const
{
    return d->connection.calls().sentDirectCount();
}
