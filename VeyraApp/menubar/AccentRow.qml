pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// The frame of the meeting and calendar rows: a thin accent bar at the leading edge, then the row's content.
Item {
    id: root

    property color accent: Colors.alertRed
    default property alias content: contentRow.data

    implicitHeight: Math.max(contentRow.implicitHeight, 4)
    Layout.fillWidth: true

    Rectangle {
        id: bar
        y: 2
        width: 3
        height: root.height - 4
        radius: 1
        color: root.accent
        Accessible.ignored: true
    }

    RowLayout {
        id: contentRow
        anchors.left: bar.right
        anchors.leftMargin: Metrics.spacing
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: Metrics.spacing
    }
}
