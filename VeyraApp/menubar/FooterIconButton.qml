pragma ComponentBehavior: Bound
import QtQuick

// A footer button: a symbol centred in a 28 x 28 square that takes the click everywhere.
PlainButton {
    id: root

    property string icon
    property real iconSize: 12
    property color iconColor: Palette.textSecondary

    implicitWidth: 28
    implicitHeight: 28
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: root.icon
            size: root.iconSize
            color: root.iconColor
        }
    }
}
