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

// Nothing of a window that goes keeps the keyboard focus while its items are hidden and destroyed: an item that
// is destroyed with the focus hands it on through its half-destroyed scopes, each telling a screen reader it has
// the focus. The window's root lets go of it, as it does when the window is deactivated; the root has no
// accessible object, so nothing is told.
void releaseFocus(QQuickItem* visualRoot)
{
    QQuickWindow* window = visualRoot ? visualRoot->window() : nullptr;
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    QQuickItem* windowRoot = window ? window->contentItem() : nullptr;
    if (!focused || !windowRoot)
        return;
    if (focused == visualRoot || visualRoot->isAncestorOf(focused) || visualRoot == windowRoot)
        windowRoot->setFocus(false);
}

// The items shown below `visualRoot` and those `owner` owns (a popup's are not in the visual tree while it is shut).
void hideAll(QObject* owner, QQuickItem* visualRoot)
{
    releaseFocus(visualRoot);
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
