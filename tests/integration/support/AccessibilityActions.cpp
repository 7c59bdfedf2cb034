#include "integration/support/AccessibilityActions.h"

#include "integration/support/AccessibilityReading.h"
#include "integration/support/AccessibilityRig.h"
#include "linux/accessibility/AtspiAccessibilityApi.h"
#include "linux/accessibility/AtspiCalls.h"
#include "linux/accessibility/AtspiReader.h"

#include <QTest>
#include <QtDebug>
#include <systemd/sd-bus.h>

using namespace Qt::StringLiterals;

namespace AccessibilityActions {

namespace {

constexpr int callTimeoutMs = 2000;
constexpr int maxElements = 4000;
constexpr char actionInterface[] = "org.a11y.atspi.Action";

const AtspiReader::NodeId* idOf(const AXElement& element)
{
    return element.as<AtspiReader::NodeId>();
}

// The two 32-bit words of an "au" state set as one 64-bit set.
bool readStateSet(sd_bus_message* reply, quint64& states)
{
    if (sd_bus_message_enter_container(reply, 'a', "u") <= 0)
        return false;
    states = 0;
    uint32_t word = 0;
    int index = 0;
    int r = 0;
    while ((r = sd_bus_message_read_basic(reply, 'u', &word)) > 0) {
        if (index < 2)
            states |= quint64(word) << (32 * index);
        ++index;
    }
    return r == 0 && sd_bus_message_exit_container(reply) >= 0;
}

// The names of an "a(sss)" of Action.GetActions: (name, description, key binding) each.
bool readActionNames(sd_bus_message* reply, QStringList& names)
{
    if (sd_bus_message_enter_container(reply, 'a', "(sss)") <= 0)
        return false;
    const char* name = nullptr;
    const char* description = nullptr;
    const char* keys = nullptr;
    int r = 0;
    while ((r = sd_bus_message_read(reply, "(sss)", &name, &description, &keys)) > 0)
        names.append(QString::fromUtf8(name));
    return r == 0 && sd_bus_message_exit_container(reply) >= 0;
}

} // namespace

Reader::Reader()
    : m_calls(std::make_unique<AtspiCalls>(callTimeoutMs, 64))
{
    const QString address = AccessibilityRig::accessibilityBusAddress();
    QByteArray error;
    if (address.isEmpty() || !m_calls->connect(address.toUtf8(), error))
        qWarning() << "AccessibilityActions: no accessibility bus" << error;
}

Reader::~Reader() = default;

bool Reader::isConnected() const
{
    return m_calls->isConnected();
}

QStringList Reader::windowTitles(qint64 pid)
{
    AtspiAccessibilityApi api;
    QStringList titles;
    const AXElement application = api.AXUIElementCreateApplication(qint32(pid));
    for (const AXElement& window : AccessibilityReading::elements(api, application, u"AXChildren"_s))
        titles.append(AccessibilityReading::stringAttribute(api, window, u"AXTitle"_s));
    return titles;
}

QList<Control> Reader::controls(qint64 pid, const QString& windowTitle)
{
    // A reader of its own each time: what it read last time may be stale, and a Qt program announces few changes.
    AtspiAccessibilityApi api;
    QList<Control> found;
    QList<qsizetype> windowOf; // index in `found` of each element's window
    const AXElement application = api.AXUIElementCreateApplication(qint32(pid));
    // Every child of the application: "AXWindows" leaves out the alerts (a question box is one).
    for (const AXElement& window : AccessibilityReading::elements(api, application, u"AXChildren"_s)) {
        const QString title = AccessibilityReading::stringAttribute(api, window, u"AXTitle"_s);
        if (!windowTitle.isEmpty() && !title.contains(windowTitle))
            continue;
        QList<AXElement> pending { window };
        const qsizetype windowIndex = found.size();
        while (!pending.isEmpty() && found.size() < maxElements) {
            const AXElement element = pending.takeFirst();
            Control control;
            control.element = element;
            control.window = title;
            control.name = AccessibilityReading::stringAttribute(api, element, u"AXTitle"_s);
            control.role = AccessibilityReading::stringAttribute(api, element, u"AXRoleDescription"_s);
            found.append(control);
            windowOf.append(windowIndex);
            pending = AccessibilityReading::elements(api, element, u"AXChildren"_s) + pending;
        }
    }
    // Every element's states in one pipelined round.
    for (Control& control : found) {
        const auto* id = idOf(control.element);
        if (!id)
            continue;
        m_calls->call(id->busName, id->path, AtspiReader::accessibleInterface, "GetState", nullptr, "au",
            [&control](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                if (outcome == AtspiCalls::Outcome::replied)
                    readStateSet(reply, control.states);
            });
    }
    m_calls->run();
    for (qsizetype i = 0; i < found.size(); ++i)
        found[i].windowShowing = found.at(windowOf.at(i)).has(showing);
    return found;
}

Control Reader::find(qint64 pid, const QString& name, const QString& role, const QString& windowTitle)
{
    for (const Control& control : controls(pid, windowTitle)) {
        if (control.has(visible) && control.name == name && (role.isEmpty() || control.role == role))
            return control;
    }
    return {};
}

Control Reader::waitFor(qint64 pid, const QString& name, const QString& role, int timeoutMs)
{
    Control control;
    (void)QTest::qWaitFor(
        [&] {
            control = find(pid, name, role);
            return !control.isNull();
        },
        timeoutMs);
    return control;
}

Control Reader::focused(qint64 pid)
{
    // The focus scopes around the focused control say they have the focus too: the deepest, last in tree order, is it.
    Control found;
    for (const Control& control : controls(pid)) {
        if (control.has(visible) && control.has(AccessibilityActions::focused))
            found = control;
    }
    return found;
}

QStringList Reader::names(qint64 pid, const QString& windowTitle)
{
    QStringList result;
    for (const Control& control : controls(pid, windowTitle)) {
        if (control.has(visible) && !control.name.isEmpty())
            result.append(control.name + u" ("_s + control.role + u')');
    }
    return result;
}

QStringList Reader::actionNames(const AXElement& element)
{
    const auto* id = idOf(element);
    QStringList names;
    if (!id)
        return names;
    m_calls->call(id->busName, id->path, actionInterface, "GetActions", nullptr, "a(sss)",
        [&names](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            if (outcome == AtspiCalls::Outcome::replied)
                readActionNames(reply, names);
        });
    m_calls->run();
    return names;
}

bool Reader::doAction(const AXElement& element, const QString& action)
{
    const auto* id = idOf(element);
    const qsizetype index = actionNames(element).indexOf(action);
    if (!id || index < 0)
        return false;
    bool done = false;
    m_calls->call(
        id->busName, id->path, actionInterface, "DoAction",
        [index](sd_bus_message* call) { return sd_bus_message_append(call, "i", int32_t(index)); }, "b",
        [&done](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
            int answer = 0;
            done = outcome == AtspiCalls::Outcome::replied && sd_bus_message_read_basic(reply, 'b', &answer) > 0
                && answer != 0;
        });
    m_calls->run();
    return done;
}

QString Reader::activate(const Control& control)
{
    if (control.isNull())
        return u"no such element"_s;
    const QStringList offered = actionNames(control.element);
    for (const QString& action : { u"Press"_s, u"Toggle"_s }) {
        if (offered.contains(action))
            return doAction(control.element, action) ? QString() : action + u" on \""_s + control.name + u"\" failed"_s;
    }
    return u"\""_s + control.name + u"\" ("_s + control.role + u") offers no press or toggle, only: "_s
        + offered.join(u", "_s);
}

QList<Reader::Reading> Reader::readings(const QList<Control>& controls)
{
    QList<Reading> found(controls.size());
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const auto* id = idOf(controls.at(i).element);
        if (!id)
            continue;
        Reading& reading = found[i];
        m_calls->call(
            id->busName, id->path, "org.a11y.atspi.Component", "GetExtents",
            [](sd_bus_message* call) { return sd_bus_message_append(call, "u", uint32_t(0)); }, "(iiii)",
            [&reading](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                int32_t x = 0, y = 0, width = 0, height = 0;
                if (outcome == AtspiCalls::Outcome::replied
                    && sd_bus_message_read(reply, "(iiii)", &x, &y, &width, &height) > 0)
                    reading.extents = QRect(x, y, width, height);
            });
        m_calls->call(
            id->busName, id->path, "org.a11y.atspi.Text", "GetText",
            [](sd_bus_message* call) { return sd_bus_message_append(call, "ii", int32_t(0), int32_t(-1)); }, "s",
            [&reading](AtspiCalls::Outcome outcome, sd_bus_message* reply) {
                const char* text = nullptr;
                if (outcome == AtspiCalls::Outcome::replied && sd_bus_message_read_basic(reply, 's', &text) > 0)
                    reading.text = QString::fromUtf8(text ? text : "");
            });
    }
    m_calls->run();
    return found;
}

} // namespace AccessibilityActions
