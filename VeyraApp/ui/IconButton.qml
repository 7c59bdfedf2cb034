pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// A symbol centred in a square that takes the click everywhere.
KitButton {
    id: root

    property string symbol
    property real symbolSize: Metrics.iconMedium
    property color symbolColor: Colors.textSecondary

    implicitWidth: Metrics.iconButtonSize
    implicitHeight: Metrics.iconButtonSize
    background: Item {}
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: root.symbolSize
            color: root.symbolColor
        }
    }
}
