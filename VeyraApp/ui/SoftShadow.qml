pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// The soft shadow under a card, drawn behind its parent: black at `strength`, spread over `blur` pixels around
// the parent's outline and moved `offsetY` down. Stacked outlines of falling opacity stand in for a blur.
Item {
    id: root

    property real cornerRadius: Metrics.radiusLarge
    property real blur: 8
    property real offsetY: 4
    property real strength: 0.15
    readonly property int layers: Math.max(1, Math.round(root.blur))
    // Each layer's opacity, so that where all overlap the shadow has `strength`.
    readonly property real layerAlpha: 1 - Math.pow(1 - root.strength, 1 / root.layers)

    anchors.fill: parent
    z: -1
    Accessible.ignored: true

    Repeater {
        model: root.layers
        Rectangle {
            required property int index
            // From half the blur inside the outline to half outside.
            readonly property real spread: root.blur * ((index + 0.5) / root.layers - 0.5)
            x: -spread
            y: -spread + root.offsetY
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: Math.max(0, root.cornerRadius + spread)
            color: Colors.withAlpha("black", root.layerAlpha)
            antialiasing: true
        }
    }
}
