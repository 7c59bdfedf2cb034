pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// The red "Object" label of every row's objection button.
Rectangle {
    implicitWidth: label.implicitWidth + 16
    implicitHeight: label.implicitHeight + 8
    radius: Metrics.radiusSmall
    color: Colors.alertRed
    Accessible.ignored: true

    PlainLabel {
        id: label
        anchors.centerIn: parent
        text: "Object"
        color: "white"
        font: Typography.smallButtonLabel
        Accessible.ignored: true
    }
}
