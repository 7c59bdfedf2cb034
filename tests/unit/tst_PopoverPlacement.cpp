#include "app/PopoverPlacement.h"

#include <QTest>

using PopoverPlacement::Anchor;
using PopoverPlacement::Desktop;

Q_DECLARE_METATYPE(Anchor)
Q_DECLARE_METATYPE(Desktop)

namespace {
const QRect screen(0, 0, 1280, 800);

Desktop withPanels(QList<QRect> panels, QList<QRect> screens = { screen })
{
    return { std::move(screens), std::move(panels), QRect() };
}

// The rig's desktops, 1280 x 800: Xfce's panel along the top, LXQt's along the bottom, MATE's at both edges.
const Desktop topPanel = withPanels({ QRect(0, 0, 1280, 28) });
const Desktop bottomPanel = withPanels({ QRect(0, 768, 1280, 32) });
const Desktop leftPanel = withPanels({ QRect(0, 0, 48, 800) });
const Desktop rightPanel = withPanels({ QRect(1232, 0, 48, 800) });
const Desktop topAndBottom = withPanels({ QRect(0, 0, 1280, 27), QRect(0, 776, 1280, 24) });
// A second screen 1920 x 1080 to the right of the first, with a panel along its bottom.
const Desktop twoScreens
    = withPanels({ QRect(0, 0, 1280, 28), QRect(1280, 1040, 1920, 40) }, { screen, QRect(1280, 0, 1920, 1080) });

Anchor at(QList<QPoint> points)
{
    return { QRect(), std::move(points) };
}
} // namespace

