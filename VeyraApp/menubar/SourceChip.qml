pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// One detection source on the status card: teal while it is permitted and switched on, grey otherwise.
Rectangle {
    id: root

    property string icon
    property string label
    property bool active
    property string accessibleName

    readonly property color foreground: root.active ? Palette.safeTeal : Palette.textTertiary

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 6
    radius: 4
    color: root.active ? Qt.alpha(Palette.safeTeal, 0.1) : Qt.alpha(Palette.borderLight, 0.5)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleName

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 9
            color: root.foreground
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            color: root.foreground
            font: Typography.roundedFont(9, Font.Medium)
            Accessible.ignored: true
        }
    }
}
