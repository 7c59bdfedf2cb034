pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// The step dots: done and current ones red, the current one wide.
Row {
    id: root

    property int total: 0
    property int current: 0

    spacing: Metrics.spacingSmall
    Accessible.role: Accessible.StaticText
    Accessible.name: "Step " + (root.current + 1) + " of " + root.total

    Repeater {
        model: root.total

        Rectangle {
            id: dot
            required property int index
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            height: 4
            radius: height / 2
            width: dot.index === root.current ? 20 : 8
            color: dot.index <= root.current ? Colors.alertRed : Colors.inactiveGray
            Accessible.ignored: true

            Behavior on width {
                enabled: !Motion.reduced
                OnboardingSpring { response: 0.3; dampingFraction: 0.8 }
            }
            Behavior on color {
                enabled: !Motion.reduced
                ColorAnimation { duration: 250 }
            }
        }
    }
}
