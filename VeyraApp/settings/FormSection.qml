pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// One group of a settings form: an optional header over a rounded card whose rows are separated by hairlines.
ColumnLayout {
    id: root

    property string title: ""
    default property alias rows: rowColumn.data

    Layout.fillWidth: true
    spacing: 6

    Text {
        visible: root.title.length > 0
        text: root.title
        textFormat: Text.PlainText
        font: Typography.cardTitle
        color: Colors.textSecondary
        leftPadding: 4
        Accessible.role: Accessible.Heading
        Accessible.name: root.title
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rowColumn.implicitHeight + 16
        radius: 8
        color: Colors.controlBackground
        border.color: Colors.borderLight

        ColumnLayout {
            id: rowColumn
            anchors.fill: parent
            anchors.margins: 8
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
        }
    }
}
