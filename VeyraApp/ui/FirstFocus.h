#pragma once

#include <QQuickItem>
#include <QQuickWindow>

// A window that opens gives the keyboard focus to its first control in Tab order, so that a screen reader says
// where the user is rather than the window alone.
namespace FirstFocus {
inline void focusFirstControl(QQuickItem* root)
{
    if (!root)
        return;
    QQuickItem* first = root->nextItemInFocusChain(true);
    if (first && first != root && first->isVisible() && first->isEnabled())
        first->forceActiveFocus(Qt::TabFocusReason);
}
inline void focusFirstControl(QQuickWindow* window)
{
    if (window)
        focusFirstControl(window->contentItem());
}
} // namespace FirstFocus
