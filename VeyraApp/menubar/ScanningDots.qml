pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// Three dots that fill from the left in a 1.2 s cycle while a scan source runs; still when motion is reduced.
Row {
    id: root

    // 0, 1 or 2: how many dots after the first are full. Derived from the time of each tick.
    property int phase: 2

    function updatePhase(): void {
        root.phase = Math.floor(Date.now() / 400) % 3;
    }

    spacing: Metrics.spacingHairline
    Accessible.role: Accessible.Indicator
    Accessible.name: "Scanning"

    Timer {
        interval: 400
        repeat: true
        running: root.visible && !Motion.reduced
        triggeredOnStart: true
        onTriggered: root.updatePhase()
        onRunningChanged: if (!running) root.phase = 2
    }

    Repeater {
        model: 3

        Rectangle {
            required property int index

            anchors.verticalCenter: parent.verticalCenter
            width: 4
            height: 4
            radius: height / 2
            color: Colors.safeTeal
            opacity: Motion.reduced || index <= root.phase ? 1.0 : 0.3
            Accessible.ignored: true
        }
    }
}
