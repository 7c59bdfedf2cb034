pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The second tab: whether each detection source runs or may run, its switch, and the way to what it is missing.
ColumnLayout {
    id: root

    required property AppState appState

    Layout.fillWidth: true
    spacing: Metrics.spacingLarge

    FormSection {
        title: "Process Monitoring"
        StatusRow {
            objectName: "processStatus"
            label: "Status"
            valueText: processState.text
            SymbolLabel {
                id: processState
                text: root.appState.isMonitoring ? "Active" : "Inactive"
                symbol: root.appState.isMonitoring ? "checkmark.circle.fill" : "xmark.circle.fill"
                tint: root.appState.isMonitoring ? Colors.safeTeal : Colors.textTertiary
            }
        }
        Caption {
            text: "Scans running processes for known AI bots using 180+ signatures. No permissions required."
        }
    }

    FormSection {
        title: "Calendar Monitoring"
        FormSwitch {
            objectName: "calendarScanning"
            label: "Enable calendar scanning"
            checked: root.appState.settings.calendarMonitorEnabled
            onToggled: root.appState.toggleCalendarMonitor()
        }
        StatusRow {
            objectName: "calendarAccess"
            label: "Calendar access"
            valueText: root.appState.hasCalendarAccess ? "Granted" : grantCalendar.text
            GrantedLabel { visible: root.appState.hasCalendarAccess }
            KitPushButton {
                id: grantCalendar
                objectName: "grantCalendarAccess"
                visible: !root.appState.hasCalendarAccess
                text: "Grant Calendar Access"
                Accessible.name: text
                onClicked: root.appState.showCalendarPermissionWindow()
            }
        }
        ColumnLayout {
            objectName: "workCalendarNotice"
            visible: root.appState.hasCalendarAccess && root.appState.needsCalendarAccountSetup
            Layout.fillWidth: true
            Layout.topMargin: Metrics.spacingTight
            Layout.bottomMargin: Metrics.spacingTight
            spacing: Metrics.spacingSmall
            SymbolLabel {
                text: "No work calendars found"
                symbol: "exclamationmark.triangle.fill"
                tint: Colors.warningOrange
                font: Typography.rowTitle
            }
            Caption {
                text: "Add your Google or Exchange account in Online Accounts so Veyra can scan your meeting invites."
            }
            KitPushButton {
                objectName: "addCalendarAccount"
                text: "Add Calendar Account\u2026"
                font: Typography.rowTitle
                Accessible.name: text
                onClicked: root.appState.openInternetAccountsSettings()
            }
        }
        Caption {
            text: "Scans upcoming calendar events for bot attendees like Otter.ai, Fireflies, Gong, etc."
        }
    }

    FormSection {
        title: "Meeting Participant Monitoring"
        FormSwitch {
            objectName: "participantScanning"
            label: "Enable participant scanning"
            checked: root.appState.settings.participantMonitorEnabled
            onToggled: root.appState.toggleParticipantMonitor()
        }
        StatusRow {
            objectName: "accessibilityPermission"
            label: "Accessibility permission"
            valueText: root.appState.hasAccessibilityPermission ? "Granted" : openSettings.text
            GrantedLabel { visible: root.appState.hasAccessibilityPermission }
            KitPushButton {
                id: openSettings
                objectName: "openAccessibilitySettings"
                visible: !root.appState.hasAccessibilityPermission
                text: "Open Settings"
                Accessible.name: text
                onClicked: root.appState.participantMonitor.openAccessibilitySettings()
            }
        }
        RowLayout {
            objectName: "activeMeeting"
            visible: root.appState.activeMeetingPlatform.length > 0
            Layout.fillWidth: true
            PlainLabel {
                text: "Active meeting"
                font: Typography.formLabel
                color: Colors.inkSlate
            }
            Item { Layout.fillWidth: true }
            PlainLabel {
                objectName: "activeMeetingPlatform"
                text: root.appState.activeMeetingPlatform
                elide: Text.ElideRight
                font: Typography.formLabel
                color: Colors.safeTeal
            }
        }
        Caption {
            text: "Reads participant lists in Zoom, Teams, and Meet via the desktop's accessibility interface to detect bot participants and recording indicators."
        }
    }
}
