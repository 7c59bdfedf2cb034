#pragma once

#include <QObject>
#include <QtQml/qqml.h>

class QQuickItem;
class QQuickWindow;
class QWindow;

// What a sheet needs to know of the window it stands over, for one that opens as a window of its own where that
// window is too small for it.
class SheetHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit SheetHost(QObject* parent = nullptr)
        : QObject(parent)
    { }

    // The item `object` is declared in (a popup's, whatever its parent item is made later); null outside an item.
    Q_INVOKABLE QQuickItem* declaredIn(QObject* object) const;
    // The window `item` is in, null while it is in none.
    Q_INVOKABLE QQuickWindow* windowOf(QQuickItem* item) const;
    // Moves `window` to be centred on `over`, inside the work area.
    Q_INVOKABLE void centreOver(QWindow* window, QWindow* over) const;
};
