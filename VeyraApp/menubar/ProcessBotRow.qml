pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// A bot application running on this computer: one element for a screen reader, no buttons.
RowLayout {
    id: root

    required property string title
    required property string subtitle
    required property string accessibleName

    Layout.fillWidth: true
    spacing: Metrics.spacing
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleName
    // A stop in the Tab order, so that the finding is reached and said where the user moves (it has no button).
    activeFocusOnTab: true

    Rectangle {
        id: dot
        width: 6
        height: 6
        radius: height / 2
        color: Colors.alertRed
        Accessible.ignored: true

        // The focus ring round the whole row, hung from the dot: the row lays out its own children.
        Rectangle {
            x: -dot.x - Metrics.focusRingGap
            y: -dot.y - Metrics.focusRingGap
            width: root.width + 2 * Metrics.focusRingGap
            height: root.height + 2 * Metrics.focusRingGap
            radius: Metrics.radiusSmall
            color: "transparent"
            border.width: Metrics.focusRingWidth
            border.color: Colors.infoBlue
            visible: root.activeFocus
            Accessible.ignored: true
        }
    }

    TitleAndDetail {
        title: root.title
        detail: root.subtitle
        spoken: false
    }
}
