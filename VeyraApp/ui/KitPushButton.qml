pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A push button of the Basic style that a screen reader can press: its press action clicks it.
// Return presses it too, and keyboard focus shows a ring.
Button {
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
