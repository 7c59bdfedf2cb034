pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// The three privacy guarantees in one strip across the width it is given, announced as one element.
Item {
    id: root

    implicitWidth: row.implicitWidth + 48
    implicitHeight: row.implicitHeight + 16

    Accessible.role: Accessible.StaticText
    Accessible.name: "Privacy guarantees: on-device only, read-only access, no network calls"

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: Metrics.spacingSection
        anchors.rightMargin: Metrics.spacingSection
        anchors.topMargin: Metrics.spacing
        anchors.bottomMargin: Metrics.spacing
        spacing: 0

        Repeater {
            model: [
                { "symbol": "lock.shield.fill", "label": "On-device only", "last": false },
                { "symbol": "eye.slash.fill", "label": "Read-only", "last": false },
                { "symbol": "wifi.slash", "label": "No network", "last": true }
            ]

            RowLayout {
                id: slot
                required property var modelData

                // Each guarantee but the last is followed by a flexible space; the spaces share the free width.
                Layout.fillWidth: !slot.modelData.last
                spacing: 0

                Row {
                    spacing: 3
                    Accessible.ignored: true

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: slot.modelData.symbol
                        size: 8
                        color: Colors.safeTeal
                    }
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: slot.modelData.label
                        font: Typography.chipText
                        color: Colors.textTertiary
                        Accessible.ignored: true
                    }
                }
                Item {
                    visible: !slot.modelData.last
                    Layout.fillWidth: true
                }
            }
        }
    }
}
