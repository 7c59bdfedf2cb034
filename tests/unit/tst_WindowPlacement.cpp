#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QRegion>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

// Which desktops get the alert panel's shadow, and where the panel goes: the desktop's part of the window policy,
// decided without a display.
class tst_WindowPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theDesktopDecidesWhetherThePanelKeepsItsInputRegion_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("onSway");
        QTest::addColumn<bool>("hasDesktop");
        QTest::addColumn<bool>("keepsInputRegion");
        QTest::newRow("an X11 desktop keeps the panel's input region") << u"xcb"_s << false << true << true;
        QTest::newRow("sway's Xwayland hands the panel its whole surface") << u"xcb"_s << true << true << false;
        QTest::newRow("sway's own Wayland hands the panel its whole surface") << u"wayland"_s << true << true << false;
        QTest::newRow("another Wayland desktop keeps the panel's defaults") << u"wayland"_s << false << false << false;
        QTest::newRow("no desktop at all keeps the panel's defaults") << u"offscreen"_s << false << false << false;
    }

    void theDesktopDecidesWhetherThePanelKeepsItsInputRegion()
    {
        QFETCH(QString, platform);
        QFETCH(bool, onSway);
        QFETCH(bool, hasDesktop);
        QFETCH(bool, keepsInputRegion);
        const std::optional<AlertPanelWindow::Desktop> desktop = WindowPlacement::panelDesktop(platform, onSway);
        QCOMPARE(desktop.has_value(), hasDesktop);
        if (desktop)
            QCOMPARE(desktop->keepsInputRegion(), keepsInputRegion);
    }

    void onSwaysWaylandThePanelComposesAndItsInputRegionIsItsMask()
    {
        const std::optional<AlertPanelWindow::Desktop> desktop = WindowPlacement::panelDesktop(u"wayland"_s, true);
        QVERIFY(desktop);
        QVERIFY(desktop->composited());
        QWindow window;
        const QRegion banner(QRect(12, 8, AlertPanelWindow::panelWidth, 90));
        desktop->setInputRegion(window, banner);
        QCOMPARE(window.mask(), banner);
    }

    void thePanelGoesToTheTopRightOfTheUsableArea_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("bannerOffset");
        QTest::addColumn<QPoint>("position");
        const QPoint shadow(AlertPanelWindow::shadowMargins.left(), AlertPanelWindow::shadowMargins.top());
        QTest::newRow("below a top bar, without a shadow") << QRect(0, 28, 1280, 772) << QPoint() << QPoint(924, 36);
        QTest::newRow("below a top bar, the window's shadow margin outside the banner")
            << QRect(0, 28, 1280, 772) << shadow << QPoint(912, 28);
        QTest::newRow("on a second screen beside a left panel")
            << QRect(1328, 0, 1872, 1080) << QPoint() << QPoint(2844, 8);
    }

    void thePanelGoesToTheTopRightOfTheUsableArea()
    {
        QFETCH(QRect, area);
        QFETCH(QPoint, bannerOffset);
        QFETCH(QPoint, position);
        QCOMPARE(AlertPanelWindow::panelPosition(area, bannerOffset), position);
        // The banner's own right edge is 16 px inside the area's.
        QCOMPARE(position.x() + bannerOffset.x() + AlertPanelWindow::panelWidth + 16, area.x() + area.width());
    }
};

QTEST_MAIN(tst_WindowPlacement)
#include "tst_WindowPlacement.moc"
