pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// A tile: a symbol over a caption, an optional count badge, a hover tint.
KitButton {
    id: root

    property string symbol
    property string label
    property color tint: Colors.inkSlate
    // Shown on the symbol's corner when not empty.
    property string badgeText

    implicitHeight: column.implicitHeight + 2 * Metrics.spacing
    ringRadius: Metrics.radiusCard

    background: Rectangle {
        radius: Metrics.radiusCard
        color: root.hovered ? Colors.withAlpha(Colors.hoverTint, 0.1) : Colors.controlBackground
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
                    color: Colors.alertRed

                    PlainLabel {
                        id: badgeLabel
                        anchors.centerIn: parent
                        text: root.badgeText
                        color: Colors.controlBackground
                        font: Typography.countBadge
                        Accessible.ignored: true
                    }
                }
            }

            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.label
                color: Colors.textSecondary
                font: Typography.smallMediumText
                Accessible.ignored: true
            }
        }
    }
}
