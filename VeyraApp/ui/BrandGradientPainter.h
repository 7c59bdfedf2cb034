#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqml.h>

class QPainter;

// Paints the brand gradient (red, orange, gold) from the top-left to the bottom-right corner of the item.
class BrandGradientPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
    explicit BrandGradientPainter(QQuickItem* parent = nullptr);

    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    // Fires when the corner radius changes.
    void radiusChanged();

private:
    qreal m_radius = 0;
};
