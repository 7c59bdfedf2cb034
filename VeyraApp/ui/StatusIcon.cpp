#include "StatusIcon.h"

#include "Colors.h"

#include <QPainter>
#include <QPainterPath>
#include <array>

namespace {

constexpr std::array<qreal, 5> kWidthFractions = { 1.0, 0.85, 0.7, 0.55, 0.4 };
constexpr std::array<qreal, 5> kBrandAlphas = { 1.0, 1.0, 1.0, 0.85, 0.5 };
constexpr std::array<qreal, 5> kThreatAlphas = { 1.0, 0.85, 0.7, 0.55, 0.4 };

QColor barColor(bool threatsActive, std::size_t bar)
{
    QColor color;
    if (threatsActive) {
        color = Colors::alertRedColor();
        color.setAlphaF(float(kThreatAlphas[bar]));
        return color;
    }
    const std::array<QColor, 5> brand = { Colors::alertRedColor(), Colors::warningOrangeColor(),
        Colors::highlightGoldColor(), Colors::safeTealColor(), Colors::inkSlateColor() };
    color = brand[bar];
    color.setAlphaF(float(kBrandAlphas[bar]));
    return color;
}

} // namespace

void paintStatusIcon(QPainter& painter, bool threatsActive)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < kWidthFractions.size(); ++i) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(3.0, 2.5 + 3.5 * qreal(i), 12.0 * kWidthFractions[i], 2.0), 1.0, 1.0);
        painter.fillPath(bar, barColor(threatsActive, i));
    }
    painter.restore();
}

QImage drawStatusIcon(bool threatsActive, qreal devicePixelRatio)
{
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = qCeil(18.0 * ratio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    if (side >= 18) {
        painter.scale(ratio, ratio);
        paintStatusIcon(painter, threatsActive);
    } else {
        // Smaller than the design: scaled down, the bars would blur into each other and the last one would fall
        // off the edge. Each bar gets whole pixel rows instead, all five inside the square.
        const int pitch = qMax(2, side / 5);
        const int height = qMax(1, qRound(pitch * 4.0 / 7.0));
        const int top = qMax(0, (side - (4 * pitch + height)) / 2);
        const int left = qRound(side * 3.0 / 18.0);
        painter.setPen(Qt::NoPen);
        for (std::size_t i = 0; i < kWidthFractions.size(); ++i) {
            const int width = qMax(1, qRound(side * 12.0 / 18.0 * kWidthFractions[i]));
            painter.fillRect(QRect(left, top + int(i) * pitch, width, height), barColor(threatsActive, i));
        }
    }
    painter.end();
    image.setDevicePixelRatio(ratio);
    return image;
}
