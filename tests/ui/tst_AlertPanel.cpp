#include "UiTestSupport.h"
#include "alertpanel/AlertPanelWindow.h"
#include "fakes/FakeScheduler.h"
#include "integration/support/RigDesktop.h"
#include "linux/desktop/X11WindowHints.h"
#include "ui/Colors.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <xcb/xcb.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The brightest pixel of a rectangle (the core of antialiased glyphs).
QColor brightest(const QImage& image, const QRect& rect)
{
    QColor best(0, 0, 0);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() > best.red() + best.green() + best.blue())
                best = c;
        }
    return best;
}

QColor over(QColor top, double alpha, QColor bottom)
{
    return QColor(qRound(top.red() * alpha + bottom.red() * (1 - alpha)),
        qRound(top.green() * alpha + bottom.green() * (1 - alpha)),
        qRound(top.blue() * alpha + bottom.blue() * (1 - alpha)));
}

QRect sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

QList<QByteArray> windowStates(QWindow& window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return {};
    xcb_connection_t* c = x11->connection();
    const auto intern = [c](const char* name) {
        auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        free(reply);
        return a;
    };
    auto* reply = xcb_get_property_reply(c,
        xcb_get_property(c, 0, xcb_window_t(window.winId()), intern("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    QList<QByteArray> names;
    if (reply) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            auto* name = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
            if (name) {
                names.append(QByteArray(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)));
                free(name);
            }
        }
        free(reply);
    }
    return names;
}

// Claims the screen's compositing-manager selection (_NET_WM_CM_S0) for as long as it lives, as a compositor
// does when it starts: the bare X server of the rig then counts as composited.
class CompositorClaim {
public:
    CompositorClaim()
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        m_connection = x11 ? x11->connection() : nullptr;
        if (!m_connection)
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_owner = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_owner, screen->root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_set_selection_owner(m_connection, m_owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }
    ~CompositorClaim()
    {
        if (!m_connection)
            return;
        xcb_destroy_window(m_connection, m_owner);
        xcb_flush(m_connection);
    }
    CompositorClaim(const CompositorClaim&) = delete;
    CompositorClaim& operator=(const CompositorClaim&) = delete;

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : 0;
        free(reply);
        return a;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_owner = 0;
};

// The panel as the program makes it on X11: the desktop's compositing read from the X server, the input cut by
// the X shape extension (which the bare X server keeps to).
void asOnX11(AlertPanelWindow& presenter)
{
    presenter.setDesktop({ X11WindowHints::compositing, X11WindowHints::setInputRegion, [] { return true; } });
}

// The panel as the screen shows it (the X server's own pixels, not the window's rendering), a rounded rectangle of
// that corner radius: inside it the screen shows the window's own grab, outside it the desktop below (never the
// black of a clear pixel nothing composites), on its rim either. The window's X shape then spans the banner and
// leaves out its corners. `shown` says when the screen has caught up with the window.
void showsOnTheScreen(QQuickWindow& panel, qreal radius, QColor below, const QString& name,
    const std::function<bool(const QImage&)>& shown)
{
    QImage screen;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     screen = RigDesktop::screenshot().convertToFormat(QImage::Format_RGB32);
                     return !screen.isNull() && shown(screen.copy(QRect(panel.position(), panel.size())));
                 },
                 5000),
        "the screen does not show the panel");
    UiTest::saveScreenshot(screen, name);
    const QImage own = panel.grabWindow();
    const QSize size = panel.size();
    QCOMPARE(own.size(), size);
    // How near and how far the pixel's square lies from the centre of its corner's arc (0 away from the corners).
    const auto fromArc = [&](int x, int y) {
        const auto span = [radius](int at, int length) {
            const qreal centre = at < radius ? radius : at + 1 > length - radius ? length - radius : -1;
            if (centre < 0)
                return std::pair<qreal, qreal>(0, 0);
            return std::pair<qreal, qreal>(std::max({ at - centre, centre - (at + 1), 0.0 }),
                std::max(std::abs(at - centre), std::abs(at + 1 - centre)));
        };
        const auto [nearX, farX] = span(x, size.width());
        const auto [nearY, farY] = span(y, size.height());
        if ((farX == 0 && nearX == 0) || (farY == 0 && nearY == 0))
            return std::pair<qreal, qreal>(0, 0);
        return std::pair<qreal, qreal>(std::hypot(nearX, nearY), std::hypot(farX, farY));
    };
    int outside = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QColor seen = screen.pixelColor(panel.position() + QPoint(x, y));
            const QColor banner = own.pixelColor(x, y).toRgb();
            const auto [nearest, farthest] = fromArc(x, y);
            const bool isBanner = UiTest::near(seen, banner, 2);
            const bool isBelow = UiTest::near(seen, below, 2);
            const bool ok = nearest >= radius ? isBelow : farthest <= radius ? isBanner : isBanner || isBelow;
            outside += nearest >= radius;
            QVERIFY2(ok,
                qPrintable(u"%1,%2 of %3x%4: %5 on the screen, the banner %6, the desktop %7"_s.arg(x)
                               .arg(y)
                               .arg(size.width())
                               .arg(size.height())
                               .arg(seen.name(), banner.name(), below.name())));
        }
    QVERIFY(outside >= 4 * 8);
    const QRegion shape = panel.mask();
    QCOMPARE(shape.boundingRect(), QRect(QPoint(0, 0), size));
    for (const QPoint corner : { QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
             QPoint(size.width() - 1, size.height() - 1) })
        QVERIFY(!shape.contains(corner));
}