// Where the popover opens, from what the tray host says of the click and what the desktop says of its panels.
class tst_PopoverPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void place_data()
    {
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<QRect>("expected");
        // The popover is 360 x 500.

        // The host's point on a panel.
        QTest::newRow("the host's point on a top panel: below the panel, centred on the point")
            << at({ QPoint(600, 14) }) << topPanel << QRect(420, 28, 360, 500);
        QTest::newRow("the host's point at the right end of a top panel: kept inside the right edge")
            << at({ QPoint(1270, 14) }) << topPanel << QRect(920, 28, 360, 500);
        QTest::newRow("the host's point at the left end of a top panel: kept inside the left edge")
            << at({ QPoint(2, 14) }) << topPanel << QRect(0, 28, 360, 500);
        QTest::newRow("the host's point on a bottom panel: above the panel")
            << at({ QPoint(1240, 784) }) << bottomPanel << QRect(920, 268, 360, 500);
        QTest::newRow("the host's point on a left panel: beside it, centred on the point's height")
            << at({ QPoint(24, 400) }) << leftPanel << QRect(48, 150, 360, 500);
        QTest::newRow("the host's point low on a right panel: beside it, kept inside the bottom edge")
            << at({ QPoint(1256, 790) }) << rightPanel << QRect(872, 300, 360, 500);
        QTest::newRow("an icon's geometry on the panel wins over the points")
            << Anchor { QRect(1000, 2, 24, 24), { QPoint(5, 5) } } << topPanel << QRect(831, 28, 360, 500);
        QTest::newRow("an icon's geometry on no panel: just below the icon")
            << Anchor { QRect(1000, 30, 24, 24), {} } << topPanel << QRect(831, 58, 360, 500);

        // A point on no panel, or a zero one.
        QTest::newRow("mate-panel's Activate(0, 27) for an icon on its top panel: at the top panel's right end")
            << at({ QPoint(0, 27) }) << topAndBottom << QRect(920, 27, 360, 500);
        QTest::newRow("a point off every panel, then the pointer on the panel: centred on the pointer")
            << at({ QPoint(0, 27), QPoint(700, 10) }) << topAndBottom << QRect(520, 27, 360, 500);
        QTest::newRow("a zero point (Activate(0, 0)), then the pointer on a bottom panel: above it at the pointer")
            << at({ QPoint(0, 0), QPoint(300, 784) }) << bottomPanel << QRect(120, 268, 360, 500);
        QTest::newRow("the pointer on a menu above a bottom panel: at that panel's right end")
            << at({ QPoint(1200, 700) }) << bottomPanel << QRect(920, 268, 360, 500);
        QTest::newRow("a point off a left panel: at its bottom end")
            << at({ QPoint(300, 300) }) << leftPanel << QRect(48, 300, 360, 500);

        // No point at all (a second launch, the menu's entry before any click).
        QTest::newRow("no point, a bottom panel: above its right end")
            << at({}) << bottomPanel << QRect(920, 268, 360, 500);
        QTest::newRow("no point, a top and a bottom panel: below the top one's right end")
            << at({}) << topAndBottom << QRect(920, 27, 360, 500);
        QTest::newRow("no point, a right panel: beside its bottom end")
            << at({}) << rightPanel << QRect(872, 300, 360, 500);
        QTest::newRow("no panel and no point: the top right of the work area")
            << at({}) << Desktop { { screen }, {}, QRect(0, 0, 1280, 800) } << QRect(920, 0, 360, 500);

        // No strut, or no panel at all.
        QTest::newRow("a work area and no strut: the panel is what the work area leaves out") << at(
            { QPoint(1000, 15) }) << Desktop { { screen }, {}, QRect(0, 30, 1280, 770) } << QRect(820, 30, 360, 500);
        QTest::newRow("no panel, a point in the upper half: below it")
            << at({ QPoint(600, 14) }) << withPanels({}) << QRect(420, 19, 360, 500);
        QTest::newRow("no panel, a point at the bottom: above it")
            << at({ QPoint(300, 790) }) << withPanels({}) << QRect(120, 286, 360, 500);

        // Two screens.
        QTest::newRow("two screens, the host's point on the second one's bottom panel: above it, on that screen")
            << at({ QPoint(3100, 1060) }) << twoScreens << QRect(2840, 540, 360, 500);
        QTest::newRow("two screens, a point off the panels: at the right end of the panel nearest it")
            << at({ QPoint(2000, 1000) }) << twoScreens << QRect(2840, 540, 360, 500);
        QTest::newRow("two screens, a point at the first one's right edge: kept on that screen, not across the edge")
            << at({ QPoint(1270, 14) }) << twoScreens << QRect(920, 28, 360, 500);
        QTest::newRow("two screens, no point: on the primary screen's panel")
            << at({}) << twoScreens << QRect(920, 28, 360, 500);
    }

    void place()
    {
        QFETCH(Anchor, anchor);
        QFETCH(Desktop, desktop);
        QFETCH(QRect, expected);
        const QRect frame = PopoverPlacement::place(QSize(360, 500), anchor, desktop);
        QCOMPARE(frame, expected);
        // Whole on one screen.
        QVERIFY(std::any_of(
            desktop.screens.cbegin(), desktop.screens.cend(), [&](QRect each) { return each.contains(frame); }));
    }

    void aPopoverTallerThanTheFreeAreaIsAsTallAsItFromItsTop_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<Desktop>("desktop");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("under a top panel") << QPoint(600, 10) << topPanel << QRect(420, 28, 360, 772);
        QTest::newRow("over a bottom panel") << QPoint(600, 784) << bottomPanel << QRect(420, 0, 360, 768);
    }

    void aPopoverTallerThanTheFreeAreaIsAsTallAsItFromItsTop()
    {
        QFETCH(QPoint, point);
        QFETCH(Desktop, desktop);
        QFETCH(QRect, expected);
        QCOMPARE(PopoverPlacement::place(QSize(360, 900), at({ point }), desktop), expected);
    }

    void strutAreas_data()
    {
        QTest::addColumn<QList<quint32>>("strut");
        QTest::addColumn<QList<QRect>>("expected");
        QTest::newRow("lxqt-panel along the bottom")
            << QList<quint32> { 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0, 1279 } << QList<QRect> { QRect(0, 768, 1280, 32) };
        QTest::newRow("mate-panel along the top")
            << QList<quint32> { 0, 0, 27, 0, 0, 0, 0, 0, 0, 1279, 0, 0 } << QList<QRect> { QRect(0, 0, 1280, 27) };
        QTest::newRow("a panel on the upper half of the left edge")
            << QList<quint32> { 48, 0, 0, 0, 0, 399, 0, 0, 0, 0, 0, 0 } << QList<QRect> { QRect(0, 0, 48, 400) };
        QTest::newRow("a partial strut without its extent covers the whole edge")
            << QList<quint32> { 0, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 } << QList<QRect> { QRect(1240, 0, 40, 800) };
        QTest::newRow("an old strut of four values covers whole edges")
            << QList<quint32> { 0, 0, 24, 50 } << QList<QRect> { QRect(0, 0, 1280, 24), QRect(0, 750, 1280, 50) };
        QTest::newRow("a strut of a length no rule gives reserves nothing")
            << QList<quint32> { 0, 0, 24 } << QList<QRect> {};
    }

    void strutAreas()
    {
        QFETCH(QList<quint32>, strut);
        QFETCH(QList<QRect>, expected);
        QCOMPARE(PopoverPlacement::strutAreas(strut, QSize(1280, 800)), expected);
    }
};

QTEST_APPLESS_MAIN(tst_PopoverPlacement)
#include "tst_PopoverPlacement.moc"
