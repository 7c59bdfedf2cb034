pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Veyra
// Qualified: QtQuick has a Palette type of its own that would win over the kit's.
import Veyra as Kit

// The full-width button at the bottom of every onboarding step: primary (red, Return) or secondary (outlined, Escape).
T.Button {
    id: root

    property string style: "primary"
    readonly property bool primary: root.style === "primary"

    implicitHeight: label.implicitHeight + 24
    text: ""
    focusPolicy: Qt.NoFocus
    Accessible.name: root.text

    contentItem: Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        font: Typography.strongLabel
        color: root.primary ? "white" : Kit.Palette.inkSlate
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 12
        color: root.primary ? Kit.Palette.alertRed : "white"
        border.width: root.primary ? 0 : 1
        border.color: Kit.Palette.borderLight
        opacity: root.down ? 0.85 : 1
    }

    // The shortcut goes with the style; a step that is leaving is disabled and gives up its shortcut.
    Shortcut {
        sequences: root.primary ? ["Return", "Enter"] : ["Escape"]
        enabled: root.enabled && root.visible
        onActivated: root.clicked()
    }
}
