import Veyra
import QtQuick
// The components below are made by Loaders, outside their creation context, and reach this file's ids.
// qmllint disable unqualified

// The "100% On-Device" promise in three sizes, announced as one element.
Item {
    id: root

    // "compact", "standard" or "prominent".
    property string size: "standard"

    readonly property string accessibleLabel: root.size === "compact"
        ? "100% on-device processing, no data leaves your computer"
        : root.size === "prominent" ? "100% on-device. Zero network calls. No data ever leaves your computer."
                                    : "100% on-device. No data ever leaves your computer."

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleLabel

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: root.size === "compact" ? compact : root.size === "prominent" ? prominent : standard
    }

    Component {
        id: compact

        Item {
            implicitWidth: compactRow.implicitWidth + 16
            implicitHeight: compactRow.implicitHeight + 8
            Accessible.ignored: true

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Colors.withAlpha(Colors.safeTeal, 0.08)
                border.color: Colors.withAlpha(Colors.safeTeal, 0.2)
                border.width: 0.5
                antialiasing: true
            }
            Row {
                id: compactRow
                anchors.centerIn: parent
                spacing: Metrics.spacingTight

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock.shield.fill"
                    size: 9
                    color: Colors.safeTeal
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "100% On-Device"
                    font: Typography.shieldLabel
                    color: Colors.safeTeal
                    Accessible.ignored: true
                }
            }
        }
    }

    Component {
        id: standard

        Row {
            spacing: Metrics.spacingSmall
            Accessible.ignored: true

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                height: 28
                radius: height / 2
                color: Colors.withAlpha(Colors.safeTeal, 0.1)

                SymbolIcon {
                    anchors.centerIn: parent
                    name: "lock.shield.fill"
                    size: 13
                    color: Colors.safeTeal
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: Metrics.spacingLine

                PlainLabel {
                    text: "100% On-Device"
                    font: Typography.captionStrong
                    color: Colors.safeTeal
                    Accessible.ignored: true
                }
                PlainLabel {
                    text: "No data ever leaves your computer"
                    font: Typography.shieldDetail
                    color: Colors.textTertiary
                    Accessible.ignored: true
                }
            }
        }
    }

    Component {
        id: prominent

        Column {
            spacing: Metrics.spacingMedium
            Accessible.ignored: true

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64

                Rectangle {
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    radius: height / 2
                    color: Colors.withAlpha(Colors.safeTeal, 0.08)
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 48
                    height: 48
                    radius: height / 2
                    color: Colors.withAlpha(Colors.safeTeal, 0.15)
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "lock.shield.fill"
                    size: 26
                    color: Colors.safeTeal
                    overlayColor: Qt.tint(Colors.safeTeal, Colors.withAlpha("white", 0.85))
                }
            }
            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "100% On-Device"
                font: Typography.shieldTitle
                color: Colors.safeTeal
                Accessible.ignored: true
            }
            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.width > 0 ? root.width : implicitWidth)
                text: "Zero network calls. No data ever leaves your computer."
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font: Typography.bodyText
                color: Colors.textSecondary
                Accessible.ignored: true
            }
        }
    }
}
