pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// A small rounded label with a symbol: in its tint while active, grey otherwise.
Rectangle {
    id: root

    property string icon
    property string label
    property bool active
    property color tint: Colors.safeTeal
    property color inactiveFill: Colors.withAlpha(Colors.borderLight, 0.5)
    property real symbolSize: Metrics.iconTiny
    property font labelFont: Typography.chipText
    property string accessibleName: root.label
    property real activeOpacity: 0.1
    // A small mark after the label while active (a check on a connected account), or none.
    property string activeMark

    readonly property color foreground: root.active ? root.tint : Colors.textTertiary

    implicitWidth: row.implicitWidth + 2 * Metrics.spacingSmall
    implicitHeight: row.implicitHeight + Metrics.spacingSmall
    radius: Metrics.radiusSmall
    color: root.active ? Colors.withAlpha(root.tint, root.activeOpacity) : root.inactiveFill
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleName

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Metrics.spacingHairline

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: root.symbolSize
            color: root.foreground
        }
        PlainLabel {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: root.foreground
            font: root.labelFont
            Accessible.ignored: true
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.active && root.activeMark.length > 0
            name: root.activeMark
            size: root.symbolSize - 2
            color: root.foreground
        }
    }
}
