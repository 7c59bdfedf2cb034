pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

// The upper part of a step, centred in the space above the step's buttons. Where the desktop's fonts make it
// taller than that space it scrolls, so the buttons below always stay in view.
Flickable {
    id: root

    default property alias content: column.data
    property alias spacing: column.spacing

    objectName: "stepBody"
    Layout.fillWidth: true
    Layout.fillHeight: true
    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    interactive: column.implicitHeight > height

    ColumnLayout {
        id: column
        width: root.width
        y: Math.max(0, (root.height - column.implicitHeight) / 2)
        spacing: 0
    }
}
