pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// The vertical scroll bar of every view of ours that scrolls: drawn for as long as the content is taller than
// the view, so that a cut control or line says there is more below, and absent where everything fits.
ScrollBar {
    id: root

    readonly property bool overflows: root.size < 1.0

    objectName: "kitScrollBar"
    orientation: Qt.Vertical
    policy: root.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    padding: Metrics.spacingHairline
    minimumSize: 0.1

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 24
        radius: width / 2
        color: root.pressed || root.hovered ? Colors.textSecondary : Colors.textTertiary
    }
}
