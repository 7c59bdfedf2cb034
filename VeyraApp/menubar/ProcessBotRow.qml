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

    Rectangle {
        width: 6
        height: 6
        radius: height / 2
        color: Colors.alertRed
        Accessible.ignored: true
    }

    TitleAndDetail {
        title: root.title
        detail: root.subtitle
        spoken: false
    }
}
