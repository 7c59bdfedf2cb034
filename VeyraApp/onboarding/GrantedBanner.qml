pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// The teal banner of a permission step once its access is granted; it grows in from its centre.
Rectangle {
    id: root

    property string title
    property string detail

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: Palette.withAlpha(Palette.safeTeal, 0.05)
    border.width: 1
    border.color: Palette.withAlpha(Palette.safeTeal, 0.2)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.title + ". " + root.detail

    scale: Motion.reduced ? 1 : 0.00001
    opacity: Motion.reduced ? 1 : 0
    Component.onCompleted: {
        root.scale = 1
        root.opacity = 1
    }
    Behavior on scale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
    Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 12
        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 18
            color: Palette.withAlpha(Palette.safeTeal, 0.1)
            SymbolIcon {
                anchors.centerIn: parent
                name: "checkmark.circle.fill"
                size: 18
                color: Palette.safeTeal
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: root.title
                textFormat: Text.PlainText
                font: Typography.roundedFont(13, Font.DemiBold)
                color: Palette.safeTeal
                Accessible.ignored: true
            }
            Text {
                Layout.fillWidth: true
                text: root.detail
                textFormat: Text.PlainText
                font: Typography.roundedFont(11)
                color: Palette.textSecondary
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }
}
