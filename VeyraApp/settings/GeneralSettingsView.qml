pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The first tab: the three stored switches, each change saved at once, and the update check.
ColumnLayout {
    id: root

    required property AppState appState
    required property Updater updater

    Layout.fillWidth: true
    spacing: Metrics.spacingLarge

    FormSection {
        FormSwitch {
            objectName: "launchAtLogin"
            label: "Launch at login"
            checked: root.appState.settings.launchAtLogin
            onToggled: value => root.appState.settings.launchAtLogin = value
        }
        FormSwitch {
            objectName: "showNotifications"
            label: "Show notifications"
            checked: root.appState.settings.showNotifications
            onToggled: value => root.appState.settings.showNotifications = value
        }
        FormSwitch {
            objectName: "autoStartMonitoring"
            label: "Auto-start monitoring"
            checked: root.appState.settings.autoStartMonitoring
            onToggled: value => root.appState.settings.autoStartMonitoring = value
        }
    }

    FormSection {
        title: "Updates"
        FormSwitch {
            objectName: "automaticUpdates"
            label: "Check for updates automatically"
            checked: root.updater.automaticallyChecksForUpdates
            onToggled: value => root.updater.automaticallyChecksForUpdates = value
        }
        KitPushButton {
            objectName: "checkForUpdates"
            text: "Check for Updates\u2026"
            enabled: !root.updater.isChecking
            Accessible.name: text
            onClicked: root.updater.checkForUpdates()
        }
    }

    Item { Layout.fillHeight: true }
}
