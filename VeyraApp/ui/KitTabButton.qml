pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A tab of the Basic style that a screen reader can select: its press action checks it as a click does.
// Return presses it too, and keyboard focus shows a ring.
TabButton {
    id: root

    property real ringRadius: Metrics.radiusControl

    focusPolicy: Qt.StrongFocus
    Accessible.name: root.text
    Accessible.onPressAction: root.activate()
    Accessible.onToggleAction: root.activate()

    // What a click does, for Return and the accessibility actions.
    function activate(): void {
        if (!root.enabled)
            return;
        if (root.checkable && !(root.autoExclusive && root.checked)) {
            root.toggle();
            root.toggled();
        }
        root.clicked();
    }

    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
