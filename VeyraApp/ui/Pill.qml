import QtQuick
import Veyra

// A capsule in a light wash of its tone around a short text in that tone, with a dot before it when `dotted`.
Rectangle {
    id: root

    property string text
    property color tone: Colors.safeTeal
    property real washOpacity: 0.1
    property font font: Typography.badgeText
    property bool dotted: false
    property int horizontalPadding: Metrics.spacingSmall
    property int verticalPadding: Metrics.spacingHairline
    property string accessibleName: root.text

    implicitWidth: row.implicitWidth + 2 * root.horizontalPadding
    implicitHeight: row.implicitHeight + 2 * root.verticalPadding
    radius: height / 2
    color: Qt.alpha(root.tone, root.washOpacity)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleName

    Row {
        id: row
        anchors.centerIn: parent
        spacing: Metrics.spacingTight
        Rectangle {
            visible: root.dotted
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: height / 2
            color: root.tone
        }
        PlainLabel {
            objectName: root.objectName.length > 0 ? root.objectName + "Text" : ""
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: root.tone
            font: root.font
            Accessible.ignored: true
        }
    }
}
