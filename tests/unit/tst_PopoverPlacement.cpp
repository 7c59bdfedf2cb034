#include "app/PopoverWindow.h"

#include <QTest>

// Where the popover hangs: next to the click or the icon, on the side with room, never off the screen.
class tst_PopoverPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placement_data()
    {
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QRect>("icon");
        QTest::addColumn<QRect>("expected");
        const QRect none;
        // Screen 1280 x 800 with a 28 px top panel: available (0, 28) 1280 x 772; popover 360 x 500.
        QTest::newRow("a click on a top panel opens it below, centred on the click")
            << QPoint(600, 14) << none << QRect(420, 28, 360, 500);
        QTest::newRow("a click at the right end of the panel keeps it inside the right edge")
            << QPoint(1270, 14) << none << QRect(920, 28, 360, 500);
        QTest::newRow("a click on a bottom panel opens it above the click")
            << QPoint(300, 790) << none << QRect(120, 286, 360, 500);
        QTest::newRow("a known icon geometry wins over the click and it opens just below the icon")
            << QPoint(5, 5) << QRect(1000, 30, 24, 24) << QRect(831, 58, 360, 500);
        QTest::newRow("a click at the left edge keeps it inside the left edge")
            << QPoint(2, 40) << none << QRect(0, 45, 360, 500);
    }

    void placement()
    {
        QFETCH(QPoint, anchor);
        QFETCH(QRect, icon);
        QFETCH(QRect, expected);
        QCOMPARE(PopoverWindow::placement(QSize(360, 500), anchor, icon, QRect(0, 28, 1280, 772)), expected);
    }

    void aPopoverTallerThanTheScreenStartsAtItsTop()
    {
        const QRect frame
            = PopoverWindow::placement(QSize(360, 900), QPoint(600, 14), QRect(), QRect(0, 28, 1280, 772));
        QCOMPARE(frame.top(), 28);
    }
};

QTEST_APPLESS_MAIN(tst_PopoverPlacement)
#include "tst_PopoverPlacement.moc"
