pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra
// Qualified: QtQuick has a Palette type of its own that would win over the kit's.
import Veyra as Kit

// A full-width filled button of a step card: symbol and text in white on one colour; the whole shape takes clicks.
T.AbstractButton {
    id: root

    property string symbol
    property real symbolSize: 12
    property font labelFont: Typography.roundedFont(12, Font.DemiBold)
    property color fill: Kit.Palette.alertRed
    property real labelPadding: 8
    property real radius: 8
    property real contentSpacing: 6

    focusPolicy: Qt.NoFocus
    implicitHeight: row.implicitHeight + 2 * root.labelPadding
    Accessible.name: root.text

    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: root.contentSpacing
            SymbolIcon {
                name: root.symbol
                size: root.symbolSize
                color: "white"
            }
            Text {
                text: root.text
                textFormat: Text.PlainText
                font: root.labelFont
                color: "white"
            }
        }
    }
    background: Rectangle {
        radius: root.radius
        color: root.fill
        opacity: root.down ? 0.85 : 1
    }
}
