pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// A bot invited to an upcoming event: its name, when the event starts, and the object and dismiss buttons.
AccentRow {
    id: root

    required property string title
    required property string subtitle
    required property string objectLabel
    required property string dismissLabel

    signal objectClicked()
    signal dismissClicked()

    accent: Palette.warningOrange

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1

        Text {
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Palette.inkSlate
            font: Typography.rowTitle
            Accessible.name: root.title
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4

            Text {
                Layout.maximumWidth: 140
                text: root.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                color: Palette.warningOrange
                font: Typography.smallMediumText
                Accessible.ignored: true
            }
            Text {
                text: "•"
                textFormat: Text.PlainText
                color: Palette.textTertiary
                font: Typography.systemFont(8)
                Accessible.ignored: true
            }
            Text {
                objectName: "timeText"
                Layout.fillWidth: true
                text: root.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Palette.textSecondary
                font: Typography.smallText
                Accessible.name: root.subtitle
            }
        }
    }

    Row {
        spacing: 4

        PlainButton {
            objectName: "objectButton"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.objectLabel
            contentItem: ObjectPill {}
            onClicked: root.objectClicked()
        }
        PlainButton {
            objectName: "dismissButton"
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.dismissLabel
            contentItem: Item {
                implicitWidth: 16
                implicitHeight: 16
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 9
                    color: Palette.textTertiary
                }
            }
            onClicked: root.dismissClicked()
        }
    }
}
