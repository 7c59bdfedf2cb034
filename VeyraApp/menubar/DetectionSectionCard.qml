pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// The frame of one detection card: a header of symbol, title and optional subtitle over the card's rows.
Rectangle {
    id: root

    property string icon
    property string title
    property color headerColor: Colors.inkSlate
    // Shown in parentheses after the title when not empty.
    property string subtitle
    property color fill: Colors.alertFill
    property color border_: Colors.alertBorder
    default property alias rows: rowColumn.data

    implicitHeight: column.implicitHeight + 24
    radius: Metrics.radiusLarge
    color: root.fill
    border.color: root.border_
    border.width: 1
    Accessible.role: Accessible.Grouping

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Metrics.spacingMedium
        spacing: Metrics.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacing

            SymbolIcon {
                name: root.icon
                size: 12
                color: root.headerColor
            }
            PlainLabel {
                text: root.title
                color: root.headerColor
                font: Typography.bodyStrong
            }
            PlainLabel {
                objectName: "sectionSubtitle"
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: "(" + root.subtitle + ")"
                elide: Text.ElideRight
                color: root.headerColor
                opacity: 0.7
                font: Typography.smallText
                Accessible.name: root.subtitle.length > 0 ? text : ""
            }
            Item {
                Layout.fillWidth: !root.subtitle.length
            }
        }

        ColumnLayout {
            id: rowColumn
            Layout.fillWidth: true
            spacing: Metrics.spacing
        }
    }
}
