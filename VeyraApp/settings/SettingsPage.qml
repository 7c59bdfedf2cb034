pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Veyra

// A tab's form, scrolled when it is taller than the window.
ScrollView {
    id: root

    default property alias content: column.data

    clip: true
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 24

    ScrollBar.vertical: KitScrollBar {
        parent: root
        x: root.mirrored ? 0 : root.width - width
        y: root.topPadding
        height: root.availableHeight
    }

    // A control that takes the keyboard focus (by Tab, or a screen reader moving to it) scrolls into view.
    FocusReveal {
        flickable: root.contentItem as Flickable
        content: column
    }

    ColumnLayout {
        id: column
        x: 20
        y: 12
        width: root.availableWidth - 40
    }
}
