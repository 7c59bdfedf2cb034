pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra
// Qualified: QtQuick has a Palette type of its own that would win over the kit's.
import Veyra as Kit

// The last step: a short timed first scan, then what the state holds, the active sources and the way out.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    // Fires when the finishing button is pressed.
    signal complete

    DetectionLiveStepController {
        id: controller
        appState: root.appState
    }

    Component.onCompleted: controller.start()
    T.StackView.onDeactivating: controller.stop()
    Component.onDestruction: controller.stop()

    component SourceBadge: RowLayout {
        id: badge
        required property string name
        required property bool active
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: controller.summary.sourceBadgeLabel(badge.name, badge.active)
        SymbolIcon {
            name: badge.active ? "checkmark.circle.fill" : "circle"
            size: 10
            color: badge.active ? Kit.Palette.safeTeal : Kit.Palette.inactiveGray
        }
        Text {
            text: badge.name
            textFormat: Text.PlainText
            font: Typography.roundedFont(10, Font.Medium)
            color: badge.active ? Kit.Palette.safeTeal : Kit.Palette.textTertiary
            Accessible.ignored: true
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        // Scan display.
        ColumnLayout {
            visible: !controller.showResults
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 90
                Layout.preferredHeight: 90
                Rectangle {
                    anchors.fill: parent
                    radius: 45
                    color: "transparent"
                    border.width: 3
                    border.color: Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.15)
                }
                Canvas {
                    id: arc
                    anchors.fill: parent
                    onPaint: {
                        const context = arc.getContext("2d")
                        context.reset()
                        context.lineWidth = 3
                        context.lineCap = "round"
                        context.strokeStyle = Kit.Palette.safeTeal
                        context.beginPath()
                        context.arc(45, 45, 43.5, -Math.PI / 2, -Math.PI / 2 + 0.3 * 2 * Math.PI)
                        context.stroke()
                    }
                    RotationAnimation on rotation {
                        running: !controller.showResults && !Motion.reduced
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                    }
                }
                SymbolIcon {
                    anchors.centerIn: parent
                    name: controller.phaseSymbol
                    size: 28
                    color: Kit.Palette.safeTeal
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 8
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Running First Scan..."
                    textFormat: Text.PlainText
                    font: Typography.stepTitle
                    color: Kit.Palette.inkSlate
                    Accessible.name: text
                }
                Text {
                    objectName: "phaseLine"
                    Layout.alignment: Qt.AlignHCenter
                    text: controller.phaseText
                    textFormat: Text.PlainText
                    font: Typography.captionText
                    color: Kit.Palette.textSecondary
                    Accessible.name: text
                }
            }
        }

        // Summary.
        ColumnLayout {
            id: summary
            objectName: "summary"
            visible: controller.showResults
            Layout.fillWidth: true
            spacing: 20
            opacity: controller.showResults ? 1 : 0
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 400; easing.type: Easing.OutQuad }
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 80
                Layout.preferredHeight: 80
                radius: 40
                color: Kit.Palette.withAlpha(controller.summary.allClear ? Kit.Palette.safeTeal : Kit.Palette.alertRed, 0.1)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: controller.summary.allClear ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                    size: 36
                    color: controller.summary.allClear ? Kit.Palette.safeTeal : Kit.Palette.alertRed
                }
            }
            Text {
                objectName: "summaryHeadline"
                Layout.alignment: Qt.AlignHCenter
                text: controller.summary.headline
                textFormat: Text.PlainText
                font: Typography.heroTitle
                color: Kit.Palette.inkSlate
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 12

                // All clear.
                Rectangle {
                    visible: controller.summary.allClear
                    Layout.fillWidth: true
                    implicitHeight: clearRow.implicitHeight + 24
                    radius: 12
                    color: Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.05)
                    border.width: 1
                    border.color: Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.2)
                    RowLayout {
                        id: clearRow
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 12
                        SymbolIcon {
                            name: "checkmark.shield"
                            size: 16
                            color: Kit.Palette.safeTeal
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                text: "No bots detected"
                                textFormat: Text.PlainText
                                font: Typography.strongLabel
                                color: Kit.Palette.safeTeal
                                Accessible.name: text
                            }
                            Text {
                                Layout.fillWidth: true
                                text: controller.summary.scannedSourcesSentence
                                textFormat: Text.PlainText
                                font: Typography.roundedFont(11)
                                color: Kit.Palette.textSecondary
                                wrapMode: Text.WordWrap
                                lineHeightMode: Text.FixedHeight
                                lineHeight: font.pixelSize * 1.2 + 2
                                Accessible.name: text
                            }
                        }
                    }
                }

                // One card per kind of finding.
                Repeater {
                    model: controller.summary
                    Rectangle {
                        id: card
                        required property string title
                        required property string symbol
                        required property var rows
                        Layout.fillWidth: true
                        implicitHeight: cardLayout.implicitHeight + 24
                        radius: 12
                        color: Kit.Palette.alertFill
                        border.width: 1
                        border.color: Kit.Palette.alertBorder
                        ColumnLayout {
                            id: cardLayout
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            RowLayout {
                                spacing: 8
                                SymbolIcon {
                                    name: card.symbol
                                    size: 12
                                    color: Kit.Palette.alertRed
                                }
                                Text {
                                    text: card.title
                                    textFormat: Text.PlainText
                                    font: Typography.roundedFont(12, Font.DemiBold)
                                    color: Kit.Palette.alertRed
                                    Accessible.name: text
                                }
                            }
                            Repeater {
                                model: card.rows
                                RowLayout {
                                    id: findingRow
                                    required property string modelData
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Rectangle {
                                        Layout.preferredWidth: 5
                                        Layout.preferredHeight: 5
                                        radius: 2.5
                                        color: Kit.Palette.alertRed
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: findingRow.modelData
                                        textFormat: Text.PlainText
                                        font: Typography.roundedFont(11)
                                        color: Kit.Palette.inkSlate
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                        Accessible.name: text
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: nextLayout.implicitHeight + 24
                    radius: 8
                    color: "white"
                    ColumnLayout {
                        id: nextLayout
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8
                        Text {
                            text: "What happens next"
                            textFormat: Text.PlainText
                            font: Typography.strongLabel
                            color: Kit.Palette.inkSlate
                            Accessible.name: text
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Veyra runs silently in your menu bar. When a bot is detected, you get an instant alert. Use the Objection button to copy a legal non-consent statement to your clipboard and paste it into the meeting chat."
                            textFormat: Text.PlainText
                            font: Typography.roundedFont(11)
                            color: Kit.Palette.textSecondary
                            wrapMode: Text.WordWrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: font.pixelSize * 1.2 + 3
                            Accessible.name: text
                        }
                    }
                }
            }
        }

        Item { Layout.fillHeight: true }

        // Footer group, with the summary: it rises in from the bottom edge.
        ColumnLayout {
            visible: controller.showResults
            Layout.fillWidth: true
            spacing: 0
            opacity: controller.showResults ? 1 : 0
            transform: Translate {
                y: controller.showResults ? 0 : 40
                Behavior on y {
                    enabled: !Motion.reduced
                    NumberAnimation { duration: 400; easing.type: Easing.OutBack; easing.overshoot: 0.65 }
                }
            }
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 400; easing.type: Easing.OutQuad }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                spacing: 16
                SourceBadge { name: "Process"; active: true }
                SourceBadge { name: "Calendar"; active: controller.summary.calendarActive }
                SourceBadge { name: "Meeting"; active: controller.summary.meetingActive }
            }
            Item { Layout.preferredHeight: 12 }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 8
                Accessible.role: Accessible.StaticText
                Accessible.name: "Veyra is now in your menu bar at the top of the screen"
                SymbolIcon {
                    name: "arrow.up"
                    size: 12
                    color: Kit.Palette.textTertiary
                }
                Text {
                    text: "Look for Veyra in your menu bar"
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(11)
                    color: Kit.Palette.textTertiary
                    Accessible.ignored: true
                }
            }
            Item { Layout.preferredHeight: 16 }
            OnboardingButton {
                objectName: "primaryButton"
                Layout.fillWidth: true
                Layout.leftMargin: 32
                Layout.rightMargin: 32
                Layout.bottomMargin: 12
                text: "Finish Setup"
                style: "primary"
                enabled: controller.showResults
                onClicked: root.complete()
            }
            PrivacyFooterBar {
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
            }
        }
    }
}
