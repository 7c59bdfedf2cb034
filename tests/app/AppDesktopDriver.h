#pragma once

// What the tests of the running program use to meet it as a user does on the rig's X display: a window manager,
// the program's elements as the accessibility bus shows them (name, role, place on the screen), the mouse and
// keys through xdotool, and screenshots kept as artifacts.

#include "integration/support/DesktopWindows.h"
#include "integration/support/TestTrayWatcher.h"
#include "integration/support/VeyraAppRun.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <atspi/atspi.h>
#include <functional>
#include <memory>

namespace AppDesktopDriver {

using namespace Qt::StringLiterals;

// An element of the program's accessibility tree.
struct Element {
    QString name;
    QString role;
    QRect extents; // on the screen
    bool showing = false;
    bool focused = false;
    bool checked = false;
};

inline QString fromGlib(gchar* text)
{
    const QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

// Every element of the program with process id `pid` on the accessibility bus, its windows first, in tree order.
inline QList<Element> elements(qint64 pid, int maxElements = 4000)
{
    static const bool initialised = [] {
        atspi_init();
        return true;
    }();
    Q_UNUSED(initialised);
    QList<Element> found;
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return found;
    const int applications = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < applications && found.isEmpty(); ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (qint64(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            atspi_accessible_clear_cache(application);
            QList<AtspiAccessible*> pending { application };
            g_object_ref(application);
            while (!pending.isEmpty() && found.size() < maxElements) {
                AtspiAccessible* element = pending.takeFirst();
                Element entry;
                entry.name = fromGlib(atspi_accessible_get_name(element, nullptr));
                entry.role = fromGlib(atspi_accessible_get_role_name(element, nullptr));
                if (AtspiComponent* component = atspi_accessible_get_component_iface(element)) {
                    if (AtspiRect* rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
                        entry.extents = QRect(rect->x, rect->y, rect->width, rect->height);
                        g_free(rect);
                    }
                    g_object_unref(component);
                }
                if (AtspiStateSet* states = atspi_accessible_get_state_set(element)) {
                    entry.showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
                    entry.focused = atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
                    entry.checked = atspi_state_set_contains(states, ATSPI_STATE_CHECKED);
                    g_object_unref(states);
                }
                found.append(entry);
                const int children = atspi_accessible_get_child_count(element, nullptr);
                QList<AtspiAccessible*> below;
                for (int c = 0; c < children && c < 500; ++c)
                    if (AtspiAccessible* child = atspi_accessible_get_child_at_index(element, c, nullptr))
                        below.append(child);
                pending = below + pending;
                g_object_unref(element);
            }
            for (AtspiAccessible* left : pending)
                g_object_unref(left);
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return found;
}

// The first showing element of that name (and role, when given) on the screen; null extents when there is none.
inline Element find(qint64 pid, const QString& name, const QString& role = {})
{
    for (const Element& element : elements(pid))
        if (element.showing && element.name == name && (role.isEmpty() || element.role == role)
            && element.extents.width() > 0)
            return element;
    return {};
}

// Spins until `find` gives the element; null extents after the timeout.
inline Element waitFor(qint64 pid, const QString& name, const QString& role = {}, int timeoutMs = 10000)
{
    Element element;
    (void)QTest::qWaitFor(
        [&] {
            element = find(pid, name, role);
            return element.extents.isValid();
        },
        timeoutMs);
    return element;
}

// Every showing name of the program, for failure messages and for texts.
inline QStringList names(qint64 pid)
{
    QStringList result;
    for (const Element& element : elements(pid))
        if (element.showing && !element.name.isEmpty())
            result.append(element.name);
    return result;
}

// Every element of that name with its role, place and state, for failure messages.
inline QString describe(qint64 pid, const QString& name)
{
    QStringList result;
    for (const Element& element : elements(pid))
        if (element.name == name)
            result.append(element.role + u" at "_s + QString::number(element.extents.x()) + u','
                + QString::number(element.extents.y()) + u' ' + QString::number(element.extents.width()) + u'x'
                + QString::number(element.extents.height()) + (element.showing ? u" showing"_s : u" hidden"_s));
    return name + u": "_s + (result.isEmpty() ? u"none"_s : result.join(u"; "_s));
}

// The pointer moves there first and rests a moment, as a hand does: a Qt Quick window takes a press only once the
// pointer has entered it.
inline void click(QPoint point)
{
    DesktopWindows::run(u"xdotool"_s, { u"mousemove"_s, QString::number(point.x()), QString::number(point.y()) });
    QTest::qWait(150);
    DesktopWindows::run(u"xdotool"_s, { u"click"_s, u"1"_s });
}

inline void click(const Element& element)
{
    click(element.extents.center());
}

// A button inside a row that assistive tools read as one element (the settings window's status rows) has no place of
// its own on the bus: it is the row's right-hand end.
inline void clickRowEnd(const Element& row)
{
    click(QPoint(row.extents.right() - 20, row.extents.center().y()));
}

inline void key(const QString& name)
{
    DesktopWindows::run(u"xdotool"_s, { u"key"_s, name });
}

// The name of the element that has the keyboard focus; empty when none has.
inline QString focusedName(qint64 pid)
{
    for (const Element& element : elements(pid))
        if (element.focused)
            return element.name;
    return {};
}

// Moves the keyboard focus with Tab until it is on the element of that name, as a keyboard user does; false when
// it never gets there.
inline bool tabTo(qint64 pid, const QString& name, int maxTabs = 40)
{
    for (int i = 0; i < maxTabs; ++i) {
        if (focusedName(pid) == name)
            return true;
        key(u"Tab"_s);
        QTest::qWait(60);
    }
    return focusedName(pid) == name;
}

// A window manager for what stacking and focus need (openbox, as on a small desktop); it lives as long as the
// returned process.
inline std::unique_ptr<QProcess> startWindowManager()
{
    if (QStandardPaths::findExecutable(u"openbox"_s).isEmpty())
        return {};
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(u"openbox"_s, { u"--sm-disable"_s });
    if (!process->waitForStarted(5000))
        return {};
    const bool managing = QTest::qWaitFor(
        [] {
            return DesktopWindows::run(u"xprop"_s, { u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s })
                .contains(u"window id"_s);
        },
        10000);
    if (!managing)
        return {};
    return process;
}

inline void stopWindowManager(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(3000))
        process->kill();
    process->waitForFinished(1000);
    process.reset();
}

// The rig's desktop as a test of the running program needs it: a tray that takes the program's icon and, where the
// test looks at stacking and focus, a window manager. launch() brings them up, starts the program and waits for its
// icon; they go when this goes.
class TrayDesktop {
public:
    enum class WindowManager { none, openbox };

    explicit TrayDesktop(WindowManager windowManager = WindowManager::none)
        : m_wantsWindowManager(windowManager == WindowManager::openbox)
    { }
    ~TrayDesktop() { stopWindowManager(m_windowManager); }
    TrayDesktop(const TrayDesktop&) = delete;
    TrayDesktop& operator=(const TrayDesktop&) = delete;

    // False, with the reason in failure(), when a part did not come up or the icon did not register in time.
    bool launch(VeyraAppRun& app, int iconTimeoutMs = 10000)
    {
        if (!m_watcher.start())
            return fail(u"the tray watcher's name is taken"_s);
        if (m_wantsWindowManager && !(m_windowManager = startWindowManager()))
            return fail(u"openbox is needed (scripts/install-deps)"_s);
        if (!app.start())
            return fail(u"the program did not start"_s);
        m_item = m_watcher.waitForItem(iconTimeoutMs);
        return !m_item.isEmpty() || fail(u"the tray icon did not register"_s);
    }
    QString failure() const { return m_failure; }

    TestTrayWatcher& watcher() { return m_watcher; }
    // The program's item on the tray, once launched.
    QString item() const { return m_item; }
    // A click on the icon as the tray passes it on, at the top of the screen where the rig's tray would be.
    bool activate() const { return m_watcher.activate(m_item, QPoint(900, 12)); }

private:
    bool fail(const QString& reason)
    {
        m_failure = reason;
        return false;
    }

    bool m_wantsWindowManager;
    TestTrayWatcher m_watcher;
    std::unique_ptr<QProcess> m_windowManager;
    QString m_item;
    QString m_failure;
};

// The window manager's stacking order, bottom first, as X window ids in decimal.
inline QList<quint64> stacking()
{
    const QString line = DesktopWindows::run(u"xprop"_s, { u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s });
    QList<quint64> ids;
    const QString list = line.section(u'#', 1);
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts))
        ids.append(part.trimmed().toULongLong(nullptr, 16));
    return ids;
}

// The visible windows of exactly that title, as X window ids in decimal.
inline QList<quint64> windowsTitled(const QString& title)
{
    QList<quint64> ids;
    for (const QString& id : DesktopWindows::visibleWindows(title))
        ids.append(id.toULongLong());
    return ids;
}

inline quint64 activeWindow()
{
    return DesktopWindows::run(u"xdotool"_s, { u"getactivewindow"_s }).toULongLong();
}

inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VEYRA_BUILD_DIR) + u"/screenshots"_s;
    QDir().mkpath(dir);
    return dir;
}