// How dark a pixel of the panel's grab is over white: what the shadow takes away from the desktop below.
int darkening(const QImage& image, QPoint at)
{
    const QColor c = image.pixelColor(at);
    return 255 - qRound((255 * (255 - c.alpha()) + c.lightness() * c.alpha()) / 255.0);
}

} // namespace

// The floating alert panel as the user meets it: where it appears, what it shows, how long it stays, and
// that it never takes the keyboard from the window the user is typing in.
class tst_AlertPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server (scripts/rig)");
    }

    void panelSitsAtTheTopRightAndShowsTheFinding_data()
    {
        QTest::addColumn<bool>("compositor");
        QTest::newRow("no compositor: the banner alone, opaque") << false;
        QTest::newRow("a compositor: the banner over its shadow") << true;
    }
    void panelSitsAtTheTopRightAndShowsTheFinding()
    {
        QFETCH(bool, compositor);
        std::optional<CompositorClaim> claim;
        if (compositor)
            claim.emplace();
        QCOMPARE(X11WindowHints::compositing(), compositor);

        QQmlEngine engine;
        // A desktop of a known colour under the panel.
        const QColor desktop(0x2a, 0x7f, 0x62);
        UiTest::ItemWindow underneath(engine, "Item {}", QSize(500, 200), desktop);
        QVERIFY2(underneath.ok(), qPrintable(underneath.error()));
        underneath.window().setPosition(1280 - 500, 0);
        QTRY_COMPARE(underneath.window().position(), QPoint(1280 - 500, 0));

        AlertPanelWindow presenter(engine);
        asOnX11(presenter);
        FakeScheduler time;
        presenter.setScheduler(time.scheduler());
        presenter.showAlertPanel(u"Otter.ai"_s, u"Zoom"_s, u"Transcription"_s);
        QQuickWindow* panel = presenter.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area, QRect(0, 0, 1280, 800)); // the rig's screen, without panels
        // The banner 340 wide, as tall as its content, 16 from the right and 8 below the top, wherever its shadow
        // puts the window's own edges.
        QQuickItem* banner = panel->contentItem()->childItems().value(0);
        QVERIFY(banner);
        const QRect inside = presenter.bannerRect();
        QCOMPARE(inside.size(), QSize(340, qCeil(banner->implicitHeight())));
        QVERIFY(inside.height() >= 56);
        QCOMPARE(panel->position() + inside.topLeft(), QPoint(1280 - 340 - 16, 8));
        const QMargins margins = compositor ? AlertPanelWindow::shadowMargins : QMargins();
        QCOMPARE(inside.topLeft(), QPoint(margins.left(), margins.top()));
        QCOMPARE(panel->size(), inside.size().grownBy(margins));
        if (compositor)
            QVERIFY(panel->format().hasAlpha());
        QVERIFY(panel->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(panel->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(panel->flags() & Qt::FramelessWindowHint);

        const QImage image = panel->grabWindow();
        UiTest::saveScreenshot(image, compositor ? u"alert-panel-shadow"_s : u"alert-panel"_s);
        const QColor red = Colors::alertRedColor();
        const auto at = [&](int x, int y) { return image.pixelColor(inside.topLeft() + QPoint(x, y)); };
        // Red to the edges of its margins, with corners rounded off.
        QVERIFY(UiTest::near(at(170, 4), red, 2));
        QVERIFY(UiTest::near(at(2, 36), red, 2));
        QVERIFY(UiTest::near(at(337, 36), red, 2));
        // Without a compositor a clear pixel would show black: the window is opaque, its corners cut off by its X
        // shape, and the desktop shows there on the screen.
        const qreal radius = banner->property("cornerRadius").toReal();
        QCOMPARE(radius, 12.0);
        if (!compositor) {
            showsOnTheScreen(*panel, radius, desktop, u"alert-panel-screen"_s,
                [&](const QImage& shown) { return UiTest::near(shown.pixelColor(170, 4), red, 2); });
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!panel->format().hasAlpha());
        }

        // The shadow: black at 25 % where it is deepest, just under the banner's lower edge (it is 4 px down),
        // fading out within the blur and gone before the window's edge; none at all without a compositor.
        const int below = inside.bottom() + 1;
        const int centre = inside.center().x();
        if (compositor) {
            const int deep = darkening(image, { centre, below + 1 });
            QVERIFY2(deep >= 0.25 * 255 * 0.5 && deep <= 0.25 * 255 + 4, qPrintable(QString::number(deep)));
            QVERIFY(darkening(image, { centre, below + 6 }) < deep);
            QVERIFY(darkening(image, { inside.right() + 3, inside.center().y() }) > 0);
            for (const QPoint edge : { QPoint(centre, image.height() - 1), QPoint(0, inside.center().y()),
                     QPoint(image.width() - 1, inside.center().y()), QPoint(centre, 0) })
                QVERIFY2(image.pixelColor(edge).alpha() <= 2,
                    qPrintable(u"%1,%2: %3"_s.arg(edge.x()).arg(edge.y()).arg(image.pixelColor(edge).alpha())));
        } else {
            QCOMPARE(image.height(), inside.height());
        }

        auto* headline = panel->findChild<QQuickItem*>(u"headline"_s);
        auto* detail = panel->findChild<QQuickItem*>(u"detail"_s);
        auto* close = panel->findChild<QQuickItem*>(u"closeButton"_s);
        QVERIFY(headline && detail && close);
        QCOMPARE(headline->property("text").toString(), u"Bot Detected in Zoom"_s);
        QCOMPARE(detail->property("text").toString(), u"Otter.ai \u2022 Transcription"_s);
        // White headline, white at 85 % for the detail line, white at 60 % for the close mark, all on red.
        QVERIFY(UiTest::near(brightest(image, sceneRect(headline)), Qt::white, 6));
        QVERIFY(UiTest::near(brightest(image, sceneRect(detail)), over(Qt::white, 0.85, red), 8));
        // The thin close mark's strokes are antialiased: its brightest pixel reaches the 60 % blend, never white.
        const QColor mark = brightest(image, sceneRect(close));
        QVERIFY2(
            UiTest::near(mark, over(Qt::white, 0.6, red), 24) && mark.green() <= over(Qt::white, 0.6, red).green() + 4,
            qPrintable(mark.name()));
        // The icon's white mark sits left of the texts, 16 from the edge.
        QVERIFY(UiTest::near(brightest(image, QRect(inside.topLeft() + QPoint(16, 18), QSize(36, 36))), Qt::white, 12));
        QVERIFY(sceneRect(headline).left() - inside.left() >= 16 + 36 + 12);
        QVERIFY(sceneRect(close).right() - inside.left() <= 340 - 16);

        // The banner grows with its content; the window's shape follows it.
        const int before = panel->height();
        QFont larger = headline->property("font").value<QFont>();
        larger.setPixelSize(40);
        headline->setProperty("font", larger);
        QTRY_VERIFY(panel->height() >= before + 20);
        QCOMPARE(presenter.bannerRect().size(), QSize(340, qCeil(banner->implicitHeight())));
        if (!compositor) {
            const int grown = panel->height();
            showsOnTheScreen(*panel, radius, desktop, u"alert-panel-screen-taller"_s, [&](const QImage& shown) {
                return shown.height() == grown && UiTest::near(shown.pixelColor(170, grown - 5), red, 2);
            });
        }
    }

    // The shadow lies over other windows without taking their clicks: the window takes input only on the banner.
    void clicksOnTheShadowReachTheWindowBelow()
    {
        CompositorClaim claim;
        QQmlEngine engine;
        UiTest::ItemWindow below(engine,
            "MouseArea { property int clicks: 0; width: 500; height: 200; onClicked: clicks++ }", QSize(500, 200));
        QVERIFY2(below.ok(), qPrintable(below.error()));
        below.window().setPosition(1280 - 500, 0);
        QTRY_COMPARE(below.window().position(), QPoint(1280 - 500, 0));

        AlertPanelWindow presenter(engine);
        asOnX11(presenter);
        presenter.setScheduler(FakeScheduler().scheduler());
        presenter.showAlertPanel(u"Otter.ai"_s, u"Zoom"_s, u"Transcription"_s);
        QQuickWindow* panel = presenter.panel();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        const QRect banner = presenter.bannerRect().translated(panel->position());
        QVERIFY(panel->geometry().contains(QPoint(banner.center().x(), banner.bottom() + 8)));

        const auto click = [](QPoint at) {
            return xdotool({ u"mousemove"_s, QString::number(at.x()), QString::number(at.y()) })
                && xdotool({ u"click"_s, u"1"_s });
        };
        // In the shadow under the banner and beside it: the window below has both clicks.
        QVERIFY(click({ banner.center().x(), banner.bottom() + 8 }));
        QTRY_COMPARE(below.item()->property("clicks").toInt(), 1);
        QVERIFY(click({ banner.left() - 6, banner.center().y() }));
        QTRY_COMPARE(below.item()->property("clicks").toInt(), 2);
        QVERIFY(presenter.panel());
        // On the banner: its own, the window below has none of it.
        QVERIFY(click({ banner.left() + 150, banner.center().y() }));
        QTest::qWait(200);
        QCOMPARE(below.item()->property("clicks").toInt(), 2);
        // Its close button still closes it.
        auto* button = panel->findChild<QQuickItem*>(u"closeButton"_s);
        QVERIFY(click(
            panel->mapToGlobal(button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint())));
        QTRY_VERIFY(!presenter.panel());
        QCOMPARE(below.item()->property("clicks").toInt(), 2);
    }

    void onEveryWorkspaceAndOutOfTheTaskbar()
    {
        QQmlEngine engine;
        AlertPanelWindow presenter(engine);
        presenter.setScheduler(FakeScheduler().scheduler());
        presenter.setWindowPreparer([](QWindow& window, QRect) { X11WindowHints::floatingPanel(window); });
        presenter.showAlertPanel(u"Fireflies.ai"_s, u"Google Meet"_s, u"Transcription"_s);
        QVERIFY(QTest::qWaitForWindowExposed(presenter.panel()));
        const QList<QByteArray> states = windowStates(*presenter.panel());
        QVERIFY2(states.contains("_NET_WM_STATE_STICKY"), states.join(' ').constData());
        QVERIFY2(states.contains("_NET_WM_STATE_ABOVE"), states.join(' ').constData());
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_TASKBAR"), states.join(' ').constData());
        QVERIFY2(states.contains("_NET_WM_STATE_SKIP_PAGER"), states.join(' ').constData());
    }

    void timing_data()
    {
        QTest::addColumn<QString>("script");
        // Times in seconds; "show" announces a finding, "close" presses the close button, "=N" says how
        // many panels are shown at that moment, "@name" which one and that it shows that finding, "made N" how many
        // panel windows were made so far. Steps at the same time run in one turn of the event loop.
        QTest::newRow("a panel closes itself after 8 s") << u"0 show a; 7.9 =1 @a; 8.1 =0"_s;
        QTest::newRow("a newer panel replaces the first at once and stays its own 8 s")
            << u"0 show a; 3 show b; 3 =1 @b; 10.9 =1 @b; 11.1 =0"_s;
        QTest::newRow("the close button at 2 s closes it and nothing happens at 8 s")
            << u"0 show a; 2 close; 2 =0; 5 show c; 8.1 =1 @c; 12.9 =1 @c; 13.1 =0"_s;
        QTest::newRow("findings announced in one turn leave one panel showing the last for its 8 s")
            << u"0 show a; 0 show b; 0 show c; 0 made 1; 0 =1 @c; 7.9 =1 @c; 8.1 =0"_s;
        QTest::newRow("a finding after the burst's turn replaces its panel with a new one")
            << u"0 show a; 0 show b; 0 =1 @b; 0.5 show c; 0.5 made 2; 0.5 =1 @c; 8.4 =1 @c; 8.6 =0"_s;
    }
    void timing()
    {
        QFETCH(QString, script);
        QQmlEngine engine;
        AlertPanelWindow presenter(engine);
        FakeScheduler time;
        presenter.setScheduler(time.scheduler());
        QList<QPointer<QQuickWindow>> shown;
        QHash<QString, QQuickWindow*> byName;
        double now = 0;
        for (const QString& step : script.split(u"; "_s)) {
            const QStringList words = step.split(u' ');
            const double at = words[0].toDouble();
            if (at > now) {
                time.advance(std::chrono::milliseconds(qRound64((at - now) * 1000)));
                now = at;
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            if (words[1] == u"show"_s) {
                QQuickWindow* before = presenter.panel();
                presenter.showAlertPanel(words[2], u"Zoom"_s, u"Transcription"_s);
                if (!shown.contains(presenter.panel()))
                    shown.append(presenter.panel());
                else
                    QCOMPARE(presenter.panel(), before);
                byName.insert(words[2], presenter.panel());
            } else if (words[1] == u"close"_s) {
                QVERIFY(presenter.panel());
                auto* button = presenter.panel()->findChild<QQuickItem*>(u"closeButton"_s);
                QVERIFY(button);
                QMetaObject::invokeMethod(button, "clicked");
            } else if (words[1] == u"made"_s) {
                QCOMPARE(int(shown.size()), words[2].toInt());
            } else if (words[1].startsWith(u'=')) {
                const int expected = words[1].mid(1).toInt();
                QCOMPARE(presenter.panel() ? 1 : 0, expected);
                const qsizetype visible
                    = std::count_if(shown.cbegin(), shown.cend(), [](const auto& w) { return w && w->isVisible(); });
                QCOMPARE(int(visible), expected);
                if (words.size() > 2) {
                    QCOMPARE(presenter.panel(), byName.value(words[2].mid(1)));
                    const QQuickItem* banner = presenter.panel()->contentItem()->childItems().value(0);
                    QVERIFY(banner);
                    QCOMPARE(banner->property("botName").toString(), words[2].mid(1));
                }
            }
        }
    }

    void typingGoesOnInTheWindowTheUserIsIn()
    {
        QQmlEngine engine;
        UiTest::ItemWindow editor(engine, "TextField { objectName: 'field'; width: 300; focus: true }", QSize(320, 60));
        QVERIFY2(editor.ok(), qPrintable(editor.error()));
        editor.window().setPosition(100, 300);
        editor.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&editor.window()));
        auto* field = editor.item();
        field->forceActiveFocus();
        QVERIFY(xdotool({ u"type"_s, u"--delay"_s, u"20"_s, u"abc"_s }));
        QTRY_COMPARE(field->property("text").toString(), u"abc"_s);

        AlertPanelWindow presenter(engine);
        presenter.setScheduler(FakeScheduler().scheduler());
        presenter.showAlertPanel(u"Otter.ai"_s, u"Zoom"_s, u"Transcription"_s);
        QVERIFY(QTest::qWaitForWindowExposed(presenter.panel()));
        QTest::qWait(100); // let a focus change, if the panel caused one, arrive
        QCOMPARE(QGuiApplication::focusWindow(), &editor.window());
        QVERIFY(xdotool({ u"type"_s, u"--delay"_s, u"20"_s, u"de"_s }));
        QTRY_COMPARE(field->property("text").toString(), u"abcde"_s);

        // A real click on the close button, through the X server.
        auto* button = presenter.panel()->findChild<QQuickItem*>(u"closeButton"_s);
        const QPoint centre = presenter.panel()->mapToGlobal(
            button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QVERIFY(xdotool({ u"mousemove"_s, QString::number(centre.x()), QString::number(centre.y()) }));
        QVERIFY(xdotool({ u"click"_s, u"1"_s }));
        QTRY_VERIFY(!presenter.panel());
        QTest::qWait(100);
        QCOMPARE(QGuiApplication::focusWindow(), &editor.window());
        QVERIFY(xdotool({ u"type"_s, u"--delay"_s, u"20"_s, u"f"_s }));
        QTRY_COMPARE(field->property("text").toString(), u"abcdef"_s);
    }
};

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tst_AlertPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_AlertPanel.moc"
