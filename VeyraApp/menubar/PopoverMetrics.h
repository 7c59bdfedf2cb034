#pragma once

#include <QObject>
#include <QtQml/qqml.h>

// The popover's width, fixed by its window and laid out by its view from this one value.
class PopoverMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int width READ popoverWidth CONSTANT)

public:
    static constexpr int width = 360;

    using QObject::QObject;
    int popoverWidth() const { return width; }
};
