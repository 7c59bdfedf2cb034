pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// A bot participant of the watched meeting, with its objection button.
AccentRow {
    id: root

    required property string title
    required property string subtitle
    required property string objectLabel

    signal objectClicked()

    accent: Colors.alertRed

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Metrics.spacingLine

        Text {
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 3
            elide: Text.ElideRight
            color: Colors.inkSlate
            font: Typography.rowTitle
            Accessible.name: root.title
        }
        Text {
            Layout.fillWidth: true
            text: root.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            color: Colors.textSecondary
            font: Typography.smallText
            Accessible.name: root.subtitle
        }
    }

    PlainButton {
        objectName: "objectButton"
        Accessible.name: root.objectLabel
        contentItem: ObjectPill {}
        onClicked: root.objectClicked()
    }
}
