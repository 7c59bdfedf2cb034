pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra
// Qualified: QtQuick has a Palette type of its own that would win over the kit's.
import Veyra as Kit

// The fourth step: calendar access through Veyra's own question, then the accounts the desktop has and how to add
// a work account.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateContent: false

    CalendarSetupStepController {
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

    component Label11: Text {
        textFormat: Text.PlainText
        font: Typography.roundedFont(11)
        color: Kit.Palette.textSecondary
        wrapMode: Text.WordWrap
        Accessible.name: text
    }

    component Instruction: RowLayout {
        id: instruction
        required property int number
        required property string text
        Layout.fillWidth: true
        spacing: 6
        Rectangle {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            radius: 8
            color: Kit.Palette.withAlpha(Kit.Palette.warningOrange, 0.15)
            Text {
                anchors.centerIn: parent
                text: instruction.number
                textFormat: Text.PlainText
                font: Typography.roundedFont(9, Font.Bold)
                color: Kit.Palette.warningOrange
            }
        }
        Text {
            Layout.fillWidth: true
            text: instruction.text
            textFormat: Text.PlainText
            font: Typography.roundedFont(10)
            color: Kit.Palette.textBody
            wrapMode: Text.WordWrap
            Accessible.name: text
        }
    }

    component Chip: Rectangle {
        id: chip
        required property string label
        required property string symbol
        required property bool connected
        implicitWidth: chipRow.implicitWidth + 12
        implicitHeight: chipRow.implicitHeight + 6
        radius: height / 2
        color: chip.connected ? Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.08) : Kit.Palette.backgroundMuted
        RowLayout {
            id: chipRow
            anchors.centerIn: parent
            spacing: 3
            SymbolIcon {
                name: chip.symbol
                size: 9
                color: chip.connected ? Kit.Palette.safeTeal : Kit.Palette.textTertiary
            }
            Text {
                text: chip.label
                textFormat: Text.PlainText
                font: Typography.roundedFont(9, Font.Medium)
                color: chip.connected ? Kit.Palette.safeTeal : Kit.Palette.textTertiary
            }
            SymbolIcon {
                visible: chip.connected
                name: "checkmark"
                size: 7
                color: Kit.Palette.safeTeal
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        Staged {
            Layout.alignment: Qt.AlignHCenter
            shown: root.animateContent
            delay: 100
            duration: 450
            fromScale: 0.7
            springy: true
            overshoot: 1.12
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                radius: 32
                color: Kit.Palette.withAlpha(Kit.Palette.warningOrange, 0.08)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: "calendar.badge.checkmark"
                    size: 28
                    color: Kit.Palette.warningOrange
                }
            }
        }

        Item { Layout.preferredHeight: 16 }

        Staged {
            Layout.fillWidth: true
            shown: root.animateContent
            delay: 200
            duration: 400
            offset: 15
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: "Calendar Bot Detection"
                textFormat: Text.PlainText
                font: Typography.roundedFont(22, Font.DemiBold)
                color: Kit.Palette.inkSlate
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: "Veyra scans your calendar events for AI bot attendees\nbefore your meetings start -- so you are never surprised."
                textFormat: Text.PlainText
                font: Typography.bodyText
                color: Kit.Palette.textSecondary
                horizontalAlignment: Text.AlignHCenter
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 3
                Accessible.name: text
            }
        }

        Item { Layout.preferredHeight: 20 }

        Staged {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: cards.implicitHeight
            Layout.maximumHeight: cards.implicitHeight
            Layout.minimumHeight: 80
            fillsHeight: true
            shown: root.animateContent
            delay: 350
            offset: 20

            T.ScrollView {
                id: scroll
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth

                ColumnLayout {
                    id: cards
                    x: 24
                    width: scroll.availableWidth - 48
                    spacing: 12

                    // Step 1, until access is granted.
                    Rectangle {
                        objectName: "calendarStepOneCard"
                        visible: !controller.granted
                        Layout.fillWidth: true
                        implicitHeight: stepOne.implicitHeight + 24
                        radius: 12
                        color: "white"
                        border.width: 1
                        border.color: Kit.Palette.borderLight
                        ColumnLayout {
                            id: stepOne
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 12
                            RowLayout {
                                spacing: 12
                                Rectangle {
                                    Layout.preferredWidth: 36
                                    Layout.preferredHeight: 36
                                    radius: 18
                                    color: Kit.Palette.withAlpha(Kit.Palette.warningOrange, 0.1)
                                    SymbolIcon {
                                        anchors.centerIn: parent
                                        name: "calendar"
                                        size: 16
                                        color: Kit.Palette.warningOrange
                                    }
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text {
                                        text: "Step 1: Allow Calendar Access"
                                        textFormat: Text.PlainText
                                        font: Typography.roundedFont(13, Font.DemiBold)
                                        color: Kit.Palette.inkSlate
                                        Accessible.name: text
                                    }
                                    Label11 {
                                        Layout.fillWidth: true
                                        text: "Veyra will ask for permission to read your calendars"
                                    }
                                }
                            }
                            RowLayout {
                                spacing: 4
                                SymbolIcon {
                                    name: "lock.fill"
                                    size: 9
                                    color: Kit.Palette.safeTeal
                                }
                                Text {
                                    text: "Read-only. Veyra never modifies, deletes, or creates events."
                                    textFormat: Text.PlainText
                                    font: Typography.roundedFont(10)
                                    color: Kit.Palette.safeTeal
                                }
                            }
                            FilledActionButton {
                                objectName: "allowCalendarButton"
                                Layout.fillWidth: true
                                text: "Allow Calendar Access"
                                symbol: "calendar.badge.checkmark"
                                fill: Kit.Palette.warningOrange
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

                    // Connected calendars.
                    Rectangle {
                        objectName: "connectedCalendarsCard"
                        visible: controller.granted
                        Layout.fillWidth: true
                        implicitHeight: connected.implicitHeight + 24
                        radius: 8
                        color: Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.03)
                        border.width: 0.5
                        border.color: Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.15)
                        ColumnLayout {
                            id: connected
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 8
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 4
                                SymbolIcon {
                                    name: "checkmark.circle.fill"
                                    size: 10
                                    color: Kit.Palette.safeTeal
                                }
                                Text {
                                    text: "CONNECTED CALENDARS"
                                    textFormat: Text.PlainText
                                    font.family: Typography.roundedFamily
                                    font.pixelSize: 9
                                    font.weight: Font.Bold
                                    font.letterSpacing: 1
                                    color: Kit.Palette.safeTeal
                                }
                                Item { Layout.fillWidth: true }
                                T.AbstractButton {
                                    focusPolicy: Qt.NoFocus
                                    implicitWidth: 18
                                    implicitHeight: 18
                                    Accessible.name: "Refresh calendar accounts"
                                    contentItem: SymbolIcon {
                                        name: "arrow.clockwise"
                                        size: 10
                                        color: Kit.Palette.textTertiary
                                    }
                                    background: Item {}
                                    onClicked: controller.refreshConnectedAccounts()
                                }
                            }
                            RowLayout {
                                visible: root.viewModel.connectedCalendarAccounts.length === 0
                                         && root.viewModel.calendarAccountsRefreshed
                                Layout.fillWidth: true
                                spacing: 6
                                SymbolIcon {
                                    name: "exclamationmark.triangle.fill"
                                    size: 11
                                    color: Kit.Palette.warningOrange
                                }
                                Label11 {
                                    Layout.fillWidth: true
                                    text: "No calendars found. Add a calendar account in Online Accounts below."
                                }
                            }
                            Repeater {
                                model: root.viewModel.connectedCalendarAccounts
                                RowLayout {
                                    id: account
                                    required property string modelData
                                    Layout.fillWidth: true
                                    Layout.topMargin: 2
                                    Layout.bottomMargin: 2
                                    spacing: 6
                                    SymbolIcon {
                                        name: controller.accountIconSymbol(account.modelData)
                                        size: 11
                                        color: Kit.Palette[controller.accountIconColor(account.modelData)]
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: account.modelData
                                        textFormat: Text.PlainText
                                        font: Typography.roundedFont(11, Font.Medium)
                                        color: Kit.Palette.inkSlate
                                        elide: Text.ElideRight
                                        Accessible.name: text
                                    }
                                    SymbolIcon {
                                        name: "checkmark"
                                        size: 9
                                        color: Kit.Palette.safeTeal
                                    }
                                }
                            }
                            RowLayout {
                                visible: root.viewModel.calendarAccountsRefreshed
                                Layout.topMargin: 4
                                spacing: 4
                                SymbolIcon {
                                    name: controller.fullCoverage ? "checkmark.shield.fill" : "info.circle.fill"
                                    size: 10
                                    color: controller.fullCoverage ? Kit.Palette.safeTeal : Kit.Palette.warningOrange
                                }
                                Text {
                                    text: controller.coverageText
                                    textFormat: Text.PlainText
                                    font: Typography.roundedFont(10, Font.Medium)
                                    color: controller.fullCoverage ? Kit.Palette.safeTeal : Kit.Palette.warningOrange
                                    Accessible.name: text
                                }
                            }
                        }
                    }

                    // Step 2: work accounts.
                    Rectangle {
                        visible: controller.granted
                        Layout.fillWidth: true
                        implicitHeight: stepTwo.implicitHeight + 24
                        radius: 12
                        color: "white"
                        border.width: 1
                        border.color: Kit.Palette.withAlpha(Kit.Palette.warningOrange, 0.2)
                        ColumnLayout {
                            id: stepTwo
                            anchors.fill: parent
                            anchors.margins: 12
                            spacing: 12
                            RowLayout {
                                spacing: 8
                                SymbolIcon {
                                    name: "calendar.badge.plus"
                                    size: 14
                                    color: Kit.Palette.warningOrange
                                }
                                Text {
                                    text: "Step 2: Connect Your Work Calendars"
                                    textFormat: Text.PlainText
                                    font: Typography.roundedFont(13, Font.DemiBold)
                                    color: Kit.Palette.inkSlate
                                    Accessible.name: text
                                }
                            }
                            Label11 {
                                Layout.fillWidth: true
                                text: "Veyra scans calendars through your desktop's online accounts. To scan your work meetings, add your Google Workspace or Outlook account in your desktop's settings."
                                lineHeightMode: Text.FixedHeight
                                lineHeight: font.pixelSize * 1.2 + 2
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: guide.implicitHeight + 16
                                radius: 4
                                color: Kit.Palette.backgroundSubtle
                                ColumnLayout {
                                    id: guide
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    spacing: 8
                                    Text {
                                        text: "How it works:"
                                        textFormat: Text.PlainText
                                        font: Typography.roundedFont(10, Font.DemiBold)
                                        color: Kit.Palette.textBody
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 4
                                        Instruction { number: 1; text: "Open Online Accounts in your desktop's settings" }
                                        Instruction { number: 2; text: "Click \"Add Account\" and choose Google or Microsoft Exchange" }
                                        Instruction { number: 3; text: "Sign in and check \"Calendar\" when asked" }
                                        Instruction { number: 4; text: "Your work calendar appears here automatically" }
                                    }
                                }
                            }
                            Rectangle {
                                Layout.fillWidth: true
                                implicitHeight: tip.implicitHeight + 16
                                radius: 4
                                color: Kit.Palette.withAlpha(Kit.Palette.warningOrange, 0.06)
                                RowLayout {
                                    id: tip
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    spacing: 4
                                    SymbolIcon {
                                        name: "lightbulb.fill"
                                        size: 9
                                        color: Kit.Palette.warningOrange
                                    }
                                    Text {
                                        Layout.fillWidth: true
                                        text: "Tip: When Google asks for permissions, you only need to check \"Calendar\" -- uncheck Mail, Contacts, and Notes if you prefer."
                                        textFormat: Text.PlainText
                                        font: Typography.roundedFont(10, Font.Medium)
                                        color: Kit.Palette.warningOrange
                                        wrapMode: Text.WordWrap
                                        Accessible.name: text
                                    }
                                }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 8
                                FilledActionButton {
                                    objectName: "openAccountsButton"
                                    Layout.fillWidth: true
                                    text: "Open Online Accounts"
                                    symbol: "arrow.right.circle.fill"
                                    fill: Kit.Palette.warningOrange
                                    onClicked: controller.openInternetAccounts()
                                }
                                RowLayout {
                                    Layout.alignment: Qt.AlignHCenter
                                    spacing: 16
                                    Chip { label: "Google"; symbol: "g.circle.fill"; connected: root.viewModel.hasGoogleCalendar }
                                    Chip { label: "Outlook"; symbol: "envelope.fill"; connected: root.viewModel.hasExchangeCalendar }
                                    Chip { label: "iCloud"; symbol: "icloud.fill"; connected: root.viewModel.hasICloudCalendar }
                                }
                            }
                        }
                    }

                    // Privacy note.
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 12
                        spacing: 6
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Privacy: Veyra only reads event titles and attendee lists. Meeting content is never accessed."
                        SymbolIcon {
                            Layout.alignment: Qt.AlignTop
                            Layout.topMargin: 1
                            name: "lock.fill"
                            size: 10
                            color: Kit.Palette.safeTeal
                        }
                        Text {
                            Layout.fillWidth: true
                            text: "Veyra only reads event titles and attendee lists to match against known bot email patterns (like notifications@otter.ai). Meeting content, descriptions, and attachments are never accessed."
                            textFormat: Text.PlainText
                            font: Typography.roundedFont(10)
                            color: Kit.Palette.textTertiary
                            wrapMode: Text.WordWrap
                            lineHeightMode: Text.FixedHeight
                            lineHeight: font.pixelSize * 1.2 + 2
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.topMargin: 8
            Layout.bottomMargin: 20
            spacing: 12
            OnboardingButton {
                objectName: controller.granted ? "primaryButton" : "secondaryButton"
                Layout.fillWidth: true
                text: controller.granted ? "Continue" : "Continue Without Calendar"
                style: controller.granted ? "primary" : "secondary"
                onClicked: root.viewModel.next()
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                visible: !controller.granted
                text: "You can enable this later in Settings"
                textFormat: Text.PlainText
                font: Typography.roundedFont(10, Font.Medium)
                color: Kit.Palette.textTertiary
            }
        }

        PrivacyFooterBar {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 8
        }
    }
}
