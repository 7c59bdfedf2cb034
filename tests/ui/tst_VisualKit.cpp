#include "UiTestSupport.h"
#include "ui/Colors.h"
#include "ui/LegalTexts.h"
#include "ui/Motion.h"
#include "ui/StatusIcon.h"
#include "ui/Symbols.h"
#include "ui/Typography.h"

#include <QAccessible>
#include <QFontInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeyraPlugin)

using namespace Qt::StringLiterals;
using UiTest::ItemWindow;

namespace {

// Length of the run of non-background pixels starting at x on row y.
int runLength(const QImage& image, int x, int y, QColor background = Qt::white)
{
    int length = 0;
    while (x + length < image.width() && !UiTest::near(image.pixelColor(x + length, y), background, 8))
        ++length;
    return length;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// The shared visuals: colours, fonts, symbols, the brand mark, the tray icon, the badges and the legal sheets.
class tst_VisualKit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!UiTest::hasDisplay())
            QSKIP("needs the rig's X server (scripts/rig)");
    }

    void colorFromHex_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("six digits with the number sign") << u"#E63946"_s << QColor(230, 57, 70, 255);
        QTest::newRow("six digits without it") << u"E63946"_s << QColor(230, 57, 70, 255);
        QTest::newRow("padding around three digits is trimmed") << u"   #fff   "_s << QColor(255, 255, 255, 255);
        QTest::newRow("three digits double each digit") << u"#F00"_s << QColor(255, 0, 0, 255);
        QTest::newRow("eight digits put alpha first") << u"#80FF0000"_s << QColor(255, 0, 0, 128);
        QTest::newRow("five digits give the nearly invisible colour") << u"#12345"_s << QColor(1, 1, 0, 1);
        QTest::newRow("non-digits of a right length give black") << u"#GGGGGG"_s << QColor(0, 0, 0, 255);
        QTest::newRow("leading digits count up to the first other character") << u"#12GGGG"_s << QColor(0, 0, 0x12);
        QTest::newRow("an empty string gives the nearly invisible colour") << QString() << QColor(1, 1, 0, 1);
    }
    void colorFromHex()
    {
        QFETCH(QString, hex);
        QFETCH(QColor, expected);
        const QColor color = Colors::fromHex(hex);
        QCOMPARE(color.toRgb(), expected.toRgb());
    }

    void bundledFontsAreTheOnesDrawn()
    {
        Typography typography;
        Typography::registerBundledFonts();
        QVERIFY(Typography::roundedFamilyName().startsWith(u"Nunito"_s));
        QCOMPARE(Typography::displayFamilyName(), u"DM Serif Display"_s);
        QCOMPARE(Typography::symbolFamilyName(), u"Material Icons"_s);
        QCOMPARE(QFontInfo(typography.displayFont()).family(), u"DM Serif Display"_s);
        QCOMPARE(typography.displayFont().pixelSize(), 26);
        QCOMPARE(QFontInfo(typography.heroTitle()).family(), Typography::roundedFamilyName());
        QCOMPARE(typography.heroTitle().weight(), QFont::DemiBold);
        QCOMPARE(typography.badgeText().pixelSize(), 9);
        QCOMPARE(typography.badgeText().weight(), QFont::Bold);
        // Each weight the windows use has a face of its own, not a synthesised one.
        for (QFont::Weight weight : { QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold })
            QCOMPARE(QFontInfo(Typography::rounded(12, weight)).weight(), int(weight));
    }

    void everySymbolHasAGlyphInTheIconFont()
    {
        QFile file(u":/qt-project.org/imports/Veyra/ui/fonts/MaterialIcons-Regular.ttf"_s);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QRawFont font(file.readAll(), 24);
        QVERIFY(font.isValid());
        for (const QString& name : Symbols::names()) {
            const SymbolGlyph glyph = Symbols::lookup(name);
            QVERIFY2(!glyph.base.isEmpty() && font.supportsCharacter(glyph.base.at(0)), qPrintable(name));
            if (!glyph.overlay.isEmpty())
                QVERIFY2(font.supportsCharacter(glyph.overlay.at(0)), qPrintable(name));
        }
        QVERIFY(Symbols::lookup(u"no.such.symbol"_s).base.isEmpty());
    }

    void stripeBars_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("barHeight");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("medium") << u"medium"_s << QSize(20, 23) << 3 << 2 << QList<int> { 20, 17, 14, 11, 8 };
        QTest::newRow("xlarge") << u"xlarge"_s << QSize(80, 74) << 10 << 6 << QList<int> { 80, 68, 56, 44, 32 };
    }
    void stripeBars()
    {
        QFETCH(QString, size);
        QFETCH(QSize, frame);
        QFETCH(int, barHeight);
        QFETCH(int, spacing);
        QFETCH(QList<int>, widths);

        QQmlEngine engine;
        // Drawn at a known place inside a larger white window so the edges can be seen.
        ItemWindow view(engine,
            "Item { width: 120; height: 100\n VeyraStripes { objectName: 'stripes'; x: 10; y: 10; size: '"
                + size.toUtf8() + "'; animated: false } }",
            QSize(120, 100));
        QVERIFY2(view.ok(), qPrintable(view.error()));
        auto* stripes = view.item()->findChild<QQuickItem*>(u"stripes"_s);
        QVERIFY(stripes);
        QCOMPARE(QSize(qRound(stripes->implicitWidth()), qRound(stripes->implicitHeight())), frame);

        const QImage image = view.grab();
        UiTest::saveScreenshot(image, u"stripes-"_s + size);
        const QList<QColor> colours = { Colors::alertRedColor(), Colors::warningOrangeColor(),
            Colors::highlightGoldColor(), Colors::safeTealColor(), Colors::inkSlateColor() };
        const QList<double> opacities = { 1.0, 1.0, 1.0, 0.7, 0.4 };
        for (int i = 0; i < 5; ++i) {
            const int row = 10 + i * (barHeight + spacing) + barHeight / 2;
            QCOMPARE(runLength(image, 10, row), widths[i]);
            QVERIFY2(
                UiTest::near(image.pixelColor(10, row - barHeight / 2 - (spacing + 1) / 2), Qt::white, 8) || i == 0,
                "bars are apart");
            // The bar's colour at its opacity over white, sampled in the middle of the bar.
            const QColor c = colours[i];
            const double o = opacities[i];
            const QColor expected(qRound(c.red() * o + 255 * (1 - o)), qRound(c.green() * o + 255 * (1 - o)),
                qRound(c.blue() * o + 255 * (1 - o)));
            QVERIFY2(
                UiTest::near(image.pixelColor(10 + widths[i] / 2, row), expected, 3), qPrintable(QString::number(i)));
        }
        // Nothing right of the longest bar, nothing below the frame.
        QCOMPARE(runLength(image, 10 + widths[0], 10 + barHeight / 2), 0);
        for (int x = 0; x < 120; ++x)
            QVERIFY(UiTest::near(image.pixelColor(x, 10 + frame.height() + 1), Qt::white, 8));
    }

    void stillStripesStayPut()
    {
        QQmlEngine engine;
        ItemWindow view(engine, "VeyraStripes { size: 'xlarge'; animated: false; animationOffset: 5 }");
        QVERIFY2(view.ok(), qPrintable(view.error()));
        const QImage image = view.grab();
        // With animation off the last bar starts at the left edge whatever the offset holds.
        QVERIFY(!UiTest::near(image.pixelColor(0, 4 * 16 + 5), Qt::white, 8));
    }

    void animatedStripesDriftUnlessLessMotionIsWanted_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("drifting") << false;
        QTest::newRow("still when the desktop asks for less motion") << true;
    }
    void animatedStripesDriftUnlessLessMotionIsWanted()
    {
        QFETCH(bool, reduced);
        Motion::instance()->setReduced(reduced);
        const auto restore = qScopeGuard([] { Motion::instance()->setReduced(false); });
        QQmlEngine engine;
        ItemWindow view(engine, "VeyraStripes { size: 'xlarge'; animated: true }");
        QVERIFY2(view.ok(), qPrintable(view.error()));
        QQuickItem* stripes = view.item();
        if (reduced) {
            QTest::qWait(300);
            QCOMPARE(stripes->property("animationOffset").toReal(), 0.0);
        } else {
            // The offset eases towards 5 and back; the last bar moves five times as far as the first.
            QTRY_VERIFY(stripes->property("animationOffset").toReal() > 0.5);
        }
    }

    void brandGradientRunsFromRedToGoldDiagonally()
    {
        QQmlEngine engine;
        ItemWindow view(engine, "Item { width: 200; height: 20\n BrandGradient {} }", QSize(200, 20));
        QVERIFY2(view.ok(), qPrintable(view.error()));
        const QImage image = view.grab();
        UiTest::saveScreenshot(image, u"brand-gradient"_s);
        QVERIFY(UiTest::near(image.pixelColor(0, 0), Colors::alertRedColor(), 6));
        QVERIFY(UiTest::near(image.pixelColor(199, 19), Colors::highlightGoldColor(), 6));
        QVERIFY(UiTest::near(image.pixelColor(100, 10), Colors::warningOrangeColor(), 10));
        // Diagonal: along the top edge the colour changes, and the bottom-left is further along than the top-left.
        QVERIFY(image.pixelColor(0, 19).green() > image.pixelColor(0, 0).green());
    }

    void statusIcon_data()
    {
        QTest::addColumn<bool>("threats");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QList<QColor>>("colours");
        const QColor red = Colors::alertRedColor();
        const QList<QColor> brand = { red, Colors::warningOrangeColor(), Colors::highlightGoldColor(),
            withAlpha(Colors::safeTealColor(), 0.85), withAlpha(Colors::inkSlateColor(), 0.5) };
        const QList<QColor> threat
            = { red, withAlpha(red, 0.85), withAlpha(red, 0.7), withAlpha(red, 0.55), withAlpha(red, 0.4) };
        QTest::newRow("all clear") << false << qreal(1) << brand;
        QTest::newRow("threats present") << true << qreal(1) << threat;
        QTest::newRow("all clear on a dense screen") << false << qreal(2) << brand;
        QTest::newRow("threats present on a dense screen") << true << qreal(2) << threat;
    }
    void statusIcon()
    {
        QFETCH(bool, threats);
        QFETCH(qreal, ratio);
        QFETCH(QList<QColor>, colours);

        const QImage icon = drawStatusIcon(threats, ratio);
        UiTest::saveScreenshot(icon.scaled(icon.size() * 8, Qt::KeepAspectRatio, Qt::FastTransformation),
            u"status-icon-%1-x%2"_s.arg(threats ? u"threats"_s : u"clear"_s).arg(ratio));
        QCOMPARE(icon.size(), QSize(qRound(18 * ratio), qRound(18 * ratio)));
        QCOMPARE(icon.deviceIndependentSize(), QSizeF(18, 18));
        const auto at = [&](qreal x, qreal y) { return icon.pixelColor(int(x * ratio), int(y * ratio)); };
        const QList<qreal> widths = { 12, 10.2, 8.4, 6.6, 4.8 };
        // Rows fully inside each bar: y 3, 7, 10, 14 and 17 (bars start at 2.5 + 3.5 i and are 2 tall).
        const QList<qreal> rows = { 3.5, 7.0, 10.5, 14.0, 17.5 };
        for (int i = 0; i < 5; ++i) {
            const QColor expected = colours[i];
            const QColor seen = at(3 + widths[i] / 2, rows[i]);
            QVERIFY2(UiTest::near(seen, expected, 2),
                qPrintable(u"bar %1: %2 alpha %3"_s.arg(i).arg(seen.name()).arg(seen.alpha())));
            QCOMPARE(at(2.5, rows[i]).alpha(), 0);
            QCOMPARE(at(std::ceil(3 + widths[i]) + 0.5, rows[i]).alpha(), 0);
        }
        // Between bars and above the first one the icon is clear.
        QCOMPARE(at(8, 1.5).alpha(), 0);
        QCOMPARE(at(8, 5.25).alpha(), 0);
        QCOMPARE(at(16.5, 10.5).alpha(), 0);
    }

    // At the tray's 16 x 16 all five bars stay apart and inside the square.
    void statusIconAtSixteenPixelsShowsFiveBars_data()
    {
        QTest::addColumn<bool>("threats");
        QTest::newRow("clear") << false;
        QTest::newRow("threats") << true;
    }
    void statusIconAtSixteenPixelsShowsFiveBars()
    {
        QFETCH(bool, threats);
        const QImage icon = drawStatusIcon(threats, 16 / 18.0);
        QCOMPARE(icon.size(), QSize(16, 16));
        UiTest::saveScreenshot(icon.scaled(icon.size() * 8, Qt::KeepAspectRatio, Qt::FastTransformation),
            u"status-icon-%1-16px"_s.arg(threats ? u"threats"_s : u"clear"_s));
        // Runs of visible pixels down the column through every bar.
        int bars = 0;
        bool inBar = false;
        for (int y = 0; y < icon.height(); ++y) {
            const bool visible = icon.pixelColor(4, y).alpha() > 64;
            if (visible && !inBar)
                ++bars;
            inBar = visible;
        }
        QCOMPARE(bars, 5);
        QVERIFY2(icon.pixelColor(4, 15).alpha() == 0, "the last bar ends inside the square");
    }

    void badgesAndFooter()
    {
        QQmlEngine engine;
        ItemWindow view(engine,
            "Column { spacing: 16; padding: 16; width: 600\n"
            " PrivacyShieldBadge { objectName: 'compact'; size: 'compact' }\n"
            " PrivacyShieldBadge { size: 'standard' }\n"
            " PrivacyShieldBadge { size: 'prominent'; anchors.horizontalCenter: parent.horizontalCenter }\n"
            " PrivacyFooterBar { objectName: 'footer'; width: 600 - 32 } }",
            QSize(600, 300));
        QVERIFY2(view.ok(), qPrintable(view.error()));
        const QImage image = view.grab();
        UiTest::saveScreenshot(image, u"privacy-badges"_s);

        auto* compact = view.item()->findChild<QQuickItem*>(u"compact"_s);
        QVERIFY(compact);
        // The pill's tint: teal at 8 % over white, just inside its left end's straight part.
        const QPointF inside = compact->mapToScene(QPointF(compact->height() / 2 + 1, 2));
        const QColor teal = Colors::safeTealColor();
        const QColor tint(qRound(teal.red() * 0.08 + 255 * 0.92), qRound(teal.green() * 0.08 + 255 * 0.92),
            qRound(teal.blue() * 0.08 + 255 * 0.92));
        QVERIFY(UiTest::near(image.pixelColor(inside.toPoint()), tint, 4));

        // The footer's first item starts at its 24-pixel padding and the third ends at the other one.
        auto* footer = view.item()->findChild<QQuickItem*>(u"footer"_s);
        QVERIFY(footer);
        const QRect band = footer->mapRectToScene(QRectF(0, 0, footer->width(), footer->height())).toRect();
        int first = -1;
        int last = -1;
        for (int x = band.left(); x <= band.right(); ++x)
            for (int y = band.top(); y <= band.bottom(); ++y)
                if (!UiTest::near(image.pixelColor(x, y), Qt::white, 24)) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        QVERIFY2(
            first >= band.left() + 24 && first <= band.left() + 27, qPrintable(QString::number(first - band.left())));
        QVERIFY2(
            last <= band.right() - 24 && last >= band.right() - 28, qPrintable(QString::number(band.right() - last)));
    }

    void legalSheets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("sections");
        QTest::newRow("privacy policy") << u"privacy"_s << u"Privacy Policy"_s << 9;
        QTest::newRow("terms of service") << u"terms"_s << u"Terms of Service"_s << 7;
    }
    void legalSheets()
    {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(int, sections);

        QQmlEngine engine;
        ItemWindow view(engine, "Item { LegalSheet { objectName: 'sheet'; kind: '" + kind.toUtf8() + "' } }",
            QSize(720, 600), Colors().windowBackground());
        QVERIFY2(view.ok(), qPrintable(view.error()));
        QObject* sheet = view.item()->findChild<QObject*>(u"sheet"_s);
        QVERIFY(sheet);
        // Twice in one run: the same sections in the same order, in a sheet of the same size.
        for (int round = 0; round < 2; ++round) {
            QMetaObject::invokeMethod(sheet, "open");
            QTRY_VERIFY(sheet->property("opened").toBool());
            QCOMPARE(sheet->property("width").toReal(), 500.0);
            QCOMPARE(sheet->property("height").toReal(), 480.0);
            auto* document = sheet->property("contentItem").value<QQuickItem*>()->childItems().value(0);
            QVERIFY(document);
            QCOMPARE(document->property("title").toString(), title);
            QCOMPARE(document->property("sections").toList().size(), sections);
            QCOMPARE(document->width(), 500.0);
            QCOMPARE(document->height(), 480.0);
            // A window with room for it (as onboarding's) shows it over itself, centred, not in a window of its own.
            QCOMPARE(document->window(), &view.window());
            QCOMPARE(document->mapToScene(QPointF(0, 0)), QPointF(110, 60));
            QVERIFY(!sheet->property("sheetWindow").value<QWindow*>()->isVisible());
            if (round == 0)
                UiTest::saveScreenshot(view.grab(), u"legal-"_s + kind);
            QMetaObject::invokeMethod(sheet, "close");
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }
    }

    // The reading keys of a legal sheet, pressed from its Close as it opens: where the focus lands (named as a
    // screen reader reads it), and that it shows in the view.
    void legalSheetReadingKeys_data()
    {
        QTest::addColumn<QList<QKeyCombination>>("keys");
        QTest::addColumn<QString>("focused");
        const QKeyCombination down(Qt::Key_Down);
        const QKeyCombination up(Qt::Key_Up);
        const QKeyCombination end(Qt::ControlModifier, Qt::Key_End);
        const QKeyCombination home(Qt::ControlModifier, Qt::Key_Home);
        QTest::newRow("Down from Close goes to the first line")
            << QList { down } << u"Last updated: February 11, 2026"_s;
        QTest::newRow("Down again goes to the next line of the same section")
            << QList { down, down } << u"The short version: "_s;
        QTest::newRow("Down from a section's last line goes to the next heading")
            << QList { down, down, down } << u"Who We Are"_s;
        QTest::newRow("Ctrl+End goes to the last line") << QList { end } << u"Contact: "_s;
        QTest::newRow("Down on the last line stays there") << QList { end, down } << u"Contact: "_s;
        QTest::newRow("Up from the last line goes to the line above")
            << QList { end, up } << u"Because we collect no personal data"_s;
        QTest::newRow("Up from a heading goes to the last line of the section above")
            << QList { end, up, up } << u"Your Rights & Contact"_s;
        QTest::newRow("Ctrl+Home goes back to the first line") << QList { end, home } << u"Last updated: "_s;
        QTest::newRow("Up from the first line goes back to Close") << QList { down, up } << u"Close"_s;
    }
    void legalSheetReadingKeys()
    {
        QFETCH(QList<QKeyCombination>, keys);
        QFETCH(QString, focused);

        QQmlEngine engine;
        ItemWindow view(engine, "Item { LegalSheet { objectName: 'sheet'; kind: 'privacy' } }", QSize(720, 600),
            Colors().windowBackground());
        QVERIFY2(view.ok(), qPrintable(view.error()));
        QObject* sheet = view.item()->findChild<QObject*>(u"sheet"_s);
        QVERIFY(sheet);
        view.window().requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view.window()));
        QMetaObject::invokeMethod(sheet, "open");
        QTRY_VERIFY(sheet->property("opened").toBool());
        const auto focusedName = [&] {
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(view.window().activeFocusItem());
            return element ? element->text(QAccessible::Name) : QString();
        };
        QTRY_COMPARE(focusedName(), u"Close"_s);
        for (const QKeyCombination key : keys)
            QTest::keyClick(&view.window(), key.key(), key.keyboardModifiers());
        QVERIFY2(focusedName().startsWith(focused), qPrintable(u"the focus is on \""_s + focusedName() + u"\""_s));
        // A text that has the focus shows inside the scrolling view.
        QQuickItem* item = view.window().activeFocusItem();
        if (focused == u"Close"_s)
            return;
        auto* document = sheet->property("contentItem").value<QQuickItem*>()->childItems().value(0);
        QVERIFY(document);
        auto* flickable = document->property("flickable").value<QQuickItem*>();
        QVERIFY(flickable);
        const QRectF shown = item->mapRectToItem(flickable, QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(shown.top() >= -0.5 && shown.bottom() <= flickable->height() + 0.5,
            qPrintable(u"the focused text is at %1..%2 in a view %3 high"_s.arg(shown.top())
                           .arg(shown.bottom())
                           .arg(flickable->height())));
    }

    void legalTextsSayWhatIsTrueHere()
    {
        const auto check = [](const QList<LegalSection>& sections) {
            QVERIFY(sections.first().heading.isEmpty());
            for (const LegalSection& section : sections) {
                static const QRegularExpression platformWords(u"\\bmacOS\\b|\\bMac\\b|UserDefaults"_s);
                QVERIFY2(!section.body.contains(platformWords), qPrintable(section.body));
                QVERIFY(!section.body.contains(u"\u2022 "_s + u' '));
            }
        };
        check(LegalTexts::privacyPolicySections());
        check(LegalTexts::termsOfServiceSections());
        QVERIFY(LegalTexts::termsOfServiceSections().last().body.endsWith(u"terms.html"_s));
        QVERIFY(LegalTexts::privacyPolicySections().last().body.endsWith(LegalTexts::contactAddress()));
    }
};

int main(int argc, char** argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    tst_VisualKit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VisualKit.moc"
