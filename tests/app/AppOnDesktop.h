#pragma once

// The real program on one of the rig's desktops, as its user meets it there: the icon in that desktop's own tray,
// a click on it, the popover where the icon is, the alert panel at the top right while the user types elsewhere,
// "Object Now" from a notification, and no taskbar buttons. Each tst_AppOn*.cpp runs this in its session.

#include "integration/support/DesktopWindows.h"
#include "integration/support/NamedProcess.h"
#include "integration/support/Rig.h"
#include "integration/support/RigDesktop.h"
#include "integration/support/SessionInput.h"
#include "integration/support/VeyraAppRun.h"
#include "linux/desktop/X11WindowHints.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;
using namespace DesktopWindows;

namespace AppOnDesktop {

// Where the rig's desktops treat the program's icon and windows differently: one row a desktop, and the tests below
// read their expectations from the row of the session they run in.
struct Desktop {
    const char* session = "";
    // A single click on the icon shows the item's menu (GNOME Shell's extension, which reads the menu as the item
    // registers); every other tray activates the item and shows no menu for it.
    bool singleClickShowsTheMenu = false;
    // The compositor maps every new window centred (sway): the popover must not be seen there before it moves to
    // the icon.
    bool mapsNewWindowsCentred = false;
    // The compositor keeps our windows floating in a tree of its own, which has no taskbar (sway); elsewhere their
    // _NET_WM_STATE keeps them off the taskbar and the pager.
    bool floatsWindowsInItsTree = false;
    // Until the Shell has once activated the item, the first press of a double click opens the item's menu and the
    // second may only close it: the user tries again, and the popover opens under the icon. Elsewhere the popover
    // opens and stays open (the second click is not taken for one that closes it).
    bool doubleClickMeetsTheMenuFirst = false;
    // A middle click is the item's secondary activation and opens nothing (measured on GNOME Shell).
    bool middleClickIsSecondaryActivation = false;
    // A right click shows the item's menu, whose one entry opens the popover (swaybar shows no menus of items; it
    // calls ContextMenu, which opens the popover as a click does; the Shell's menu is its single click's).
    bool rightClickShowsTheMenu = false;
    // Other programs copy and paste through the Wayland clipboard (wl-copy, wl-paste); elsewhere through the X one
    // (on GNOME Shell the Shell hands X and Wayland clients the same selection).
    bool waylandClipboard = false;
    // X windows are composited only once the compositor has taken the screen's compositing-manager selection, a
    // moment after the session starts (GNOME Shell).
    bool compositesAfterAMoment = false;
    // An X window takes the pointer over its whole surface, whatever its input shape (sway): the alert panel is the
    // banner alone there, with no shadow beside it.
    bool xWindowsTakeThePointerEverywhere = false;
};

inline constexpr Desktop desktops[] = {
    { .session = "xfce", .rightClickShowsTheMenu = true },
    { .session = "lxqt", .rightClickShowsTheMenu = true },
    { .session = "mate", .rightClickShowsTheMenu = true },
    { .session = "plasma", .rightClickShowsTheMenu = true },
    { .session = "gnome",
        .singleClickShowsTheMenu = true,
        .doubleClickMeetsTheMenuFirst = true,
        .middleClickIsSecondaryActivation = true,
        .compositesAfterAMoment = true },
    { .session = "sway",
        .mapsNewWindowsCentred = true,
        .floatsWindowsInItsTree = true,
        .waylandClipboard = true,
        .xWindowsTakeThePointerEverywhere = true },
};

// The row of the session this test runs in; null when there is none.
inline const Desktop* currentDesktop()
{
    for (const Desktop& desktop : desktops)
        if (RigDesktop::session() == QLatin1String(desktop.session))
            return &desktop;
    return nullptr;
}

inline QString screenshotDir()
{
    QString dir = qEnvironmentVariable("VEYRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"../screenshots"_s);
    QDir().mkpath(dir);
    return dir;
}

// Whether two colours agree within a tolerance per channel.
inline bool near(QColor a, QColor b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QImage keepScreenshot(const QString& name)
{
    const QImage screen = RigDesktop::screenshot();
    // A panel laid out otherwise names its own screenshots, beside the session's default ones.
    const QString panel = qEnvironmentVariable("VEYRA_RIG_PANEL");
    screen.save(screenshotDir() + u'/' + RigDesktop::session() + (panel.isEmpty() ? QString() : u'-' + panel) + u'-'
        + name + u".png"_s);
    return screen;
}

inline QStringList netWmStates(const QString& window)
{
    return run(u"xprop"_s, { u"-id"_s, window, u"_NET_WM_STATE"_s })
        .section(u'=', 1)
        .split(u',', Qt::SkipEmptyParts)
        .replaceInStrings(u" "_s, QString());
}

// What the rig's notification server was asked: Notify calls with that summary.
inline QList<QJsonObject> notifications(const QString& summary)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, u"Calls"_s);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    QList<QJsonObject> found;
    for (const QJsonValue each : QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array()) {
        const QJsonObject object = each.toObject();
        if (object.value(u"method"_s).toString() == u"Notify"_s && object.value(u"summary"_s).toString() == summary)
            found.append(object);
    }
    return found;
}

// Whether the desktop's tray host took the program's item (the watcher lists it).
inline bool itemRegistered(qint64 pid)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
        u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    call.setArguments({ u"org.kde.StatusNotifierWatcher"_s, u"RegisteredStatusNotifierItems"_s });
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    const QStringList items = reply.arguments().value(0).value<QDBusVariant>().variant().toStringList();
    const QString service = u"org.kde.StatusNotifierItem-%1-1"_s.arg(pid);
    return std::any_of(items.cbegin(), items.cend(), [&](const QString& item) { return item.startsWith(service); });
}

inline void invokeAction(uint id, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.Notifications"_s, u"/control"_s,
        u"com.orvane.VeyraTest.NotificationServer"_s, u"EmitActionInvoked"_s);
    call.setArguments({ id, key });
    QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
}

// The clipboard as another program of the session pastes it.
inline QString pasted(const Desktop& desktop)
{
    if (desktop.waylandClipboard)
        return run(u"wl-paste"_s, { u"--no-newline"_s });
    return run(u"xclip"_s, { u"-o"_s, u"-selection"_s, u"clipboard"_s });
}

