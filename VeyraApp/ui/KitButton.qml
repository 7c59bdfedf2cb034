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

    // What a click does, for the keys and the accessibility actions.
    function activate(): void {
        activation.activate();
    }

    Activation {
        id: activation
        control: root
    }

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
