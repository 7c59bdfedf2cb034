pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// The full-width button at the bottom of every onboarding step: primary (red, Return) or secondary (outlined,
// Escape).
FilledButton {
    id: root

    property string style: "primary"
    readonly property bool primary: root.style === "primary"

    outlined: !root.primary
    labelFont: Typography.strongLabel
    labelPadding: Metrics.spacingMedium
    radius: Metrics.radiusLarge

    // The shortcut goes with the style; a step that is leaving is disabled and gives up its shortcut.
    Shortcut {
        sequences: root.primary ? ["Return", "Enter"] : ["Escape"]
        enabled: root.enabled && root.visible
        onActivated: root.activate()
    }
}
