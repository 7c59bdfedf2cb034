pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A tab of the Basic style that a screen reader can select: its press action checks it as a click does.
// Return presses it too, keyboard focus shows a ring, and the current tab reports itself selected.
TabButton {
    id: root

    property real ringRadius: Metrics.radiusControl

    focusPolicy: Qt.StrongFocus
    Accessible.name: root.text
    // The current tab is the selected one, as screen readers say of a page tab.
    Accessible.selectable: true
    Accessible.selected: root.checked

    Activation {
        control: root
    }

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
