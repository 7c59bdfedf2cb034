pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic

// One tile of the popover's quick actions: a symbol over a caption, an optional count badge, a hover tint.
AbstractButton {
    id: root

    property string symbol
    property string label
    property color tint: Palette.inkSlate
    // Shown on the symbol's corner when not empty.
    property string badgeText

    hoverEnabled: true
    implicitHeight: column.implicitHeight + 16
    padding: 0
    Accessible.role: Accessible.Button

    background: Rectangle {
        radius: 8
        color: root.hovered ? Qt.rgba(0, 0.388, 0.882, 0.1) : "white"
    }

    contentItem: Item {
        Column {
            id: column
            anchors.centerIn: parent
            spacing: 3

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: symbol.implicitWidth
                height: symbol.implicitHeight

                SymbolIcon {
                    id: symbol
                    name: root.symbol
                    size: 14
                    color: root.tint
                }

                Rectangle {
                    objectName: "badge"
                    visible: root.badgeText.length > 0
                    // Top-trailing corner of the symbol, then 8 to the right and 4 up.
                    x: parent.width - width + 8
                    y: -4
                    width: Math.max(height, badgeLabel.implicitWidth + 6)
                    height: badgeLabel.implicitHeight + 2
                    radius: height / 2
                    color: Palette.alertRed

                    Text {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: root.badgeText
                        textFormat: Text.PlainText
                        color: "white"
                        font: Typography.roundedFont(8, Font.Bold)
                        Accessible.ignored: true
                    }
                }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.label
                textFormat: Text.PlainText
                color: Palette.textSecondary
                font: Typography.smallMediumText
                Accessible.ignored: true
            }
        }
    }
}
