pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// A short confirmation that slides up from the popover's lower edge while `shown` is true.
Rectangle {
    id: root

    property bool shown
    property string icon
    property string title
    property string subtitle

    implicitWidth: row.implicitWidth + 32
    implicitHeight: row.implicitHeight + 24
    radius: Metrics.radiusLarge
    color: Colors.safeTeal
    visible: opacity > 0
    opacity: root.shown ? 1 : 0
    transform: Translate {
        y: root.shown ? 0 : 60
        Behavior on y { NumberAnimation { duration: Motion.reduced ? 0 : 350; easing.type: Easing.OutBack; easing.overshoot: 0.8 } }
    }
    Behavior on opacity { NumberAnimation { duration: Motion.reduced ? 0 : 250 } }
    // A notification to assistive tools: a screen reader speaks it as it appears, and the focus stays where it is.
    Accessible.role: Accessible.Notification
    Accessible.name: root.title + ", " + root.subtitle

    // The shadow: black at 15 %, 8 blur, 4 down.
    SoftShadow {
        objectName: "toastShadow"
        cornerRadius: root.radius
        blur: 8
        offsetY: 4
        strength: 0.15
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Metrics.spacing

        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.icon
            size: 16
            color: "white"
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: Metrics.spacingLine

            PlainLabel {
                text: root.title
                color: "white"
                font: Typography.bodyStrong
                Accessible.ignored: true
            }
            PlainLabel {
                text: root.subtitle
                color: Colors.withAlpha("white", 0.85)
                font: Typography.smallText
                Accessible.ignored: true
            }
        }
    }
}
