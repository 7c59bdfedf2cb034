#include "ui/AccessibleEvents.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>

void AccessibleEvents::selectionChanged(QQuickItem* item)
{
    if (!item || !QAccessible::isActive())
        return;
    QAccessibleEvent event(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

void AccessibleEvents::announce(QQuickItem* item)
{
    if (!item || !item->isVisible() || !item->window() || !item->window()->isVisible() || !QAccessible::isActive())
        return;
    QAccessibleEvent event(item, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
}
