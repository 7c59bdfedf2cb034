pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra

// The last step: a short timed first scan, then what the state holds, the active sources and the way out.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    // Fires when the finishing button is pressed.
    signal complete

    DetectionLiveStepPresenter {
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
        spacing: Metrics.spacingTight
        Accessible.role: Accessible.StaticText
        Accessible.name: controller.summary.sourceBadgeLabel(badge.name, badge.active)
        SymbolIcon {
            name: badge.active ? "checkmark.circle.fill" : "circle"
            size: 10
            color: badge.active ? Colors.safeTeal : Colors.inactiveGray
        }
        PlainLabel {
            text: badge.name
            font: Typography.smallMediumText
            color: badge.active ? Colors.safeTeal : Colors.textTertiary
            Accessible.ignored: true
        }
    }

    StepPage {
        id: page
        anchors.fill: parent
        // The scan's title, then the summary's headline, say where the user is.
        heading: controller.showResults ? summaryHeadline : scanTitle
        onHeadingChanged: page.focusHeadingSoon()
        contentMargin: Metrics.spacingSection
        buttonText: "Finish Setup"
        buttonEnabled: controller.showResults
        showsPrivacyFooter: true
        footerShown: controller.showResults
        // Each part is there at once; the summary fades in by itself.
        animate: true
        onButtonClicked: root.complete()

        // Scan display.
        ColumnLayout {
            visible: !controller.showResults
            Layout.alignment: Qt.AlignHCenter
            spacing: Metrics.spacingXLarge
            Item {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 90
                Layout.preferredHeight: 90
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: "transparent"
                    border.width: 3
                    border.color: Colors.withAlpha(Colors.safeTeal, 0.15)
                }
                Canvas {
                    id: arc
                    anchors.fill: parent
                    onPaint: {
                        const context = arc.getContext("2d")
                        context.reset()
                        context.lineWidth = 3
                        context.lineCap = "round"
                        context.strokeStyle = Colors.safeTeal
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
                    color: Colors.safeTeal
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: Metrics.spacing
                PlainLabel {
                    id: scanTitle
                    Layout.alignment: Qt.AlignHCenter
                    text: "Running First Scan..."
                    font: Typography.stepTitle
                    color: Colors.inkSlate
                    Accessible.role: Accessible.Heading
                    Accessible.focusable: true
                }
                PlainLabel {
                    objectName: "phaseLine"
                    Layout.alignment: Qt.AlignHCenter
                    text: controller.phaseText
                    font: Typography.captionText
                    color: Colors.textSecondary
                }
            }
        }

        // Summary.
        ColumnLayout {
            id: summary
            objectName: "summary"
            visible: controller.showResults
            Layout.fillWidth: true
            spacing: Metrics.spacingXLarge
            opacity: controller.showResults ? 1 : 0
            Behavior on opacity {
                enabled: !Motion.reduced
                NumberAnimation { duration: 400; easing.type: Easing.OutQuad }
            }

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 80
                Layout.preferredHeight: 80
                radius: height / 2
                color: Colors.withAlpha(controller.summary.allClear ? Colors.safeTeal : Colors.alertRed, 0.1)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: controller.summary.allClear ? "checkmark.circle.fill" : "exclamationmark.triangle.fill"
                    size: 36
                    color: controller.summary.allClear ? Colors.safeTeal : Colors.alertRed
                }
            }
            PlainLabel {
                id: summaryHeadline
                objectName: "summaryHeadline"
                Layout.alignment: Qt.AlignHCenter
                text: controller.summary.headline
                font: Typography.heroTitle
                color: Colors.inkSlate
                Accessible.role: Accessible.Heading
                Accessible.focusable: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: Metrics.spacingSection
                Layout.rightMargin: Metrics.spacingSection
                spacing: Metrics.spacingMedium

                // All clear.
                Rectangle {
                    visible: controller.summary.allClear
                    Layout.fillWidth: true
                    implicitHeight: clearRow.implicitHeight + 24
                    radius: Metrics.radiusLarge
                    color: Colors.withAlpha(Colors.safeTeal, 0.05)
                    border.width: 1
                    border.color: Colors.withAlpha(Colors.safeTeal, 0.2)
                    RowLayout {
                        id: clearRow
                        anchors.fill: parent
                        anchors.margins: Metrics.spacingMedium
                        spacing: Metrics.spacingMedium
                        SymbolIcon {
                            name: "checkmark.shield"
                            size: 16
                            color: Colors.safeTeal
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: Metrics.spacingHairline
                            PlainLabel {
                                text: "No bots detected"
                                font: Typography.strongLabel
                                color: Colors.safeTeal
                            }
                            PlainLabel {
                                Layout.fillWidth: true
                                text: controller.summary.scannedSourcesSentence
                                font: Typography.captionText
                                color: Colors.textSecondary
                                wrapMode: Text.WordWrap
                                lineHeightMode: Text.FixedHeight
                                lineHeight: font.pixelSize * 1.2 + 2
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
                        radius: Metrics.radiusLarge
                        color: Colors.alertFill
                        border.width: 1
                        border.color: Colors.alertBorder
                        ColumnLayout {
                            id: cardLayout
                            anchors.fill: parent
                            anchors.margins: Metrics.spacingMedium
                            spacing: Metrics.spacing
                            RowLayout {
                                spacing: Metrics.spacing
                                SymbolIcon {
                                    name: card.symbol
                                    size: 12
                                    color: Colors.alertRed
                                }
                                PlainLabel {
                                    Layout.fillWidth: true
                                    wrapMode: Text.WordWrap
                                    text: card.title
                                    font: Typography.bodyStrong
                                    color: Colors.alertRed
                                }
                            }
                            Repeater {
                                model: card.rows
                                RowLayout {
                                    id: findingRow
                                    required property string modelData
                                    Layout.fillWidth: true
                                    spacing: Metrics.spacing
                                    Rectangle {
                                        Layout.preferredWidth: 5
                                        Layout.preferredHeight: 5
                                        radius: height / 2
                                        color: Colors.alertRed
                                    }
                                    PlainLabel {
                                        Layout.fillWidth: true
                                        text: findingRow.modelData
                                        font: Typography.captionText
                                        color: Colors.inkSlate
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: nextLayout.implicitHeight + 24
                    radius: Metrics.radiusCard
                    color: Colors.controlBackground
                    ColumnLayout {
                        id: nextLayout
                        anchors.fill: parent
                        anchors.margins: Metrics.spacingMedium
                        spacing: Metrics.spacing
                        PlainLabel {
                            text: "What happens next"
                            font: Typography.strongLabel
                            color: Colors.inkSlate
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: "Veyra runs silently in the background, with its icon in your panel's system tray. When a bot is detected, you get an instant alert. Use the Objection button to copy a legal non-consent statement to your clipboard and paste it into the meeting chat."
                            font: Typography.captionText
                            color: Colors.textSecondary
                            wrapMode: Text.WordWrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: font.pixelSize * 1.2 + 3
                        }
                    }
                }
            }
        }

        // Over the button, with the summary: the sources and where the icon now is, both in the middle.
        footerLead: ColumnLayout {
            id: sources
            Layout.fillWidth: true
            Layout.maximumWidth: page.width
            Layout.bottomMargin: Metrics.spacing
            spacing: Metrics.spacingMedium
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: Metrics.spacingLarge
                SourceBadge { name: "Process"; active: true }
                SourceBadge { name: "Calendar"; active: controller.summary.calendarActive }
                SourceBadge { name: "Meeting"; active: controller.summary.meetingActive }
            }
            Item {
                id: trayHint
                Layout.fillWidth: true
                implicitHeight: hintRow.implicitHeight
                Accessible.role: Accessible.StaticText
                Accessible.name: "Veyra is now running; look for its icon in your panel's system tray"
                Row {
                    id: hintRow
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Metrics.spacing
                    SymbolIcon {
                        id: hintSymbol
                        anchors.verticalCenter: parent.verticalCenter
                        name: "info.circle"
                        size: Metrics.iconMedium
                        color: Colors.textTertiary
                    }
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, trayHint.width - 2 * Metrics.spacingSection - hintSymbol.width
                                        - hintRow.spacing)
                        text: "Look for Veyra's icon in your panel's system tray"
                        font: Typography.captionText
                        color: Colors.textTertiary
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
