#pragma once

#include <QObject>
#include <QtQml/qqml.h>

class QQuickItem;

// Events for assistive tools that Qt Quick 6.4 does not send by itself: a change of an item's selected state (its
// bridge passes on `checked` only), and an item with the notification role appearing while its window is already
// up (its own show event goes out only when the item's visibility changes).
class AccessibleEvents : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Tells the bus that `item` was selected or unselected, as its accessible `selected` now says.
    Q_INVOKABLE static void selectionChanged(QQuickItem* item);
    // Tells the bus that `item` is showing: a screen reader speaks a notification then, without the focus moving.
    // Nothing while the item or its window is hidden.
    Q_INVOKABLE static void announce(QQuickItem* item);
};