// The whole screen, kept as `name`.png among the artifacts.
inline QImage screenshot(const QString& name)
{
    const QString path = screenshotDir() + u'/' + name + u".png"_s;
    QProcess::execute(u"import"_s, { u"-display"_s, qEnvironmentVariable("DISPLAY"), u"-window"_s, u"root"_s, path });
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Mean lightness (0–255) of `area` of `image`.
inline int lightness(const QImage& image, QRect area)
{
    area = area.intersected(image.rect());
    if (area.isEmpty())
        return -1;
    qint64 sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += image.pixelColor(x, y).lightness();
    return int(sum / (qint64(area.width()) * area.height()));
}

// The plain buttons of a window of ours on the screen, top first: the areas of at least 80 × 20 pixels filled with the
// Basic style's button colour. For the buttons whose place the accessibility bus does not give (those of the settings
// window's later tabs report an empty rectangle in Qt 6.4).
inline QList<QRect> plainButtons(const QImage& image, QRect frame)
{
    const QColor fill(0xE0, 0xE0, 0xE0);
    auto near = [&fill](QColor c) {
        return std::abs(c.red() - fill.red()) <= 4 && std::abs(c.green() - fill.green()) <= 4
            && std::abs(c.blue() - fill.blue()) <= 4;
    };
    frame = frame.intersected(image.rect());
    QList<QRect> buttons;
    for (int y = frame.top(); y <= frame.bottom(); ++y) {
        int x = frame.left();
        while (x <= frame.right()) {
            if (!near(image.pixelColor(x, y))) {
                ++x;
                continue;
            }
            const int start = x;
            while (x <= frame.right() && near(image.pixelColor(x, y)))
                ++x;
            if (x - start < 80)
                continue;
            const QRect run(start, y, x - start, 1);
            bool merged = false;
            for (QRect& button : buttons) {
                // The rows of the label break the fill: a gap of up to 30 rows belongs to the same button.
                if (button.bottom() >= y - 30 && button.bottom() < y && std::abs(button.left() - run.left()) <= 2) {
                    button.setBottom(y);
                    merged = true;
                    break;
                }
            }
            if (!merged)
                buttons.append(run);
        }
    }
    buttons.removeIf([](const QRect& button) { return button.height() < 20; });
    return buttons;
}

} // namespace AppDesktopDriver