inline bool copyAsAnotherProgram(const Desktop& desktop, const QString& text)
{
    QProcess copy;
    if (desktop.waylandClipboard)
        copy.start(u"wl-copy"_s, {});
    else
        copy.start(u"xclip"_s, { u"-selection"_s, u"clipboard"_s });
    if (!copy.waitForStarted(3000))
        return false;
    copy.write(text.toUtf8());
    copy.closeWriteChannel();
    // Both stay behind to serve the selection; they end when another program takes it.
    copy.waitForFinished(3000);
    return QTest::qWaitFor([&] { return pasted(desktop) == text; }, 3000);
}

// The calls that other programs make on tray items and their menus, as the session bus carries them.
class BusCalls {
public:
    BusCalls()
    {
        m_monitor.start(u"dbus-monitor"_s,
            { u"--session"_s, u"type='method_call',interface='com.canonical.dbusmenu'"_s,
                u"type='method_call',interface='org.kde.StatusNotifierItem'"_s });
        m_monitor.waitForStarted(3000);
        // It watches once the bus has taken its name away, which the bus tells it first.
        (void)QTest::qWaitFor(
            [this] {
                m_output += QString::fromUtf8(m_monitor.readAllStandardOutput());
                return m_output.contains(u"member=NameLost"_s);
            },
            5000);
    }
    ~BusCalls()
    {
        m_monitor.terminate();
        m_monitor.waitForFinished(3000);
    }
    // The methods called so far, in order: "Activate", "AboutToShow", and the menu's events as "Event 1 clicked".
    QStringList seen()
    {
        m_output += QString::fromUtf8(m_monitor.readAllStandardOutput());
        QStringList calls;
        const QStringList lines = m_output.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].startsWith(u"method call "_s))
                continue;
            QString call = lines[i].section(u"member="_s, 1).trimmed();
            if (call == u"Event"_s) {
                // Its id and event name follow on lines of their own.
                call += u' ' + lines.value(i + 1).section(u"int32 "_s, 1).trimmed();
                call += u' ' + lines.value(i + 2).section(u"string "_s, 1).trimmed().remove(u'"');
            }
            calls.append(call);
        }
        return calls;
    }

private:
    QProcess m_monitor;
    QString m_output;
};

// Where `after` differs from `before` beside the panel that holds `icon`, below a top panel or above a bottom one, in
// the screen's half that holds the icon, or right of a left panel near the icon (a menu that opened there), null if
// nowhere. The panel itself is left out: the Shell lights the icon's button up while its menu is open.
inline QRect changedBelow(const QImage& before, const QImage& after, QRect icon)
{
    if (before.size() != after.size())
        return {};
    const QRect usable = RigDesktop::usableArea();
    QRect searched;
    if (icon.right() < usable.left()) {
        searched = QRect(QPoint(usable.left(), std::max(0, icon.top() - 300)),
            QPoint(
                std::min(after.width(), usable.left() + 400) - 1, std::min(after.height(), icon.bottom() + 300) - 1));
    } else {
        const bool topPanel = icon.center().y() < after.height() / 2;
        const int from = topPanel ? std::max(icon.bottom() + 4, usable.top()) : std::max(0, icon.top() - 500);
        const int to = topPanel ? std::min(after.height(), 500) : std::min(icon.top() - 4, usable.bottom() + 1);
        const bool rightHalf = icon.center().x() >= after.width() / 2;
        searched = QRect(QPoint(rightHalf ? after.width() / 2 : 0, from),
            QPoint(rightHalf ? after.width() - 1 : after.width() / 2 - 1, to - 1));
    }
    QRect changed;
    for (int y = searched.top(); y <= searched.bottom(); ++y) {
        for (int x = searched.left(); x <= searched.right(); ++x) {
            if (before.pixel(x, y) != after.pixel(x, y))
                changed = changed.united(QRect(x, y, 1, 1));
        }
    }
    return changed;
}

// How far apart two areas of the screen are along the axis they are furthest apart on (0 when they touch).
inline int gapBetween(QRect a, QRect b)
{
    return std::max({ a.left() - b.right(), b.left() - a.right(), a.top() - b.bottom(), b.top() - a.bottom(), 0 });
}

// What is wrong with the popover's place beside the icon (empty when nothing is): it opens within 50 px of the
// icon, off the panels (inside the usable area) and whole on the screen.
inline QString misplaced(QRect frame, QRect icon)
{
    const QRect usable = RigDesktop::usableArea();
    const QString where = u"popover %1,%2 %3x%4, icon %5,%6 %7x%8, usable %9,%10 %11x%12"_s.arg(frame.x())
                              .arg(frame.y())
                              .arg(frame.width())
                              .arg(frame.height())
                              .arg(icon.x())
                              .arg(icon.y())
                              .arg(icon.width())
                              .arg(icon.height())
                              .arg(usable.x())
                              .arg(usable.y())
                              .arg(usable.width())
                              .arg(usable.height());
    if (gapBetween(frame, icon) > 50)
        return where + u": more than 50 px from the icon"_s;
    if (!QRect(0, 0, 1280, 800).contains(frame))
        return where + u": partly off the screen"_s;
    if (!usable.contains(frame))
        return where + u": over a panel"_s;
    return {};
}

// The rows under the top panel where `after` differs from `before` in the column at `x` (a menu that opened
// under the icon there), null if none.
inline QRect changedUnder(const QImage& before, const QImage& after, int x)
{
    if (before.size() != after.size())
        return {};
    QRect changed;
    for (int y = RigDesktop::usableArea().top(); y < std::min(after.height(), 300); ++y) {
        if (before.pixel(x, y) != after.pixel(x, y))
            changed = changed.united(QRect(x, y, 1, 1));
    }
    return changed;
}

// sway: that part of the screen as the compositor shows it.
inline QImage grab(QRect area)
{
    QProcess grim;
    grim.start(u"grim"_s,
        { u"-g"_s, u"%1,%2 %3x%4"_s.arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()), u"-"_s });
    grim.waitForFinished(3000);
    return QImage::fromData(grim.readAllStandardOutput()).convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels of `area` that differ between `before` and `after`.
inline double changedWithin(const QImage& before, const QImage& after, QRect area)
{
    area &= QRect(QPoint(), after.size());
    if (before.size() != after.size() || area.isEmpty())
        return 0;
    qint64 changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
    }
    return double(changed) / (qint64(area.width()) * area.height());
}

} // namespace AppOnDesktop

// Another program's window, painted: a compositor shows (and focuses) a window only once it has content.
class OtherWindow : public QRasterWindow {
public:
    explicit OtherWindow(const QString& title, QRect geometry = QRect(100, 400, 400, 300))
    {
        setTitle(title);
        setGeometry(geometry);
    }

