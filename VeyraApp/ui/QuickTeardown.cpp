#include "ui/QuickTeardown.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

namespace QuickTeardown {
namespace {
void collectVisual(QQuickItem* item, QSet<QQuickItem*>& items)
{
    if (!item)
        return;
    items.insert(item);
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        collectVisual(child, items);
}

// The items shown below `visualRoot` and those `owner` owns (a popup's are not in the visual tree while it is shut).
void hideAll(QObject* owner, QQuickItem* visualRoot)
{
    QSet<QQuickItem*> items;
    collectVisual(visualRoot, items);
    for (QQuickItem* owned : owner->findChildren<QQuickItem*>())
        collectVisual(owned, items);
    for (QQuickItem* item : std::as_const(items))
        item->setVisible(false);
}
} // namespace

void hideItems(QQuickItem* root)
{
    if (root)
        hideAll(root, root);
}

void hideItems(QQuickWindow* window)
{
    if (window)
        hideAll(window, window->contentItem());
}

} // namespace QuickTeardown
