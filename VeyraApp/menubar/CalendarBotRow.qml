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

    accent: Colors.warningOrange

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Metrics.spacingLine

        Text {
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Colors.inkSlate
            font: Typography.rowTitle
            Accessible.name: root.title
        }
        // The name, a dot and when the event starts; a long name pushes the time onto a line of its own.
        Flow {
            id: secondLine
            Layout.fillWidth: true
            spacing: Metrics.spacingTight

            Text {
                width: Math.min(implicitWidth, secondLine.width)
                text: root.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                color: Colors.warningOrange
                font: Typography.smallMediumText
                Accessible.ignored: true
            }
            Text {
                text: "•"
                textFormat: Text.PlainText
                color: Colors.textTertiary
                font: Typography.systemFont(8)
                Accessible.ignored: true
            }
            Text {
                objectName: "timeText"
                width: Math.min(implicitWidth, secondLine.width)
                text: root.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Colors.textSecondary
                font: Typography.smallText
                Accessible.name: root.subtitle
            }
        }
    }

    Row {
        spacing: Metrics.spacingTight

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
                    color: Colors.textTertiary
                }
            }
            onClicked: root.dismissClicked()
        }
    }
}
