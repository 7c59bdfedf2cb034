#include "app/TrayIconSearch.h"

#include "ui/Colors.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdlib>

namespace TrayIconSearch {

namespace {

// Panels blend the icon into their background and may scale it: its colours come back within this much.
constexpr int tolerance = 24;
// Larger than any size trays draw an icon at.
constexpr int largestIcon = 48;

bool near(QRgb pixel, const QColor& colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

QRect matching(const QImage& image, QRect within, std::initializer_list<QColor> colours)
{
    QRect found;
    within &= image.rect();
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = within.left(); x <= within.right(); ++x) {
            if (std::any_of(
                    colours.begin(), colours.end(), [&](const QColor& colour) { return near(line[x], colour); }))
                found = found.united(QRect(x, y, 1, 1));
        }
    }
    return found;
}

} // namespace

QRect find(const QImage& pixels, QPoint origin)
{
    if (pixels.isNull())
        return {};
    const QImage image = pixels.convertToFormat(QImage::Format_RGB32);
    // The top bar, drawn in the brand red in either state; anything else as red on the panel makes it ambiguous.
    const QRect red = matching(image, image.rect(), { Colors::alertRedColor() });
    if (red.isNull() || red.width() > largestIcon || red.height() > largestIcon || red.width() < 4)
        return {};
    // The bars under it: the icon is as wide as its top bar and at most a square below it.
    const QRect below(red.left(), red.top(), red.width(), red.width() + red.height());
    const QRect icon = matching(
        image, below, { Colors::alertRedColor(), Colors::warningOrangeColor(), Colors::highlightGoldColor() });
    return icon.translated(origin);
}

QRect findOne(const QList<QPair<QImage, QPoint>>& panels)
{
    QRect found;
    for (const auto& [pixels, origin] : panels) {
        const QRect icon = find(pixels, origin);
        if (icon.isNull())
            continue;
        if (found.isValid())
            return {};
        found = icon;
    }
    return found;
}

QRect onPanels(const PopoverPlacement::Desktop& desktop)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    QList<QPair<QImage, QPoint>> shown;
    for (const QRect& panel : PopoverPlacement::panels(desktop)) {
        QScreen* screen = QGuiApplication::screenAt(panel.center());
        if (!screen)
            continue;
        const QRect area = panel & screen->geometry();
        const QPoint offset = area.topLeft() - screen->geometry().topLeft();
        QImage image = screen->grabWindow(0, offset.x(), offset.y(), area.width(), area.height()).toImage();
        if (image.isNull())
            continue;
        // In the screen's own pixels at a scale factor: searched as the panel's points.
        if (image.size() != area.size())
            image = image.scaled(area.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        shown.append({ image, area.topLeft() });
    }
    return findOne(shown);
}

} // namespace TrayIconSearch
