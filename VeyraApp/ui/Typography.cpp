#include "Typography.h"

#include "logging/VeyraLog.h"
#include "ui/LabelAccessibility.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

struct BundledFamilies {
    QString rounded;
    QString display;
    QString symbol;
};

QString addFont(const QString& path, const QString& fallback)
{
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        VeyraLog::appState().error(u"Bundled font not loaded: "_s + path);
        return fallback;
    }
    return families.constFirst();
}

const BundledFamilies& families()
{
    static const BundledFamilies loaded = [] {
        BundledFamilies f;
        for (const char* weight : { "400", "500", "600", "700" })
            f.rounded
                = addFont(u":/qt-project.org/imports/Veyra/ui/fonts/Nunito-%1.woff2"_s.arg(QLatin1StringView(weight)),
                    u"sans-serif"_s);
        f.display = addFont(u":/qt-project.org/imports/Veyra/ui/fonts/DMSerifDisplay-Regular.woff2"_s, u"serif"_s);
        f.symbol = addFont(u":/qt-project.org/imports/Veyra/ui/fonts/MaterialIcons-Regular.ttf"_s, u"Material Icons"_s);
        return f;
    }();
    return loaded;
}

// The user's larger text: the desktop's font resolution over the 96 dpi a logical pixel stands for. Where the
// desktop scales whole windows instead, Qt's logical resolution stays at 96 and the text is not enlarged twice.
qreal textScale()
{
    static const qreal scale = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal found = std::clamp(screen ? screen->logicalDotsPerInchY() / 96.0 : 1.0, 1.0, 3.0);
        if (found > 1.0)
            VeyraLog::appState().info(u"Text enlarged %1 times, as the desktop's fonts are"_s.arg(found));
        return found;
    }();
    return scale;
}

} // namespace

void Typography::registerBundledFonts()
{
    (void)families();
    // The labels these fonts draw give their text to screen readers too.
    LabelAccessibility::install();
}

QString Typography::roundedFamilyName()
{
    return families().rounded;
}
QString Typography::displayFamilyName()
{
    return families().display;
}
QString Typography::symbolFamilyName()
{
    return families().symbol;
}

QFont Typography::rounded(qreal pixelSize, QFont::Weight weight)
{
    QFont font(roundedFamilyName());
    // Whole sizes as pixels; a fractional one (11.5) as points at the 96 dpi the logical pixels stand for, which
    // the desktop's font resolution enlarges by itself.
    if (qFuzzyCompare(pixelSize, qreal(qRound(pixelSize))))
        font.setPixelSize(qRound(pixelSize * textScale()));
    else
        font.setPointSizeF(pixelSize * 0.75);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont Typography::system(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(qRound(pixelSize * textScale()));
    font.setWeight(weight);
    return font;
}

// A fixed 9 pixels, larger text or not: the two cards side by side have no room for wider headers.
QFont Typography::overline() const
{
    QFont font = QGuiApplication::font();
    font.setFamily(roundedFamilyName());
    font.setPixelSize(9);
    font.setWeight(QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QFont Typography::display()
{
    QFont font(displayFamilyName());
    font.setPixelSize(qRound(26 * textScale()));
    return font;
}

Typography* Typography::create(QQmlEngine* engine, QJSEngine*)
{
    registerBundledFonts();
    return new Typography(engine);
}
