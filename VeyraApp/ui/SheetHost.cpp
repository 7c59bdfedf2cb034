#include "ui/SheetHost.h"

#include "ui/WindowFit.h"

#include <QQuickItem>
#include <QQuickWindow>

QQuickItem* SheetHost::declaredIn(QObject* object) const
{
    return object ? qobject_cast<QQuickItem*>(object->parent()) : nullptr;
}

QQuickWindow* SheetHost::windowOf(QQuickItem* item) const
{
    return item ? item->window() : nullptr;
}

void SheetHost::centreOver(QWindow* window, QWindow* over) const
{
    if (window)
        WindowFit::centreOver(*window, over);
}
