pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// The brand mark: five bars of falling length in the brand colours, left-aligned.
Item {
    id: root

    // "small", "medium", "large" or "xlarge".
    property string size: "medium"
    property bool animated: false
    property real animationOffset: 0

    readonly property var metrics: ({
            "small": { "spacing": 1, "barHeight": 2, "maxWidth": 10 },
            "medium": { "spacing": 2, "barHeight": 3, "maxWidth": 20 },
            "large": { "spacing": 2, "barHeight": 4, "maxWidth": 32 },
            "xlarge": { "spacing": 6, "barHeight": 10, "maxWidth": 80 }
        })[root.size] ?? { "spacing": 2, "barHeight": 3, "maxWidth": 20 }

    readonly property var stripes: [
        { "fraction": 1.0, "color": Colors.alertRed, "opacity": 1.0 },
        { "fraction": 0.85, "color": Colors.warningOrange, "opacity": 1.0 },
        { "fraction": 0.7, "color": Colors.highlightGold, "opacity": 1.0 },
        { "fraction": 0.55, "color": Colors.safeTeal, "opacity": 0.7 },
        { "fraction": 0.4, "color": Colors.inkSlate, "opacity": 0.4 }
    ]

    implicitWidth: root.metrics.maxWidth
    implicitHeight: 5 * root.metrics.barHeight + 4 * root.metrics.spacing
    Accessible.ignored: true

    Column {
        spacing: root.metrics.spacing

        Repeater {
            model: root.stripes

            Rectangle {
                required property var modelData
                required property int index

                x: root.animated ? root.animationOffset * (index + 1) * 0.1 : 0
                width: root.metrics.maxWidth * modelData.fraction
                height: root.metrics.barHeight
                radius: height / 2
                color: modelData.color
                opacity: modelData.opacity
                antialiasing: true
            }
        }
    }

    SequentialAnimation {
        running: root.animated && !Motion.reduced
        loops: Animation.Infinite
        onStopped: root.animationOffset = 0

        NumberAnimation {
            target: root
            property: "animationOffset"
            to: 5
            duration: 2000
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            target: root
            property: "animationOffset"
            to: 0
            duration: 2000
            easing.type: Easing.InOutQuad
        }
    }
}
