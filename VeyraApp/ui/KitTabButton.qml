pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A tab that a screen reader can select: its press action checks it as a click does. Return presses it too,
// keyboard focus shows a ring, and the current tab reports itself selected. It shows its symbol over its text, red
// and on a light ground while current.
TabButton {
    id: root

    property real ringRadius: Metrics.radiusControl
    property string symbol

    focusPolicy: Qt.StrongFocus
    Accessible.name: root.text
    // The current tab is the selected one, as screen readers say of a page tab.
    Accessible.selectable: true
    Accessible.selected: root.checked

    background: Rectangle {
        radius: Metrics.radiusControl
        color: root.checked ? Colors.controlBackground : (root.hovered ? Colors.borderLight : "transparent")
    }
    contentItem: Column {
        spacing: Metrics.spacingHairline
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.symbol
            size: 20
            color: root.checked ? Colors.alertRed : Colors.textSecondary
        }
        PlainLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            font: Typography.tabLabel
            color: root.checked ? Colors.inkSlate : Colors.textSecondary
            Accessible.ignored: true
        }
    }

    Activation {
        control: root
    }

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
