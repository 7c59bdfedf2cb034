pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// A footer button: a symbol centred in a 28 x 28 square that takes the click everywhere.
PlainButton {
    id: root

    property string symbol
    property real symbolSize: 12
    property color symbolColor: Palette.textSecondary

    implicitWidth: 28
    implicitHeight: 28
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            size: root.symbolSize
            color: root.symbolColor
        }
    }
}
