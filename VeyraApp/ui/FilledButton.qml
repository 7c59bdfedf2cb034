pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// A button in one colour with an optional symbol before its text; primary is the alert red, `outlined` draws the
// control background with a hairline instead. The whole shape takes the click.
KitButton {
    id: root

    property string symbol
    property real symbolSize: Metrics.iconMedium
    property font labelFont: Typography.bodyStrong
    property color fill: Colors.alertRed
    property bool outlined: false
    property color foreground: root.outlined ? Colors.inkSlate : Colors.controlBackground
    property real labelPadding: Metrics.spacing
    property real radius: Metrics.radiusCard
    property real contentSpacing: Metrics.spacingSmall

    ringRadius: root.radius
    implicitWidth: row.implicitWidth + 2 * Metrics.spacingLarge
    implicitHeight: row.implicitHeight + 2 * root.labelPadding

    contentItem: Item {
        RowLayout {
            id: row
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * Metrics.spacing)
            spacing: root.contentSpacing
            SymbolIcon {
                visible: root.symbol.length > 0
                name: root.symbol
                size: root.symbolSize
                color: root.foreground
            }
            PlainLabel {
                Layout.fillWidth: true
                text: root.text
                font: root.labelFont
                color: root.foreground
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.ignored: true
            }
        }
    }
    background: Rectangle {
        radius: root.radius
        color: root.outlined ? Colors.controlBackground : root.fill
        border.width: root.outlined ? 1 : 0
        border.color: Colors.borderLight
        opacity: root.down ? 0.85 : (root.enabled ? 1 : 0.5)
    }
}
