#include "UiTestSupport.h"
#include "fakes/FakeScheduler.h"
#include "platform/linux/X11WindowHints.h"
#include "ui/AlertPanelPresenter.h"
#include "ui/Colors.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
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

    void panelSitsAtTheTopRightAndShowsTheFinding()
    {
        QQmlEngine engine;
        AlertPanelPresenter presenter(engine);
        FakeScheduler time;
        presenter.setScheduler(time.scheduler());
        presenter.showAlertPanel(u"Otter.ai"_s, u"Zoom"_s, u"Transcription"_s);
        QQuickWindow* panel = presenter.panel();
        QVERIFY(panel);
        QVERIFY(QTest::qWaitForWindowExposed(panel));

        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area, QRect(0, 0, 1280, 800)); // the rig's screen, without panels
        // 340 wide, as tall as its content.
        QCOMPARE(panel->width(), 340);
        QQuickItem* banner = panel->contentItem()->childItems().value(0);
        QVERIFY(banner);
        QCOMPARE(panel->height(), qCeil(banner->implicitHeight()));
        QVERIFY(panel->height() >= 56);
        QCOMPARE(panel->position(), QPoint(1280 - 340 - 16, 8));
        QVERIFY(panel->flags() & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(panel->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(panel->flags() & Qt::FramelessWindowHint);

        const QImage image = panel->grabWindow();
        UiTest::saveScreenshot(image, u"alert-panel"_s);
        const QColor red = Colors::alertRedColor();
        // Red to the edges of its margins, with corners rounded off.
        QVERIFY(UiTest::near(image.pixelColor(170, 4), red, 2));
        QVERIFY(UiTest::near(image.pixelColor(2, 36), red, 2));
        QVERIFY(UiTest::near(image.pixelColor(337, 36), red, 2));
        QVERIFY(image.pixelColor(0, 0).alpha() < 64);
        QVERIFY(image.pixelColor(339, image.height() - 1).alpha() < 64);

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
        QVERIFY(UiTest::near(brightest(image, QRect(16, 18, 36, 36)), Qt::white, 12));
        QVERIFY(sceneRect(headline).left() >= 16 + 36 + 12);
        QVERIFY(sceneRect(close).right() <= 340 - 16);
    }

    void onEveryWorkspaceAndOutOfTheTaskbar()
    {
        QQmlEngine engine;
        AlertPanelPresenter presenter(engine);
        presenter.setScheduler(FakeScheduler().scheduler());
        presenter.setWindowPreparer(X11WindowHints::floatingPanel);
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
        // Times in seconds; "show" shows a new panel, "close" presses the close button, "=N" says how
        // many panels are shown at that moment, "@name" which one.
        QTest::newRow("a panel closes itself after 8 s") << u"0 show a; 7.9 =1 @a; 8.1 =0"_s;
        QTest::newRow("a newer panel replaces the first at once and stays its own 8 s")
            << u"0 show a; 3 show b; 3 =1 @b; 10.9 =1 @b; 11.1 =0"_s;
        QTest::newRow("the close button at 2 s closes it and nothing happens at 8 s")
            << u"0 show a; 2 close; 2 =0; 5 show c; 8.1 =1 @c; 12.9 =1 @c; 13.1 =0"_s;
    }
    void timing()
    {
        QFETCH(QString, script);
        QQmlEngine engine;
        AlertPanelPresenter presenter(engine);
        FakeScheduler time;
        presenter.setScheduler(time.scheduler());
        QList<QPointer<QQuickWindow>> shown;
        QHash<QString, QQuickWindow*> byName;
        double now = 0;
        for (const QString& step : script.split(u"; "_s)) {
            const QStringList words = step.split(u' ');
            const double at = words[0].toDouble();
            time.advance(std::chrono::milliseconds(qRound64((at - now) * 1000)));
            now = at;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (words[1] == u"show"_s) {
                presenter.showAlertPanel(words[2], u"Zoom"_s, u"Transcription"_s);
                shown.append(presenter.panel());
                byName.insert(words[2], presenter.panel());
            } else if (words[1] == u"close"_s) {
                QVERIFY(presenter.panel());
                auto* button = presenter.panel()->findChild<QQuickItem*>(u"closeButton"_s);
                QVERIFY(button);
                QMetaObject::invokeMethod(button, "clicked");
            } else if (words[1].startsWith(u'=')) {
                const int expected = words[1].mid(1).toInt();
                QCOMPARE(presenter.panel() ? 1 : 0, expected);
                const qsizetype visible
                    = std::count_if(shown.cbegin(), shown.cend(), [](const auto& w) { return w && w->isVisible(); });
                QCOMPARE(int(visible), expected);
                if (words.size() > 2)
                    QCOMPARE(presenter.panel(), byName.value(words[2].mid(1)));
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

        AlertPanelPresenter presenter(engine);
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
