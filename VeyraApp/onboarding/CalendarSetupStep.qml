pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra

// The fourth step: calendar access through Veyra's own question, then the accounts the desktop has and how to add
// a work account.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateContent: false

    CalendarSetupStepPresenter {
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

    component Label11: PlainLabel {
        font: Typography.captionText
        color: Colors.textSecondary
        wrapMode: Text.WordWrap
    }

    component Instruction: RowLayout {
        id: instruction
        required property int number
        required property string text
        Layout.fillWidth: true
        spacing: Metrics.spacingSmall
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            radius: Metrics.radiusCard
            color: Colors.withAlpha(Colors.warningOrange, 0.15)
            PlainLabel {
                anchors.centerIn: parent
                text: instruction.number
                font: Typography.badgeText
                color: Colors.warningOrange
                Accessible.ignored: true
            }
        }
        PlainLabel {
            Layout.fillWidth: true
            text: instruction.text
            font: Typography.smallText
            color: Colors.textBody
            wrapMode: Text.WordWrap
        }
    }

    // A kind of work account, teal with a check once one is connected.
    component AccountChip: Chip {
        radius: height / 2
        activeOpacity: 0.08
        inactiveFill: Colors.backgroundMuted
        activeMark: "checkmark"
        accessibleName: label + (active ? ", connected" : "")
    }

    StepPage {
        anchors.fill: parent
        animate: root.animateContent
        icon: Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 64
            Layout.preferredHeight: 64
            radius: height / 2
            color: Colors.withAlpha(Colors.warningOrange, 0.08)
            SymbolIcon {
                anchors.centerIn: parent
                name: "calendar.badge.checkmark"
                size: Metrics.iconHero
                color: Colors.warningOrange
            }
        }
        title: "Calendar Bot Detection"
        lead: "Veyra scans your calendar events for AI bot attendees\nbefore your meetings start -- so you are never surprised."
        buttonText: controller.granted ? "Continue" : "Continue Without Calendar"
        buttonPrimary: controller.granted
        hint: controller.granted ? "" : "You can enable this later in Settings"
        showsPrivacyFooter: true
        onButtonClicked: root.viewModel.next()

        // Step 1, until access is granted.
        Rectangle {
            objectName: "calendarStepOneCard"
            visible: !controller.granted
            Layout.fillWidth: true
            implicitHeight: stepOne.implicitHeight + 24
            radius: Metrics.radiusLarge
            color: Colors.controlBackground
            border.width: 1
            border.color: Colors.borderLight
            ColumnLayout {
                id: stepOne
                anchors.fill: parent
                anchors.margins: Metrics.spacingMedium
                spacing: Metrics.spacingMedium
                RowLayout {
                    spacing: Metrics.spacingMedium
                    Rectangle {
                        Layout.preferredWidth: 36
                        Layout.preferredHeight: 36
                        radius: height / 2
                        color: Colors.withAlpha(Colors.warningOrange, 0.1)
                        SymbolIcon {
                            anchors.centerIn: parent
                            name: "calendar"
                            size: 16
                            color: Colors.warningOrange
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: Metrics.spacingHairline
                        PlainLabel {
                            text: "Step 1: Allow Calendar Access"
                            font: Typography.sectionTitle
                            color: Colors.inkSlate
                        }
                        Label11 {
                            Layout.fillWidth: true
                            text: "Veyra will ask for permission to read your calendars"
                        }
                    }
                }
                RowLayout {
                    spacing: Metrics.spacingTight
                    SymbolIcon {
                        name: "lock.fill"
                        size: 9
                        color: Colors.safeTeal
                    }
                    PlainLabel {
                        text: "Read-only. Veyra never modifies, deletes, or creates events."
                        font: Typography.smallText
                        color: Colors.safeTeal
                    }
                }
                FilledButton {
                    objectName: "allowCalendarButton"
                    Layout.fillWidth: true
                    text: "Allow Calendar Access"
                    symbol: "calendar.badge.checkmark"
                    fill: Colors.warningOrange
                    Accessible.name: "Allow read-only calendar access"
                    onClicked: controller.allowCalendarAccess()
                }
            }
        }

        GrantedBanner {
            shown: controller.granted
            title: "Calendar Access Granted"
            detail: "Veyra can scan your calendar events for bot attendees"
        }

        ConnectedCalendarsCard {
            objectName: "connectedCalendarsCard"
            visible: controller.granted
            viewModel: root.viewModel
            controller: controller
        }

        // Step 2: work accounts.
        Rectangle {
            visible: controller.granted
            Layout.fillWidth: true
            implicitHeight: stepTwo.implicitHeight + 24
            radius: Metrics.radiusLarge
            color: Colors.controlBackground
            border.width: 1
            border.color: Colors.withAlpha(Colors.warningOrange, 0.2)
            ColumnLayout {
                id: stepTwo
                anchors.fill: parent
                anchors.margins: Metrics.spacingMedium
                spacing: Metrics.spacingMedium
                RowLayout {
                    spacing: Metrics.spacing
                    SymbolIcon {
                        name: "calendar.badge.plus"
                        size: 14
                        color: Colors.warningOrange
                    }
                    PlainLabel {
                        text: "Step 2: Connect Your Work Calendars"
                        font: Typography.sectionTitle
                        color: Colors.inkSlate
                    }
                }
                Label11 {
                    Layout.fillWidth: true
                    text: "Veyra scans calendars through your desktop's online accounts. To scan your work meetings, add your Google Workspace or Outlook account in Online Accounts."
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.2 + 2
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: guide.implicitHeight + 16
                    radius: Metrics.radiusSmall
                    color: Colors.backgroundSubtle
                    ColumnLayout {
                        id: guide
                        anchors.fill: parent
                        anchors.margins: Metrics.spacing
                        spacing: Metrics.spacing
                        PlainLabel {
                            text: "How it works:"
                            font: Typography.smallButtonLabel
                            color: Colors.textBody
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: Metrics.spacingTight
                            Instruction { number: 1; text: "Open Online Accounts" }
                            Instruction { number: 2; text: "Choose Google or Microsoft Exchange from the accounts it offers" }
                            Instruction { number: 3; text: "Sign in, and leave \"Calendar\" switched on for the account" }
                            Instruction { number: 4; text: "Your work calendar appears here automatically" }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: tip.implicitHeight + 16
                    radius: Metrics.radiusSmall
                    color: Colors.withAlpha(Colors.warningOrange, 0.06)
                    RowLayout {
                        id: tip
                        anchors.fill: parent
                        anchors.margins: Metrics.spacing
                        spacing: Metrics.spacingTight
                        SymbolIcon {
                            name: "lightbulb.fill"
                            size: 9
                            color: Colors.warningOrange
                        }
                        PlainLabel {
                            Layout.fillWidth: true
                            text: "Tip: Veyra needs only \"Calendar\" -- the account's other uses can stay switched off."
                            font: Typography.smallMediumText
                            color: Colors.warningOrange
                            wrapMode: Text.WordWrap
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Metrics.spacing
                    FilledButton {
                        objectName: "openAccountsButton"
                        Layout.fillWidth: true
                        text: "Open Online Accounts"
                        symbol: "arrow.right.circle.fill"
                        fill: Colors.warningOrange
                        onClicked: controller.openInternetAccounts()
                    }
                    RowLayout {
                        Layout.fillWidth: false
                        Layout.alignment: Qt.AlignHCenter
                        spacing: Metrics.spacingLarge
                        AccountChip { label: "Google"; icon: "g.circle.fill"; active: root.viewModel.hasGoogleCalendar }
                        AccountChip { label: "Outlook"; icon: "envelope.fill"; active: root.viewModel.hasExchangeCalendar }
                        }
                }
            }
        }

        // Privacy note.
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Metrics.spacingMedium
            spacing: Metrics.spacingSmall
            Accessible.role: Accessible.StaticText
            Accessible.name: "Privacy: Veyra only reads event titles and attendee lists. Meeting content is never accessed."
            SymbolIcon {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 1
                name: "lock.fill"
                size: 10
                color: Colors.safeTeal
            }
            PlainLabel {
                Layout.fillWidth: true
                text: "Veyra only reads event titles and attendee lists to match against known bot email patterns (like notifications@otter.ai). Meeting content, descriptions, and attachments are never accessed."
                font: Typography.smallText
                color: Colors.textTertiary
                wrapMode: Text.WordWrap
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 2
                Accessible.ignored: true
            }
        }
    }
}
