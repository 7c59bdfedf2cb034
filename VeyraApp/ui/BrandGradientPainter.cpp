#include "BrandGradientPainter.h"

#include "Colors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

BrandGradientPainter::BrandGradientPainter(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BrandGradientPainter::setRadius(qreal radius)
{
    if (qFuzzyCompare(m_radius, radius))
        return;
    m_radius = radius;
    update();
    Q_EMIT radiusChanged();
}

void BrandGradientPainter::paint(QPainter* painter)
{
    const QRectF area(0, 0, width(), height());
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0.0, Colors::alertRedColor());
    gradient.setColorAt(0.5, Colors::warningOrangeColor());
    gradient.setColorAt(1.0, Colors::highlightGoldColor());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawRoundedRect(area, m_radius, m_radius);
}
