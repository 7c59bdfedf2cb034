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

// A focused item that is hidden hands the focus to the next control of its scope, which tells a screen reader it
// has the focus (a nameless button, or a control of a window about to go, that the reader keeps as its focus after
// the window is destroyed). The focus is moved first to the window's root, which has no accessible object: nothing
// is told, and no item below takes the focus as the others are hidden.
void releaseFocus(QQuickItem* visualRoot)
{
    QQuickWindow* window = visualRoot ? visualRoot->window() : nullptr;
    QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
    QQuickItem* windowRoot = window ? window->contentItem() : nullptr;
    if (!focused || !windowRoot || focused == windowRoot)
        return;
    if (focused == visualRoot || visualRoot->isAncestorOf(focused))
        windowRoot->forceActiveFocus(Qt::OtherFocusReason);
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
