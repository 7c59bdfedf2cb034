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

    TitleAndDetail {
        title: root.title
        titleLines: 1
        detailShown: false

        // The name, a dot and when the event starts, on one line: a long name is cut short, the time never is.
        RowLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacingTight

            PlainLabel {
                Layout.fillWidth: true
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: root.title
                horizontalAlignment: Text.AlignLeft
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Colors.warningOrange
                font: Typography.smallMediumText
                Accessible.ignored: true
            }
            PlainLabel {
                text: "•"
                color: Colors.textTertiary
                font: Typography.separatorGlyph
                Accessible.ignored: true
            }
            PlainLabel {
                objectName: "timeText"
                text: root.subtitle
                maximumLineCount: 1
                color: Colors.textSecondary
                font: Typography.smallText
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