    // How many times a mouse button went down in it.
    int presses = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), QColor(0x30, 0x60, 0xA0));
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class tst_AppOnDesktop : public QObject {
    Q_OBJECT

    const AppOnDesktop::Desktop* m_desktop = nullptr;
    std::unique_ptr<VeyraAppRun> m_app;
    std::unique_ptr<NamedProcess> m_noteTaker;

    // `platform` is the Qt platform the user asks for; none lets the program choose its own, as on a user's desktop.
    VeyraAppRun& launch(const QString& platform = QString())
    {
        m_app = std::make_unique<VeyraAppRun>();
        m_app->writeOnboardingDone();
        m_app->environment().remove(u"QT_QPA_PLATFORM"_s);
        if (!platform.isEmpty())
            m_app->environment().insert(u"QT_QPA_PLATFORM"_s, platform);
        m_app->start();
        return *m_app;
    }

    bool startBot()
    {
        m_noteTaker = std::make_unique<NamedProcess>(*m_app);
        return m_noteTaker->start();
    }

    // Starts a note-taker and gives the id of the notification about it (0 when none came): the notification server
    // had posted `earlier` of them before.
    uint noticeOfABot(qsizetype earlier)
    {
        if (!startBot())
            return 0;
        QList<QJsonObject> posted;
        if (!QTest::qWaitFor(
                [&] { return (posted = AppOnDesktop::notifications(u"AI Recorder Found"_s)).size() > earlier; }, 10000))
            return 0;
        return uint(posted.constLast().value(u"id"_s).toInteger());
    }

    // The user's meeting window in front, with the focus, and a text of theirs on the clipboard.
    void showFocusedWithTextCopied(OtherWindow& other) const
    {
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.requestActivate();
        QVERIFY2(QTest::qWaitFor([&] { return RigDesktop::focusedTitle() == other.title(); }, 5000),
            qPrintable(RigDesktop::focusedTitle()));
        QVERIFY(AppOnDesktop::copyAsAnotherProgram(*m_desktop, u"the user's own text"_s));
    }

    // The icon as the panel shows it, once it does.
    static QRect waitForIcon(const QString& name)
    {
        QRect icon;
        (void)QTest::qWaitFor(
            [&] { return (icon = RigDesktop::trayIcon(AppOnDesktop::keepScreenshot(name))).isValid(); }, 15000);
        return icon;
    }

private Q_SLOTS:
    void initTestCase()
    {
        REQUIRE_RIG();
        QVERIFY(QFile::exists(VeyraAppRun::binary()));
        m_desktop = AppOnDesktop::currentDesktop();
        QVERIFY2(m_desktop, qPrintable(u"no row for the session \"%1\""_s.arg(RigDesktop::session())));
    }

    void cleanup()
    {
        // What the program said, for a failure.
        if (QTest::currentTestFailed() && m_app) {
            QFile log(m_app->logPath());
            if (log.open(QIODevice::ReadOnly))
                qWarning("the program's log:\n%s", log.readAll().right(4000).constData());
            qWarning("focus on \"%s\"", qPrintable(RigDesktop::focusedTitle()));
            // And what the compositor said.
            QFile shell(qEnvironmentVariable("VEYRA_RIG_SCRATCH") + u"/gnome-shell.log"_s);
            if (shell.open(QIODevice::ReadOnly))
                qWarning("the Shell's log:\n%s", shell.readAll().right(6000).constData());
        }
        // The next test finds its own icon only: the tray drops the ended program's icon a moment after it ends.
        const qint64 pid = m_app ? m_app->pid() : 0;
        m_app.reset();
        if (pid > 0)
            (void)QTest::qWaitFor(
                [pid] {
                    return !AppOnDesktop::itemRegistered(pid)
                        && !RigDesktop::trayIcon(RigDesktop::screenshot()).isValid();
                },
                10000);
        m_noteTaker.reset();
    }

    void aSingleClickOnTheIconOpensThePopoverUnderItFloatingAndOutOfTheTaskbar()
    {
        const AppOnDesktop::Desktop& desktop = *m_desktop;
        SessionInput input;
        // First: on GNOME Shell the session's input shows an indicator in the panel, which moves the icon.
        QVERIFY2(input.isReady(), qPrintable(input.error()));
        AppOnDesktop::BusCalls calls;
        VeyraAppRun& app = launch();
        QVERIFY2(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000),
            "the desktop's tray did not take the icon");
        const QRect icon = waitForIcon(u"tray"_s);
        QVERIFY2(icon.isValid(), "the panel shows no icon in the brand colours (see <session>-tray.png)");

        QImage before;
        if (desktop.singleClickShowsTheMenu) {
            // The tray took the icon's menu, which it opens on a single click: it read the layout and the entry's
            // properties.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             const QStringList seen = calls.seen();
                             return seen.contains(u"GetLayout"_s) && seen.contains(u"GetGroupProperties"_s);
                         },
                         5000),
                qPrintable(u"the tray read no menu: "_s + calls.seen().join(u", "_s)));
            // A click on "Open Veyra" from a program that is not the tray does nothing.
            QDBusMessage event = QDBusMessage::createMethodCall(u"org.kde.StatusNotifierItem-%1-1"_s.arg(app.pid()),
                u"/MenuBar"_s, u"com.canonical.dbusmenu"_s, u"Event"_s);
            event.setArguments({ 1, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u });
            QCOMPARE(QDBusConnection::sessionBus().call(event, QDBus::Block, 3000).type(), QDBusMessage::ReplyMessage);
            QTest::qWait(1000);
            QVERIFY2(visibleWindows(u"Veyra"_s).isEmpty(), "a menu click from outside the tray opened the popover");

            // A single click shows the tray's menu for the icon, and opens nothing yet.
            const qsizetype earlier = calls.seen().size();
            before = RigDesktop::screenshot();
            QVERIFY(input.click(icon.center()));
            QVERIFY2(QTest::qWaitFor([&] { return calls.seen().mid(earlier).contains(u"Event 0 opened"_s); }, 5000),
                qPrintable(u"the tray did not open the icon's menu: "_s + calls.seen().mid(earlier).join(u", "_s)));
            // Where it settles once it has faded in.
            QRect menu;
            (void)QTest::qWaitFor(
                [&] {
                    const QRect seen = AppOnDesktop::changedBelow(before, RigDesktop::screenshot(), icon);
                    const bool settled = seen.isValid() && seen == menu;
                    menu = seen;
                    return settled;
                },
                5000);
            AppOnDesktop::keepScreenshot(u"menu"_s);
            QVERIFY2(
                menu.isValid() && AppOnDesktop::gapBetween(menu, icon) <= 40, "a click on the icon showed no menu");
            QVERIFY2(!calls.seen().mid(earlier).contains(u"Activate"_s), qPrintable(calls.seen().join(u", "_s)));
            QVERIFY2(visibleWindows(u"Veyra"_s).isEmpty(), "a single click opened the popover behind the menu");
            // Its one entry opens the popover.
            QVERIFY(input.click(menu.center()));
            QVERIFY2(QTest::qWaitFor([&] { return calls.seen().mid(earlier).contains(u"Event 1 clicked"_s); }, 5000),
                qPrintable(u"the tray sent no click on the entry: "_s + calls.seen().mid(earlier).join(u", "_s)));
        } else {
            const qsizetype earlier = calls.seen().size();
            before = RigDesktop::screenshot();
            QVERIFY(input.click(icon.center()));
            if (desktop.mapsNewWindowsCentred) {
                // The popover must not be seen centred before it moves to the icon: the screen is read while the
                // compositor's tree still holds it elsewhere.
                int seenAway = 0;
                int samplesAway = 0;
                (void)QTest::qWaitFor(
                    [&] {
                        const QJsonObject node = RigDesktop::swayWindow(u"Veyra"_s);
                        if (node.isEmpty())
                            return false;
                        const QJsonObject rect = node.value(u"rect"_s).toObject();
                        const QRect at(rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(),
                            rect.value(u"width"_s).toInt(), rect.value(u"height"_s).toInt());
                        if (at.left() <= icon.center().x() && icon.center().x() <= at.right())
                            return true;
                        // A small grab is quick enough to see the few frames before the move.
                        const QRect middle(at.center() - QPoint(8, 8), QSize(16, 16));
                        ++samplesAway;
                        if (AppOnDesktop::changedWithin(
                                before.copy(middle), AppOnDesktop::grab(middle), QRect(QPoint(), middle.size()))
                            > 0.5)
                            ++seenAway;
                        return false;
                    },
                    5000);
                QVERIFY2(seenAway == 0,
                    qPrintable(
                        u"the popover showed away from the icon in %1 of %2 looks"_s.arg(seenAway).arg(samplesAway)));
            }
            // The tray activates the item; it shows no menu for a left click.
            QVERIFY2(QTest::qWaitFor([&] { return calls.seen().mid(earlier).contains(u"Activate"_s); }, 5000),
                qPrintable(calls.seen().mid(earlier).join(u", "_s)));
            const QStringList after = calls.seen().mid(earlier);
            QVERIFY2(std::none_of(after.cbegin(), after.cend(),
                         [](const QString& call) { return call.startsWith(u"Event 0 opened"_s); }),
                qPrintable(after.join(u", "_s)));
        }
        QString window;
        QVERIFY2(QTest::qWaitFor([&] { return !(window = visibleWindows(u"Veyra"_s).value(0)).isEmpty(); }, 5000),
            "a single click on the icon opened no popover");
        // The view settles into its height and, where the compositor places windows itself (sway), the window
        // into its place next to the icon: the first opening loads the view, which takes a moment.
        // Stays there: sway centres a window again on some of its requests, and the program moves it back.
        QRect frame;
        int steady = 0;
        (void)QTest::qWaitFor(
            [&] {
                frame = windowGeometry(window);
                const bool there = frame.left() <= icon.center().x() && icon.center().x() <= frame.right();
                steady = there ? steady + 1 : 0;
                return steady >= 10;
            },
            8000);
        const QRect usable = RigDesktop::usableArea();
        // On the screen as the compositor shows it once the view has drawn its first frame (sway maps it transparent
        // until it is in place; GNOME Shell never shows an Xwayland window that was resized between its mapping and
        // its first frame).
        const bool seen = QTest::qWaitFor(
            [&] { return AppOnDesktop::changedWithin(before, RigDesktop::screenshot(), frame) > 0.5; }, 5000);
        AppOnDesktop::keepScreenshot(u"popover"_s);
        const QString where = u"popover %1,%2 %3x%4, icon at %5,%6, usable %7,%8 %9x%10"_s.arg(frame.x())
                                  .arg(frame.y())
                                  .arg(frame.width())
                                  .arg(frame.height())
                                  .arg(icon.center().x())
                                  .arg(icon.center().y())
                                  .arg(usable.x())
                                  .arg(usable.y())
                                  .arg(usable.width())
                                  .arg(usable.height());
        QCOMPARE(frame.width(), 360);
        QVERIFY2(QRect(0, 0, 1280, 800).contains(frame), qPrintable(where));
        QVERIFY2(seen, "the popover is in place but not seen");
        QVERIFY2(frame.left() <= icon.center().x() && icon.center().x() <= frame.right(), qPrintable(where));
        // Against the panel that holds the icon, below a top one or above a bottom one.
        const QString misplaced = AppOnDesktop::misplaced(frame, icon);
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced));
        if (desktop.floatsWindowsInItsTree) {
            const QJsonObject node = RigDesktop::swayWindow(u"Veyra"_s);
            QVERIFY2(node.value(u"floating"_s).toBool(), "sway tiles the popover");
            QCOMPARE(node.value(u"border"_s).toString(), u"none"_s);
        } else {
            const QStringList states = AppOnDesktop::netWmStates(window);
            QVERIFY2(states.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s), qPrintable(states.join(u' ')));
            QVERIFY2(states.contains(u"_NET_WM_STATE_SKIP_PAGER"_s), qPrintable(states.join(u' ')));
        }
        // A click into another window closes it (the focus goes there).
        OtherWindow other(u"Somewhere else"_s);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        const QString otherWindow = visibleWindows(u"Somewhere else"_s).value(0);
        QVERIFY(input.click(windowGeometry(otherWindow).center()));
        QVERIFY2(QTest::qWaitFor([] { return visibleWindows(u"Veyra"_s).isEmpty(); }, 5000),
            "the popover stayed open after a click elsewhere");

        // A double click opens it too. (Not at once after the click that closed it: an activation that soon after
        // the popover lost the focus is taken for that click.)
        if (desktop.doubleClickMeetsTheMenuFirst) {
            // The item is activated once the menu lets the double click through: the popover opens under the icon.
            const qsizetype earlier = calls.seen().size();
            bool activated = false;
            for (int attempt = 0; attempt < 3 && !activated; ++attempt) {
                QTest::qWait(1000);
                QVERIFY(input.click(icon.center(), 2));
                activated = QTest::qWaitFor([&] { return calls.seen().mid(earlier).contains(u"Activate"_s); }, 3000);
            }
            QVERIFY2(activated,
                qPrintable(u"a double click did not activate the icon: "_s + calls.seen().mid(earlier).join(u", "_s)));
            QVERIFY2(QTest::qWaitFor([&] { return !(window = visibleWindows(u"Veyra"_s).value(0)).isEmpty(); }, 5000),
                "a double click on the icon opened no popover");
            (void)QTest::qWaitFor([&] { return windowGeometry(window).height() > 100; }, 5000);
            frame = windowGeometry(window);
            AppOnDesktop::keepScreenshot(u"popover-from-double-click"_s);
            QVERIFY2(frame.left() <= icon.center().x() && icon.center().x() <= frame.right()
                    && AppOnDesktop::misplaced(frame, icon).isEmpty(),
                qPrintable(AppOnDesktop::misplaced(frame, icon)));
        } else {
            // It stays open: the second click is not taken for one that closes it.
            QTest::qWait(1000);
            QVERIFY(input.click(icon.center(), 2));
            QVERIFY2(QTest::qWaitFor([&] { return !(window = visibleWindows(u"Veyra"_s).value(0)).isEmpty(); }, 5000),
                "a double click on the icon opened no popover");
            QTest::qWait(1000);
            AppOnDesktop::keepScreenshot(u"popover-from-double-click"_s);
            QVERIFY2(
                !visibleWindows(u"Veyra"_s).isEmpty(), "the popover closed again on the double click's second click");
            frame = windowGeometry(window);
            QVERIFY2(AppOnDesktop::misplaced(frame, icon).isEmpty(), qPrintable(AppOnDesktop::misplaced(frame, icon)));
        }
        QVERIFY(input.click(windowGeometry(otherWindow).center()));
        QVERIFY2(QTest::qWaitFor([] { return visibleWindows(u"Veyra"_s).isEmpty(); }, 5000),
            "the popover stayed open after a click elsewhere");

        if (desktop.middleClickIsSecondaryActivation) {
            const qsizetype earlier = calls.seen().size();
            before = RigDesktop::screenshot();
            QVERIFY(input.click(icon.center(), 1, SessionInput::Middle));
            QVERIFY2(QTest::qWaitFor([&] { return calls.seen().mid(earlier).contains(u"SecondaryActivate"_s); }, 5000),
                qPrintable(u"a middle click: "_s + calls.seen().mid(earlier).join(u", "_s)));
            QTest::qWait(1000);
            AppOnDesktop::keepScreenshot(u"middle-click"_s);
            QVERIFY2(visibleWindows(u"Veyra"_s).isEmpty(), "a middle click opened the popover");
            QVERIFY2(!AppOnDesktop::changedBelow(before, RigDesktop::screenshot(), icon).isValid(),
                "a middle click showed a menu");
        }
    }

    // The panel shows the icon's menu on a right click; its one entry opens the popover where the icon is, also in a
    // program that the panel never told where the icon is (as GNOME Shell's menu does not).
    void aRightClickShowsTheIconsMenuWhoseEntryOpensThePopoverWhereTheIconIs()
    {
        if (!m_desktop->rightClickShowsTheMenu)
            QSKIP("this desktop's tray shows no menu of the icon on a right click");
        SessionInput input;
        QVERIFY2(input.isReady(), qPrintable(input.error()));
        AppOnDesktop::BusCalls calls;
        VeyraAppRun& app = launch();
        QVERIFY(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000));
        const QRect icon = waitForIcon(u"tray-again"_s);
        QVERIFY(icon.isValid());
        const QImage before = RigDesktop::screenshot();
        // The panel reads the menu before it shows it; until then what changes may be the icon's tooltip. mate-panel
        // at times lets a right click on an icon that just appeared go by: the user clicks again.
        const qsizetype asked = calls.seen().size();
        bool read = false;
        for (int attempt = 0; attempt < 3 && !read; ++attempt) {
            QVERIFY(input.click(icon.center(), 1, SessionInput::Secondary));
            read = QTest::qWaitFor([&] { return calls.seen().size() > asked; }, 3000);
        }
        QVERIFY2(read, "a right click on the icon: the panel read no menu");
        QRect menu;
        int unchanged = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QRect changed = AppOnDesktop::changedBelow(before, RigDesktop::screenshot(), icon);
                unchanged = changed.isValid() && changed == menu ? unchanged + 1 : 0;
                menu = changed;
                return unchanged >= 3;
            },
            5000);
        AppOnDesktop::keepScreenshot(u"menu"_s);
        QVERIFY2(
            menu.isValid() && AppOnDesktop::gapBetween(menu, icon) <= 40, "a right click on the icon showed no menu");
        QVERIFY(input.click(menu.center()));
        QString window;
        QVERIFY2(QTest::qWaitFor([&] { return !(window = visibleWindows(u"Veyra"_s).value(0)).isEmpty(); }, 5000),
            qPrintable(u"choosing the menu's entry opened no popover: "_s + calls.seen().join(u", "_s)));
        // libdbusmenu sends its events in groups.
        QVERIFY2(
            QTest::qWaitFor(
                [&] { return calls.seen().contains(u"Event 1 clicked"_s) || calls.seen().contains(u"EventGroup"_s); },
                3000),
            qPrintable(calls.seen().join(u", "_s)));
        (void)QTest::qWaitFor([&] { return windowGeometry(window).height() > 100; }, 5000);
        const QRect frame = windowGeometry(window);
        AppOnDesktop::keepScreenshot(u"popover-from-menu"_s);
        QVERIFY2(AppOnDesktop::misplaced(frame, icon).isEmpty(), qPrintable(AppOnDesktop::misplaced(frame, icon)));
    }

    // A second copy started while the program runs brings its popover up next to the icon, before any click on it
    // told the program where the icon is.
    void aSecondLaunchOpensThePopoverNextToTheIcon()
    {
        VeyraAppRun& app = launch();
        QVERIFY2(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000),
            "the desktop's tray did not take the icon");
        const QRect icon = waitForIcon(u"tray-before-second-launch"_s);
        QVERIFY2(icon.isValid(), "the panel shows no icon in the brand colours");
        VeyraAppRun second;
        second.environment() = app.environment();
        QVERIFY(second.start());
        QVERIFY(second.waitForExit(10000));
        QCOMPARE(second.process().exitCode(), 0);
        QString window;
        QVERIFY2(QTest::qWaitFor([&] { return !(window = visibleWindows(u"Veyra"_s).value(0)).isEmpty(); }, 5000),
            "a second launch opened no popover");
        // Settled: its view's height, and on sway its place, which the program gives it once sway has mapped it.
        QRect frame;
        int steady = 0;
        (void)QTest::qWaitFor(
            [&] {
                const QRect now = windowGeometry(window);
                steady = now == frame && AppOnDesktop::misplaced(now, icon).isEmpty() ? steady + 1 : 0;
                frame = now;
                return steady >= 10;
            },
            8000);
        AppOnDesktop::keepScreenshot(u"popover-from-second-launch"_s);
        QVERIFY2(AppOnDesktop::misplaced(frame, icon).isEmpty(), qPrintable(AppOnDesktop::misplaced(frame, icon)));
    }

    void aDetectionShowsThePanelAtTheTopRightWhileAnotherWindowKeepsTheFocus()
    {
        // The user's window lies under the panel's corner, so that its shadow has something to fall on.
        OtherWindow other(u"Somewhere else"_s, QRect(RigDesktop::usableArea().right() + 1 - 600, 0, 600, 300));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.requestActivate();
        QVERIFY2(QTest::qWaitFor([] { return RigDesktop::focusedTitle() == u"Somewhere else"_s; }, 5000),
            qPrintable(RigDesktop::focusedTitle()));

        // The Shell composites its X windows once it has taken the screen's compositing-manager selection.
        if (m_desktop->compositesAfterAMoment)
            QVERIFY2(
                QTest::qWaitFor([] { return X11WindowHints::compositing(); }, 10000), "the Shell composites nothing");
        VeyraAppRun& app = launch();
        QVERIFY2(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000),
            "the desktop's tray did not take the icon");
        QVERIFY(startBot());
        QString window;
        QVERIFY2(
            QTest::qWaitFor([&] { return !(window = visibleWindows(u"Bot Detected"_s).value(0)).isEmpty(); }, 10000),
            "no alert panel within a process scan");
        const QRect usable = RigDesktop::usableArea();
        // The red banner as the screen shows it (below the panels, whose tray icon is red too).
        const auto findBanner = [&usable](const QImage& screen) {
            QRect found;
            for (int y = usable.top(); y < std::min(screen.height(), usable.top() + 200); ++y)
                for (int x = screen.width() / 2; x < screen.width(); ++x)
                    if (AppOnDesktop::near(screen.pixelColor(x, y), QColor(0xE6, 0x39, 0x46), 6))
                        found = found.united(QRect(x, y, 1, 1));
            return found;
        };
        // The screen once the banner has settled where it belongs (the Shell may give no screenshot at times).
        QImage screen;
        QRect banner;
        QTest::qWait(300);
        (void)QTest::qWaitFor(
            [&] {
                screen = RigDesktop::screenshot();
                banner = findBanner(screen);
                return banner.top() == usable.top() + 8 && banner.right() == usable.right() - 16;
            },
            5000);
        screen.save(AppOnDesktop::screenshotDir() + u'/' + RigDesktop::session() + u"-alert-panel.png"_s);
        const QRect frame = windowGeometry(window);
        const QString where
            = u"banner %1,%2 %3x%4, window %5,%6 %7x%8, usable %9,%10 %11x%12, focus on \"%13\""_s.arg(banner.x())
                  .arg(banner.y())
                  .arg(banner.width())
                  .arg(banner.height())
                  .arg(frame.x())
                  .arg(frame.y())
                  .arg(frame.width())
                  .arg(frame.height())
                  .arg(usable.x())
                  .arg(usable.y())
                  .arg(usable.width())
                  .arg(usable.height())
                  .arg(RigDesktop::focusedTitle());
        QVERIFY2(std::abs(banner.width() - 340) <= 1, qPrintable(where));
        QVERIFY2(std::abs(banner.right() - (usable.right() - 16)) <= 2, qPrintable(where));
        QVERIFY2(std::abs(banner.top() - (usable.top() + 8)) <= 2, qPrintable(where));
        // Its shadow darkens the window below, just under the banner, where a compositor shows the panel's clear
        // margin and keeps to its input shape (GNOME Shell, KWin). xfwm4 and openbox run here without a compositor,
        // and sway gives an X window the pointer over its whole surface: there the panel is the banner alone.
        const bool shadow = !m_desktop->xWindowsTakeThePointerEverywhere && X11WindowHints::compositing();
        const int under = screen.pixelColor(banner.center().x(), banner.bottom() + 2).lightness();
        const int clear = screen.pixelColor(banner.center().x(), banner.bottom() + 40).lightness();
        const QString shade = where + u", under the banner %1, clear of it %2"_s.arg(under).arg(clear);
        if (shadow) {
            QVERIFY2(clear - under >= 12, qPrintable(shade));
            QVERIFY2(frame.contains(banner) && frame.height() > banner.height() + 8, qPrintable(shade));
        } else {
            QVERIFY2(std::abs(clear - under) <= 2, qPrintable(shade));
            QVERIFY2(std::abs(frame.width() - 340) <= 1, qPrintable(shade));
        }
        // A click just below the banner goes to the window under it, and the panel stays.
        {
            SessionInput input;
            QVERIFY2(input.isReady(), qPrintable(input.error()));
            QVERIFY(input.click({ banner.center().x(), banner.bottom() + 8 }));
            QVERIFY2(QTest::qWaitFor([&] { return other.presses == 1; }, 3000), qPrintable(shade));
            QVERIFY(!visibleWindows(u"Bot Detected"_s).isEmpty());
        }
        QVERIFY2(RigDesktop::focusedTitle() == u"Somewhere else"_s, qPrintable(where));
        if (m_desktop->floatsWindowsInItsTree) {
            QVERIFY2(RigDesktop::swayWindow(u"Bot Detected"_s).value(u"floating"_s).toBool(), "sway tiles the panel");
            // The user's window keeps its whole tile.
            QCOMPARE(RigDesktop::swayWindow(u"Somewhere else"_s).value(u"rect"_s).toObject().value(u"width"_s).toInt(),
                usable.width());
        } else {
            const QStringList states = AppOnDesktop::netWmStates(window);
            QVERIFY2(states.contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s), qPrintable(states.join(u' ')));
            QVERIFY2(states.contains(u"_NET_WM_STATE_SKIP_PAGER"_s), qPrintable(states.join(u' ')));
        }
    }

    // Natively on sway (the user sets QT_QPA_PLATFORM=wayland) a window takes the pointer wherever sway shows it,
    // whatever its surface's input region: the alert panel is the banner alone there, and a click just below the
    // banner reaches the user's window and leaves it the focus.
    void onNativeWaylandOnSwayAClickJustBelowTheAlertBannerReachesTheWindowThere()
    {
        if (RigDesktop::session() != u"sway"_s)
            QSKIP("measured on sway");
        REQUIRE_INSTALLED(
            QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms/libqwayland-generic.so"_s),
            "Qt's Wayland platform (qt6-wayland)");
        OtherWindow other(u"Somewhere else"_s);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.requestActivate();
        QVERIFY2(QTest::qWaitFor([] { return RigDesktop::focusedTitle() == u"Somewhere else"_s; }, 5000),
            qPrintable(RigDesktop::focusedTitle()));

        VeyraAppRun& app = launch(u"wayland"_s);
        QVERIFY2(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000),
            "the desktop's tray did not take the icon");
        QVERIFY(startBot());
        const QRect usable = RigDesktop::usableArea();
        QRect panel;
        (void)QTest::qWaitFor(
            [&] {
                const QJsonObject rect = RigDesktop::swayWindow(u"Bot Detected"_s).value(u"rect"_s).toObject();
                panel = QRect(rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(), rect.value(u"width"_s).toInt(),
                    rect.value(u"height"_s).toInt());
                return panel.top() == usable.top() + 8 && panel.right() == usable.right() - 16;
            },
            10000);
        AppOnDesktop::keepScreenshot(u"wayland-alert-panel"_s);
        const QString where = u"panel %1,%2 %3x%4, usable %5,%6 %7x%8, focus on \"%9\""_s.arg(panel.x())
                                  .arg(panel.y())
                                  .arg(panel.width())
                                  .arg(panel.height())
                                  .arg(usable.x())
                                  .arg(usable.y())
                                  .arg(usable.width())
                                  .arg(usable.height())
                                  .arg(RigDesktop::focusedTitle());
        QVERIFY2(panel.width() == 340 && panel.top() == usable.top() + 8, qPrintable(where));
        SessionInput input;
        QVERIFY2(input.isReady(), qPrintable(input.error()));
        QVERIFY(input.click({ panel.center().x(), panel.bottom() + 8 }));
        QVERIFY2(QTest::qWaitFor([&] { return other.presses == 1; }, 3000), qPrintable(where));
        QVERIFY2(RigDesktop::focusedTitle() == u"Somewhere else"_s, qPrintable(where));
        QVERIFY(!RigDesktop::swayWindow(u"Bot Detected"_s).isEmpty());
    }

    void objectNowFromANotificationLeavesTheStatementOnTheClipboard()
    {
        OtherWindow other(u"Meeting chat"_s);
        showFocusedWithTextCopied(other);
        if (QTest::currentTestFailed())
            return;

        // The server keeps what earlier tests' copies posted.
        const qsizetype earlier = AppOnDesktop::notifications(u"AI Recorder Found"_s).size();
        VeyraAppRun& app = launch();
        QVERIFY2(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000),
            "the desktop's tray did not take the icon");
        const uint notice = noticeOfABot(earlier);
        QVERIFY2(notice != 0, "no notification of the note-taker");
        AppOnDesktop::invokeAction(notice, u"OBJECT_ACTION"_s);
        const bool copied = QTest::qWaitFor(
            [this] { return AppOnDesktop::pasted(*m_desktop).startsWith(u"I do not consent to AI recording"_s); },
            5000);
        const QString clipboard = AppOnDesktop::pasted(*m_desktop);
        QVERIFY2(copied, qPrintable(u"the clipboard holds \"%1\""_s.arg(clipboard)));
        QCOMPARE(RigDesktop::focusedTitle(), u"Meeting chat"_s);
    }

    // Natively on Wayland (the user sets QT_QPA_PLATFORM=wayland) the Shell places and focuses the program's windows
    // itself, and takes a clipboard offer only from the client that has the seat's keyboard: the program must say
    // so whenever the statement did not reach the clipboard.
    void onNativeWaylandTheShellPlacesTheWindowsAndObjectNowSaysWhetherItCopied_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("a seat without a keyboard: the Shell refuses the offer, and the program says so") << false;
        QTest::newRow("a seat with a keyboard, which the alert panel takes: the statement is copied") << true;
    }

    void onNativeWaylandTheShellPlacesTheWindowsAndObjectNowSaysWhetherItCopied()
    {
        if (RigDesktop::session() != u"gnome"_s)
            QSKIP("measured on GNOME Shell");
        REQUIRE_INSTALLED(
            QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platforms/libqwayland-generic.so"_s),
            "Qt's Wayland platform (qt6-wayland)");
        QFETCH(bool, keyboard);
        SessionInput input;
        QVERIFY2(input.isReady(), qPrintable(input.error()));
        // The seat has a keyboard from the first key on.
        if (keyboard)
            QVERIFY(input.tapKey(42)); // KEY_LEFTSHIFT
        AppOnDesktop::BusCalls calls;
        OtherWindow other(u"Meeting chat"_s);
        showFocusedWithTextCopied(other);
        if (QTest::currentTestFailed())
            return;
        const qsizetype earlier = AppOnDesktop::notifications(u"AI Recorder Found"_s).size();
        const qsizetype earlierRefusals = AppOnDesktop::notifications(u"Statement Not Copied"_s).size();

        VeyraAppRun& app = launch(u"wayland"_s);
        QVERIFY2(QTest::qWaitFor([&] { return AppOnDesktop::itemRegistered(app.pid()); }, 15000),
            "the desktop's tray did not take the icon");
        const QRect icon = waitForIcon(u"wayland-tray"_s);
        QVERIFY(icon.isValid());
        const QRect usable = RigDesktop::usableArea();

        // The icon's menu opens the popover, which takes the focus (the Shell puts it where it puts a new window: see
        // gnome-wayland-popover.png), and a click into another window closes it.
        const QImage before = RigDesktop::screenshot();
        QVERIFY(input.click(icon.center()));
        // The Shell may take a first click on a new icon for the second of a double click, which activates it.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList seen = calls.seen();
                         return seen.contains(u"Event 0 opened"_s) || seen.contains(u"Activate"_s);
                     },
                     5000),
            qPrintable(calls.seen().join(u", "_s)));
        if (!calls.seen().contains(u"Activate"_s)) {
            QRect entry;
            (void)QTest::qWaitFor(
                [&] {
                    const QRect seen = AppOnDesktop::changedUnder(before, RigDesktop::screenshot(), icon.center().x());
                    const bool settled = seen.isValid() && seen == entry;
                    entry = seen;
                    return settled;
                },
                5000);
            QVERIFY2(entry.isValid(), "a click on the icon showed no menu under it");
            QVERIFY(input.click(entry.center()));
            QVERIFY2(QTest::qWaitFor([&] { return calls.seen().contains(u"Event 1 clicked"_s); }, 5000),
                qPrintable(calls.seen().join(u", "_s)));
        }
        QVERIFY2(QTest::qWaitFor([] { return RigDesktop::focusedTitle().isEmpty(); }, 5000),
            qPrintable(u"no popover took the focus from \"%1\""_s.arg(RigDesktop::focusedTitle())));
        QTest::qWait(500);
        const QImage shown = AppOnDesktop::keepScreenshot(u"wayland-popover"_s);
        // The other window where the popover does not cover it (the Shell puts a new window at the top left).
        const QPoint elsewhere = other.geometry().bottomRight() - QPoint(20, 20);
        QVERIFY(input.click(elsewhere));
        QVERIFY2(QTest::qWaitFor([] { return RigDesktop::focusedTitle() == u"Meeting chat"_s; }, 5000),
            qPrintable(RigDesktop::focusedTitle()));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QImage now = RigDesktop::screenshot();
                         return AppOnDesktop::changedWithin(shown, now, QRect(0, usable.top(), 1280, 400))
                             > AppOnDesktop::changedWithin(before, now, QRect(0, usable.top(), 1280, 400));
                     },
                     5000),
            "the popover stayed open after a click elsewhere");

        // The alert panel shows where the Shell finds room and takes the focus.
        const uint notice = noticeOfABot(earlier);
        QVERIFY2(notice != 0, "no notification of the note-taker");
        QRect banner;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QImage screen = RigDesktop::screenshot();
                         banner = QRect();
                         for (int y = usable.top(); y < screen.height(); ++y)
                             for (int x = 0; x < screen.width(); ++x)
                                 if (AppOnDesktop::near(screen.pixelColor(x, y), QColor(0xE6, 0x39, 0x46), 6))
                                     banner = banner.united(QRect(x, y, 1, 1));
                         return std::abs(banner.width() - 340) <= 1;
                     },
                     10000),
            qPrintable(u"no alert banner on the screen (%1 wide)"_s.arg(banner.width())));
        AppOnDesktop::keepScreenshot(u"wayland-alert-panel"_s);
        QVERIFY2(QTest::qWaitFor([] { return RigDesktop::focusedTitle().isEmpty(); }, 5000),
            qPrintable(u"the focus stayed on \"%1\""_s.arg(RigDesktop::focusedTitle())));

        // "Object Now" from the notification: the record and the notices say what the clipboard holds.
        AppOnDesktop::invokeAction(notice, u"OBJECT_ACTION"_s);
        QJsonObject record;
        QVERIFY2(
            QTest::qWaitFor(
                [&] {
                    QFile file(app.defaultsPath());
                    if (!file.open(QIODevice::ReadOnly))
                        return false;
                    const QString stored = QJsonDocument::fromJson(file.readAll())
                                               .object()
                                               .value(u"objectionLog"_s)
                                               .toObject()
                                               .value(u"value"_s)
                                               .toString();
                    record
                        = QJsonDocument::fromJson(QByteArray::fromBase64(stored.toLatin1())).array().first().toObject();
                    return !record.isEmpty();
                },
                5000),
            "the objection was not recorded");
        const bool copied = AppOnDesktop::pasted(*m_desktop).startsWith(u"I do not consent to AI recording"_s);
        const bool told = QTest::qWaitFor(
            [&] { return AppOnDesktop::notifications(u"Statement Not Copied"_s).size() > earlierRefusals; },
            copied ? 1000 : 5000);
        const QString outcome = u"clipboard \"%1\", recorded as copied: %2, told it was not: %3"_s.arg(
            AppOnDesktop::pasted(*m_desktop).left(40),
            record.value(u"copiedToClipboard"_s).toBool() ? u"yes"_s : u"no"_s, told ? u"yes"_s : u"no"_s);
        QVERIFY2(record.value(u"copiedToClipboard"_s).toBool() == copied, qPrintable(outcome));
        QVERIFY2(told == !copied, qPrintable(outcome));
        QVERIFY2(copied == keyboard, qPrintable(outcome));
    }
};

