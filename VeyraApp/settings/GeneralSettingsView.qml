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

    // Gives the keyboard focus back to "Check for Updates…", as the answer to a check closes.
    function focusUpdateCheck(): void {
        updateCheck.forceActiveFocus(Qt.OtherFocusReason);
    }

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
            id: updateCheck
            objectName: "checkForUpdates"
            text: "Check for Updates\u2026"
            // It stays enabled while a check runs (the updater ignores a second press): a disabled button would
            // hand the focus to its unnamed page until the answer comes.
            Accessible.name: text
            onClicked: root.updater.checkForUpdates()
        }
    }

    Item { Layout.fillHeight: true }
}
