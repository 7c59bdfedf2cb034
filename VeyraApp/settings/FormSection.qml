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
    spacing: Metrics.spacingSmall

    PlainLabel {
        visible: root.title.length > 0
        text: root.title
        font: Typography.bodyStrong
        color: Colors.textSecondary
        leftPadding: 4
        Accessible.role: Accessible.Heading
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: rowColumn.implicitHeight + 16
        radius: Metrics.radiusCard
        color: Colors.controlBackground
        border.color: Colors.borderLight

        ColumnLayout {
            id: rowColumn
            anchors.fill: parent
            anchors.margins: Metrics.spacing
            anchors.leftMargin: Metrics.spacingMedium
            anchors.rightMargin: Metrics.spacingMedium
            spacing: Metrics.spacing
        }
    }
}
