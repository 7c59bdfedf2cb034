pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Veyra

// The upper part of a step, centred in the space above the step's buttons. Where the desktop's fonts make it
// taller than that space it scrolls, with its scroll bar showing, by the keys its step passes on and to whatever
// takes the keyboard focus, so the buttons below always stay in view.
Flickable {
    id: root

    default property alias content: column.data
    property alias spacing: column.spacing
    readonly property bool scrolls: column.implicitHeight > height

    objectName: "stepBody"
    Layout.fillWidth: true
    Layout.fillHeight: true
    clip: true
    contentWidth: width
    contentHeight: Math.max(height, column.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    interactive: root.scrolls

    ScrollBar.vertical: KitScrollBar {
        objectName: "stepScrollBar"
    }

    FocusReveal {
        flickable: root
        content: column
    }

    // Moves the view by `distance` (negative: up), within its content.
    function scrollBy(distance: real): bool {
        if (!root.scrolls)
            return false;
        root.contentY = Math.max(0, Math.min(root.contentHeight - root.height, root.contentY + distance));
        return true;
    }

    ColumnLayout {
        id: column
        width: root.width
        y: Math.max(0, (root.height - column.implicitHeight) / 2)
        spacing: 0
    }
}
