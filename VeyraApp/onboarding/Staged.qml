pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// A part of a step that makes its entrance when `shown` turns true: from invisible, lower and smaller to its
// place, after a delay. A spring entrance is an ease-out-back whose overshoot matches the spring's peak.
// With reduced motion the part is simply there.
Item {
    id: root

    property bool shown: false
    property int delay: 0
    property int duration: 500
    property real offset: 0
    property real fromScale: 1
    property bool springy: false
    property real overshoot: 1.1
    // The content takes the part's whole height (a scroll area) instead of its own.
    property bool fillsHeight: false
    property alias spacing: column.spacing
    default property alias content: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    opacity: root.shown ? 1 : 0
    scale: root.shown ? 1 : root.fromScale
    transform: Translate {
        y: root.shown ? 0 : root.offset
        Behavior on y {
            enabled: !Motion.reduced
            SequentialAnimation {
                PauseAnimation { duration: root.delay }
                NumberAnimation { duration: root.duration; easing.type: Easing.OutQuad }
            }
        }
    }

    Behavior on opacity {
        enabled: !Motion.reduced
        SequentialAnimation {
            PauseAnimation { duration: root.delay }
            NumberAnimation { duration: root.duration; easing.type: Easing.OutQuad }
        }
    }
    Behavior on scale {
        enabled: !Motion.reduced
        SequentialAnimation {
            PauseAnimation { duration: root.delay }
            NumberAnimation {
                duration: root.duration
                easing.type: root.springy ? Easing.OutBack : Easing.OutQuad
                easing.overshoot: root.overshoot
            }
        }
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: root.fillsHeight ? parent.bottom : undefined
        spacing: 0
    }
}
