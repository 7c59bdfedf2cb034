pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// The calendar accounts the desktop has, each with its kind's symbol, a refresh button and how well they cover
// work meetings.
Rectangle {
    id: root

    required property OnboardingViewModel viewModel
    required property CalendarSetupStepPresenter controller

    Layout.fillWidth: true
    implicitHeight: connected.implicitHeight + 24
    radius: Metrics.radiusCard
    color: Colors.withAlpha(Colors.safeTeal, 0.03)
    border.width: 0.5
    border.color: Colors.withAlpha(Colors.safeTeal, 0.15)
    ColumnLayout {
        id: connected
        anchors.fill: parent
        anchors.margins: Metrics.spacingMedium
        spacing: Metrics.spacing
        RowLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacingTight
            SymbolIcon {
                name: "checkmark.circle.fill"
                size: 10
                color: Colors.safeTeal
            }
            PlainLabel {
                text: "CONNECTED CALENDARS"
                font: Typography.overline
                color: Colors.safeTeal
            }
            Item { Layout.fillWidth: true }
            IconButton {
                objectName: "refreshAccountsButton"
                implicitWidth: 18
                implicitHeight: 18
                symbol: "arrow.clockwise"
                symbolSize: 10
                symbolColor: Colors.textTertiary
                Accessible.name: "Refresh calendar accounts"
                onClicked: root.controller.refreshConnectedAccounts()
            }
        }
        RowLayout {
            visible: root.viewModel.connectedCalendarAccounts.length === 0
                     && root.viewModel.calendarAccountsRefreshed
            Layout.fillWidth: true
            spacing: Metrics.spacingSmall
            SymbolIcon {
                name: "exclamationmark.triangle.fill"
                size: 11
                color: Colors.warningOrange
            }
            PlainLabel {
                Layout.fillWidth: true
                text: "No calendars found. Add a calendar account in Online Accounts below."
                font: Typography.captionText
                color: Colors.textSecondary
                wrapMode: Text.WordWrap
            }
        }
        Repeater {
            model: root.viewModel.connectedCalendarAccounts
            RowLayout {
                id: account
                required property string modelData
                Layout.fillWidth: true
                Layout.topMargin: Metrics.spacingHairline
                Layout.bottomMargin: Metrics.spacingHairline
                spacing: Metrics.spacingSmall
                SymbolIcon {
                    name: root.controller.accountIconSymbol(account.modelData)
                    size: 11
                    color: Colors[root.controller.accountIconColor(account.modelData)]
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: account.modelData
                    font: Typography.captionMedium
                    color: Colors.inkSlate
                    elide: Text.ElideRight
                }
                SymbolIcon {
                    name: "checkmark"
                    size: 9
                    color: Colors.safeTeal
                }
            }
        }
        RowLayout {
            visible: root.viewModel.calendarAccountsRefreshed
            Layout.fillWidth: true
            Layout.topMargin: Metrics.spacingTight
            spacing: Metrics.spacingTight
            SymbolIcon {
                name: root.controller.fullCoverage ? "checkmark.shield.fill" : "info.circle.fill"
                size: 10
                color: root.controller.fullCoverage ? Colors.safeTeal : Colors.warningOrange
            }
            PlainLabel {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                text: root.controller.coverageText
                font: Typography.smallMediumText
                color: root.controller.fullCoverage ? Colors.safeTeal : Colors.warningOrange
            }
        }
    }
}
