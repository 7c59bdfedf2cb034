pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A switch of the Basic style that a screen reader can toggle: its press and toggle actions move it as a click does.
// Return presses it too, and keyboard focus shows a ring.
Switch {
    id: root

    property real ringRadius: Metrics.radiusControl

    focusPolicy: Qt.StrongFocus
    Accessible.name: root.text

    Activation {
        control: root
    }

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
