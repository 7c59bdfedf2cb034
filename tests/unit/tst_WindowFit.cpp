#include "ui/WindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>

using namespace Qt::StringLiterals;

// Where a window that places itself goes in the part of the screen the panels leave: whole inside it, its title bar
// too, as large as it wants up to the area's size, whichever way the window manager reads the position asked for.
class tst_WindowFit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFrameStaysInsideTheWorkArea_data()
    {
        QTest::addColumn<QSize>("wanted");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("placed");
        const QMargins openbox(1, 20, 1, 1);
        // 1280 × 800 at a scale of 1.5 is 853 × 533 in the windows' pixels; 1366 × 768 at 1.25 is 1093 × 614.
        QTest::newRow("the onboarding window, taller than a scaled 1280 × 800 screen, is as tall as it")
            << QSize(520, 640) << openbox << QRect(0, 0, 853, 533) << QRect(166, 20, 520, 492);
        QTest::newRow("the onboarding window, taller than a scaled 1366 × 768 screen, is as tall as it")
            << QSize(520, 640) << openbox << QRect(0, 0, 1093, 614) << QRect(286, 20, 520, 573);
        QTest::newRow("a window that fits is centred, its frame counted")
            << QSize(520, 420) << openbox << QRect(0, 0, 1280, 800) << QRect(379, 189, 520, 420);
        QTest::newRow("a panel at the top pushes the title bar below it")
            << QSize(520, 640) << openbox << QRect(0, 30, 853, 503) << QRect(166, 50, 520, 462);
        QTest::newRow("a panel at the left keeps the window right of it")
            << QSize(900, 300) << QMargins() << QRect(48, 0, 805, 533) << QRect(48, 116, 805, 300);
        QTest::newRow("a second screen's area is kept to, not the first's")
            << QSize(400, 260) << openbox << QRect(1280, 0, 1024, 768) << QRect(1591, 253, 400, 260);
        QTest::newRow("an area smaller than the frame leaves a window of one pixel, never a negative one")
            << QSize(400, 260) << QMargins(0, 40, 0, 0) << QRect(0, 0, 400, 30) << QRect(0, 40, 400, 1);
    }
    void theFrameStaysInsideTheWorkArea()
    {
        QFETCH(QSize, wanted);
        QFETCH(QMargins, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, placed);
        const QRect content = WindowFit::place(wanted, frame, area);
        QCOMPARE(content, placed);
        // Inside whether the window manager puts the content where it was asked to, or the frame (as openbox does).
        if (area.height() > 2 * frame.top() + frame.bottom()) {
            QVERIFY(area.contains(content.marginsAdded(frame)));
            QVERIFY(area.contains(content.translated(frame.left(), frame.top()).marginsAdded(frame)));
        }
    }

    // A desktop that says where windows may go (sway) is asked; one that cannot tell falls back to Qt's area.
    void theDesktopsOwnWorkAreaIsUsedWhereItHasOne()
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        WindowFit::setWorkArea([](const QScreen&) { return QRect(0, 30, 640, 400); });
        QCOMPARE(WindowFit::workArea(*screen), QRect(0, 30, 640, 400));
        WindowFit::setWorkArea([](const QScreen&) { return QRect(); });
        QCOMPARE(WindowFit::workArea(*screen), screen->availableGeometry());

        WindowFit::setWorkArea([](const QScreen&) { return QRect(0, 30, 640, 400); });
        QWindow window;
        WindowFit::fitAndCentre(window, { 520, 640 });
        QCOMPARE(window.geometry(), QRect(60, 30, 520, 400));
        QCOMPARE(window.minimumSize(), QSize(520, 400));
        QCOMPARE(window.maximumSize(), QSize(520, 400));
        WindowFit::setWorkArea({});
    }
};

QTEST_MAIN(tst_WindowFit)
#include "tst_WindowFit.moc"
