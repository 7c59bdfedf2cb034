pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// The brand gradient filling its parent, running diagonally from the top-left corner.
Item {
    id: root

    property real radius: 0

    anchors.fill: parent
    Accessible.ignored: true

    BrandGradientPainter {
        anchors.fill: root
        radius: root.radius
    }
}
