pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// The settings window: 520 × 420 (its owner makes it smaller where the screen's work area is), light whatever
// the desktop's theme.
Window {
    id: root

    required property AppState appState
    required property Updater updater
    required property ObjectionTemplateChoices templates
    required property EvidenceLogModel evidenceLog
    required property AboutInfo about

    title: "Veyra Settings"
    width: 520
    height: 420
    minimumWidth: 520
    maximumWidth: 520
    minimumHeight: 420
    maximumHeight: 420
    color: Colors.backgroundMuted

    // Ctrl+W and Escape close it, as desktop dialogs do; an open sheet takes its Escape first (its focus is in the
    // sheet, outside this view).
    Shortcut {
        sequence: "Ctrl+W"
        onActivated: root.close()
    }

    SettingsView {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: root.close()
        appState: root.appState
        updater: root.updater
        templates: root.templates
        evidenceLog: root.evidenceLog
        about: root.about
    }
}
