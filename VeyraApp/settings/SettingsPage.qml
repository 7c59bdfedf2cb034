pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A tab's form, scrolled when it is taller than the window.
ScrollView {
    id: root

    default property alias content: column.data

    clip: true
    contentWidth: availableWidth
    contentHeight: column.implicitHeight + 24

    // A control that takes the keyboard focus (by Tab, or a screen reader moving to it) scrolls into view.
    Connections {
        target: root.Window
        function onActiveFocusItemChanged(): void {
            root.reveal(root.Window.activeFocusItem);
        }
    }
    function reveal(item: Item): void {
        const flickable = root.contentItem as Flickable;
        if (!item || !flickable || !root.visible)
            return;
        let inside = item;
        while (inside && inside !== column)
            inside = inside.parent;
        if (!inside)
            return;
        const place = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height);
        if (place.y < flickable.contentY)
            flickable.contentY = Math.max(0, place.y - 8);
        else if (place.y + place.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(flickable.contentHeight - flickable.height, place.y + place.height + 8 - flickable.height);
    }

    ColumnLayout {
        id: column
        x: 20
        y: 12
        width: root.availableWidth - 40
    }
}
