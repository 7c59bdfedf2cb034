#pragma once

// Works a control the three ways a user can: a mouse click at its centre, a screen reader's default action on its
// accessible element (the first action the element offers, as the accessibility bus sends it), or the keyboard
// alone (Tab until it has the focus, then Space).

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

namespace Operate {

enum class Drive { mouse, accessibility, keyboard };

inline const char* driveName(Drive drive)
{
    switch (drive) {
    case Drive::mouse:
        return "mouse";
    case Drive::accessibility:
        return "accessibility actions";
    case Drive::keyboard:
        return "keyboard";
    }
    return "";
}

// Whether `target` is reached from the window's accessible element through visible children, as a screen reader
// walks the tree.
inline bool inAccessibleTree(QAccessibleInterface* node, QAccessibleInterface* target, int depth = 0)
{
    if (!node || depth > 64)
        return false;
    if (node == target)
        return true;
    if (node->state().invisible)
        return false;
    for (int i = 0; i < node->childCount(); ++i) {
        if (inAccessibleTree(node->child(i), target, depth + 1))
            return true;
    }
    return false;
}

// The item's activating accessibility action, done the way the accessibility bridge does it. Fails (with a message)
// when the item has no named, reachable element or offers no action.
inline QString performDefaultAction(QQuickWindow* window, QQuickItem* item)
{
    if (!item)
        return QStringLiteral("no such item");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(item);
    if (!element || !element->isValid())
        return QStringLiteral("no accessible element");
    if (element->text(QAccessible::Name).isEmpty())
        return QStringLiteral("the element has no name");
    if (!inAccessibleTree(QAccessible::queryAccessibleInterface(window), element))
        return QStringLiteral("not in the window's accessible tree: ") + element->text(QAccessible::Name);
    QAccessibleActionInterface* actions = element->actionInterface();
    if (!actions || actions->actionNames().isEmpty())
        return QStringLiteral("no action on ") + element->text(QAccessible::Name);
    // What a screen reader's "activate" picks: press, else toggle, else the first action offered (a page tab offers
    // "SetFocus" before its press).
    const QStringList names = actions->actionNames();
    QString chosen = names.constFirst();
    for (const QString& wanted :
        { QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction() }) {
        if (names.contains(wanted)) {
            chosen = wanted;
            break;
        }
    }
    actions->doAction(chosen);
    return {};
}

// Presses Tab until the item has the keyboard focus; false when a whole round of the focus chain misses it. A tab
// bar is one stop, at its current tab: Right moves on from there to the other tabs.
inline bool tabTo(QQuickWindow* window, QQuickItem* item, int limit = 60)
{
    const bool isTab = item->inherits("QQuickTabButton");
    for (int i = 0; i < limit; ++i) {
        if (item->hasActiveFocus())
            return true;
        const QQuickItem* focused = window->activeFocusItem();
        const bool inItsBar
            = isTab && focused && focused->inherits("QQuickTabButton") && focused->parentItem() == item->parentItem();
        QTest::keyClick(window, inItsBar ? Qt::Key_Right : Qt::Key_Tab);
    }
    return item->hasActiveFocus();
}

// Makes the window the active one, where key events go.
inline bool activate(QQuickWindow* window)
{
    if (window->isActive())
        return true;
    window->requestActivate();
    return QTest::qWaitForWindowActive(window);
}

// Works `item` by `drive`; an empty answer is success, otherwise what went wrong.
inline QString press(Drive drive, QQuickWindow* window, QQuickItem* item)
{
    if (!item)
        return QStringLiteral("no such item");
    switch (drive) {
    case Drive::mouse: {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        return {};
    }
    case Drive::accessibility:
        return performDefaultAction(window, item);
    case Drive::keyboard:
        if (!activate(window))
            return QStringLiteral("the window is not active");
        if (!tabTo(window, item))
            return QStringLiteral("Tab never reaches ") + item->objectName();
        QTest::keyClick(window, Qt::Key_Space);
        return {};
    }
    return {};
}

// Every item the focus chain visits once round from the current focus, in Tab order.
inline QList<QQuickItem*> focusChain(QQuickWindow* window, int limit = 80)
{
    QList<QQuickItem*> chain;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem* focused = window->activeFocusItem();
        if (!focused || chain.contains(focused))
            break;
        chain.append(focused);
    }
    return chain;
}

} // namespace Operate

Q_DECLARE_METATYPE(Operate::Drive)