// Runs the test inside a rig of `session` (re-entering scripts/rig when the current one is another).
#define APP_ON_DESKTOP_MAIN(session)                                                                                   \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (const int status = RigDesktop::runInside(QStringLiteral(session), argc, argv); status >= 0)                \
            return status;                                                                                             \
        /* The test's own windows are X clients everywhere, so that X tools read their focus. */                       \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                             \
        QGuiApplication application(argc, argv);                                                                       \
        tst_AppOnDesktop test;                                                                                         \
        return Rig::exitStatus(QTest::qExec(&test, argc, argv));                                                       \
    }

// The ways to open the popover before any click on the icon told the program where it is, on a session whose
// panels are laid out as `panel` (VEYRA_RIG_PANEL of scripts/rig) says: the icon's menu and a second launch.
#define APP_ON_PANEL_MAIN(session, panel)                                                                              \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        if (const int status = RigDesktop::runInside(QStringLiteral(session), argc, argv, QStringLiteral(panel));      \
            status >= 0)                                                                                               \
            return status;                                                                                             \
        qputenv("QT_QPA_PLATFORM", "xcb");                                                                             \
        QGuiApplication application(argc, argv);                                                                       \
        tst_AppOnDesktop test;                                                                                         \
        QStringList arguments = application.arguments();                                                               \
        if (arguments.size() == 1)                                                                                     \
            arguments << QStringLiteral("aRightClickShowsTheIconsMenuWhoseEntryOpensThePopoverWhereTheIconIs")         \
                      << QStringLiteral("aSecondLaunchOpensThePopoverNextToTheIcon");                                  \
        return QTest::qExec(&test, arguments);                                                                         \
    }
