pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Veyra

// The base of every button of the windows. A click, Space, Return and a screen reader's press or toggle action
// all do the same, and keyboard focus shows a ring. Qt's own buttons ignore the accessibility actions.
T.AbstractButton {
    id: root

    // The corner radius the focus ring follows.
    property real ringRadius: Metrics.radiusControl

    implicitWidth: Math.max(root.implicitBackgroundWidth + root.leftInset + root.rightInset,
                            root.implicitContentWidth + root.leftPadding + root.rightPadding)
    implicitHeight: Math.max(root.implicitBackgroundHeight + root.topInset + root.bottomInset,
                             root.implicitContentHeight + root.topPadding + root.bottomPadding)
    // Reached by Tab, not taken by a click: Return then stays the window's default action for the mouse user.
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    Accessible.onPressAction: root.activate()
    Accessible.onToggleAction: root.activate()

    // What a click does, for the keys and the accessibility actions.
    function activate(): void {
        if (!root.enabled)
            return;
        if (root.checkable && !(root.autoExclusive && root.checked)) {
            root.toggle();
            root.toggled();
        }
        root.clicked();
    }

    // Return on a focused button is the button's, not the window's default action.
    Keys.onShortcutOverride: event => event.accepted = root.visible
                                                        && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
