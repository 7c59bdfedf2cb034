#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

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
// The same once the window is the active one, so that a screen reader hears the window's name before the control:
// a focus given while the window is still being activated is said alone, and the window never.
inline void focusFirstControlOnceActive(QQuickWindow* window)
{
    if (!window)
        return;
    if (window->isActive()) {
        focusFirstControl(window);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QWindow::activeChanged, window, [window, connection] {
        if (!window->isActive())
            return;
        QObject::disconnect(*connection);
        focusFirstControl(window);
    });
}
} // namespace FirstFocus
