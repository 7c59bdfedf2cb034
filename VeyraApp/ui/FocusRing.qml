import QtQuick
import QtQuick.Templates as T
import Veyra

// The ring around a control that has keyboard focus; it sits just outside the control and takes no input.
Rectangle {
    required property T.Control control
    property real controlRadius: Metrics.radiusControl

    parent: control
    anchors.fill: parent
    anchors.margins: -Metrics.focusRingGap
    radius: controlRadius + Metrics.focusRingGap
    color: "transparent"
    border.width: Metrics.focusRingWidth
    border.color: Colors.infoBlue
    visible: control.visualFocus === true
    z: 100
    Accessible.ignored: true
}
