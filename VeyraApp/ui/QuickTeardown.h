#pragma once

class QQuickItem;
class QQuickWindow;

// Qt 6.4 lets an item's destructor hand its children to no parent, and a child that was hidden only by a hidden
// ancestor then counts as shown: it announces itself, to the accessibility bridge and its bindings, while half
// destroyed, which crashes the program as soon as a screen reader listens on the bus. Items that are all hidden
// first change nothing on the way down.
namespace QuickTeardown {
// Hides `root` and every item below it, visual children and object children alike.
void hideItems(QQuickItem* root);
// Hides every item of the window; call it right before the window is deleted.
void hideItems(QQuickWindow* window);
} // namespace QuickTeardown
