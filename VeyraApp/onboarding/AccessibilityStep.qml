pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra

// The third step: what live meeting detection reads, and switching the desktop's accessibility on for it.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateContent: false

    AccessibilityStepPresenter {
        id: controller
        appState: root.appState
        viewModel: root.viewModel
        window: root.Window.window
    }

    Component.onCompleted: {
        root.animateContent = true
        controller.appeared()
    }
    T.StackView.onDeactivating: controller.stop()
    Component.onDestruction: controller.stop()

    component ReadCard: Rectangle {
        id: card
        required property string symbol
        required property string caption
        required property color headerColor
        required property color bulletColor
        required property color rowColor
        required property var rows

        Layout.fillWidth: true
        implicitHeight: cardLayout.implicitHeight + 24
        radius: Metrics.radiusCard

        ColumnLayout {
            id: cardLayout
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Metrics.spacingMedium
            spacing: Metrics.spacing
            RowLayout {
                spacing: Metrics.spacingTight
                SymbolIcon {
                    name: card.symbol
                    size: 11
                    color: card.headerColor
                }
                PlainLabel {
                    text: card.caption
                    font: Typography.overline
                    color: card.headerColor
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Metrics.spacingTight
                Repeater {
                    model: card.rows
                    RowLayout {
                        id: bulletRow
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: Metrics.spacingSmall
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 5
                            Layout.preferredWidth: 4
                            Layout.preferredHeight: 4
                            radius: height / 2
                            color: card.bulletColor
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: bulletRow.modelData
                            font: Typography.captionText
                            color: card.rowColor
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }
    }

    StepPage {
        anchors.fill: parent
        animate: root.animateContent
        icon: Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            radius: height / 2
            color: Colors.withAlpha(Colors.alertRed, 0.08)
            SymbolIcon {
                anchors.centerIn: parent
                name: "person.2.fill"
                size: Metrics.iconHero
                color: Colors.alertRed
            }
        }
        title: "Live Meeting Detection"
        lead: "Veyra reads participant lists in Zoom, Teams, and Meet\nto detect bot participants and recording indicators."
        buttonText: controller.granted ? "Continue" : "Continue Without This"
        buttonPrimary: controller.granted
        hint: controller.granted ? "" : "You can enable this later in Settings"
        showsPrivacyFooter: true
        onButtonClicked: root.viewModel.next()

        // What is read and what is never done, side by side: one under the other, with the manual setup help, they
        // would not fit the window in the rounded font.
        RowLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacingMedium
            ReadCard {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                symbol: "checkmark.circle.fill"
                caption: "WHAT VEYRA READS"
                headerColor: Colors.safeTeal
                bulletColor: Colors.safeTeal
                rowColor: Colors.inkSlate
                color: Colors.withAlpha(Colors.safeTeal, 0.04)
                border.width: 0.5
                border.color: Colors.withAlpha(Colors.safeTeal, 0.15)
                rows: ["Participant names in meeting windows", "Recording and AI indicator banners",
                    "Meeting window titles (to identify the platform)"]
            }
            ReadCard {
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                Layout.alignment: Qt.AlignTop
                symbol: "xmark.circle.fill"
                caption: "WHAT VEYRA DOES NOT DO"
                headerColor: Colors.textTertiary
                bulletColor: Colors.inactiveGray
                rowColor: Colors.textSecondary
                color: Colors.withAlpha(Colors.backgroundMuted, 0.5)
                rows: ["No screen recording or screenshots", "No keyboard or mouse tracking",
                    "No reading of chat messages or shared content", "No data stored or transmitted"]
            }
        }

        // State section: granted banner, else the manual setup card, else the Enable button.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: Metrics.spacingTight
            spacing: 0

            GrantedBanner {
                objectName: "grantedBanner"
                shown: controller.granted
                title: "Accessibility Access Granted"
                detail: "Veyra can now detect bots in live meetings"
            }
            FilledButton {
                objectName: "enableButton"
                visible: !controller.granted && !controller.showDeniedHelp
                Layout.fillWidth: true
                text: "Enable Live Meeting Detection"
                symbol: "person.2.fill"
                symbolSize: 14
                labelFont: Typography.sectionTitle
                fill: Colors.alertRed
                labelPadding: 12
                radius: Metrics.radiusLarge
                Accessible.name: "Enable accessibility access for live meeting detection"
                onClicked: controller.enable()
            }
            Rectangle {
                objectName: "manualSetupCard"
                visible: !controller.granted && controller.showDeniedHelp
                Layout.fillWidth: true
                implicitHeight: manualLayout.implicitHeight + 24
                radius: Metrics.radiusLarge
                color: Colors.withAlpha(Colors.warningOrange, 0.05)
                border.width: 1
                border.color: Colors.withAlpha(Colors.warningOrange, 0.2)
                ColumnLayout {
                    id: manualLayout
                    anchors.fill: parent
                    anchors.margins: Metrics.spacingMedium
                    spacing: Metrics.spacing
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: Metrics.spacing
                        SymbolIcon {
                            name: "info.circle.fill"
                            size: 14
                            color: Colors.warningOrange
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: "Manual Setup Required"
                            font: Typography.bodyStrong
                            color: Colors.inkSlate
                        }
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: "Accessibility must be switched on in your desktop's settings (GNOME: Settings \u2192 Accessibility; KDE: System Settings \u2192 Accessibility). Browsers and Electron apps that were already running when it was switched on must be restarted once to show their meeting pages."
                        font: Typography.captionText
                        color: Colors.textSecondary
                        wrapMode: Text.WordWrap
                    }
                    FilledButton {
                        Layout.fillWidth: true
                        text: "Open Accessibility Settings"
                        symbol: "gear"
                        symbolSize: 11
                        labelFont: Typography.captionStrong
                        fill: Colors.alertRed
                        labelPadding: 7
                        radius: Metrics.radiusCard
                        contentSpacing: 4
                        onClicked: controller.openAccessibilitySettings()
                    }
                }
            }
        }
    }
}
