#include "app/TrayIconSearch.h"
#include "ui/StatusIcon.h"

#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A panel of that size and colour with our icon drawn `pixels` wide at each of `at`.
QImage panel(QSize size, QColor background, const QList<QPoint>& at, int pixels = 18, bool threats = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    for (const QPoint point : at)
        painter.drawImage(QRect(point, QSize(pixels, pixels)), drawStatusIcon(threats, pixels / 18.0));
    return image;
}
} // namespace

// The icon as panels show it before any click on it: blended into their background, scaled, in either state.
class tst_TrayIconSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theIconIsFoundWhereThePanelDrewIt_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("threats");
        QTest::newRow("on a light panel at its own size") << QColor(0xF0, 0xF0, 0xF0) << 18 << false;
        QTest::newRow("on a dark panel, scaled up") << QColor(0x30, 0x30, 0x30) << 24 << false;
        QTest::newRow("on a dark panel, scaled down") << QColor(0x20, 0x22, 0x28) << 16 << false;
        QTest::newRow("while a bot is present (all bars red)") << QColor(0xF0, 0xF0, 0xF0) << 22 << true;
    }

    void theIconIsFoundWhereThePanelDrewIt()
    {
        QFETCH(QColor, background);
        QFETCH(int, pixels);
        QFETCH(bool, threats);
        // A vertical panel along the left edge, 500 px down the screen, with the icon near its top.
        const QImage pixelsShown = panel(QSize(32, 400), background, { QPoint(7, 12) }, pixels, threats);
        const QRect icon = TrayIconSearch::find(pixelsShown, QPoint(0, 500));
        QVERIFY2(icon.isValid(), "no icon found");
        const QRect drawn(QPoint(7, 512), QSize(pixels, pixels));
        QVERIFY2(drawn.contains(icon),
            qPrintable(u"found %1,%2 %3x%4"_s.arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())));
        QVERIFY(icon.width() >= pixels / 2);
    }

    void nothingIsFoundWhereNothingOrTooMuchLooksLikeIt_data()
    {
        QTest::addColumn<QList<QPoint>>("icons");
        QTest::addColumn<QList<QPoint>>("elsewhere");
        QTest::newRow("a panel without the icon") << QList<QPoint> {} << QList<QPoint> {};
        QTest::newRow("two icons on one panel: either could be ours")
            << QList<QPoint> { QPoint(10, 6), QPoint(200, 6) } << QList<QPoint> {};
        QTest::newRow("one icon on each of two panels")
            << QList<QPoint> { QPoint(10, 6) } << QList<QPoint> { QPoint(40, 6) };
    }

    void nothingIsFoundWhereNothingOrTooMuchLooksLikeIt()
    {
        QFETCH(QList<QPoint>, icons);
        QFETCH(QList<QPoint>, elsewhere);
        const QList<QPair<QImage, QPoint>> panels {
            { panel(QSize(1280, 30), Qt::white, icons), QPoint(0, 0) },
            { panel(QSize(1280, 30), Qt::white, elsewhere), QPoint(0, 770) },
        };
        QVERIFY(!TrayIconSearch::findOne(panels).isValid());
    }

    void aLargeRedShapeOnThePanelIsNoIcon()
    {
        QImage shown = panel(QSize(1280, 30), Qt::white, {});
        QPainter(&shown).fillRect(QRect(300, 2, 120, 26), QColor(0xE6, 0x39, 0x46));
        QVERIFY(!TrayIconSearch::find(shown, QPoint()).isValid());
    }

    void theOneIconAmongPanelsIsFound()
    {
        const QList<QPair<QImage, QPoint>> panels {
            { panel(QSize(1280, 30), Qt::white, {}), QPoint(0, 0) },
            { panel(QSize(30, 400), Qt::white, { QPoint(6, 20) }), QPoint(0, 30) },
        };
        const QRect icon = TrayIconSearch::findOne(panels);
        QVERIFY(QRect(6, 50, 18, 18).contains(icon));
    }
};

QTEST_MAIN(tst_TrayIconSearch)
#include "tst_TrayIconSearch.moc"
