pragma ComponentBehavior: Bound
import QtQuick

// Scrolls a view so that a control inside its content that takes the keyboard focus (by Tab, or a screen reader
// moving to it) comes whole into view.
Item {
    id: root

    visible: false

    // The Flickable that scrolls `content`.
    required property Item flickable
    required property Item content
    property real margin: 8

    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged(): void {
            root.reveal(root.Window.activeFocusItem);
        }
    }

    function reveal(item: Item): void {
        const flickable = root.flickable as Flickable;
        if (!item || !flickable || !flickable.visible)
            return;
        let inside = item;
        while (inside && inside !== root.content)
            inside = inside.parent;
        if (!inside)
            return;
        const place = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height);
        if (place.y < flickable.contentY)
            flickable.contentY = Math.max(0, place.y - root.margin);
        else if (place.y + place.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(flickable.contentHeight - flickable.height,
                                          place.y + place.height + root.margin - flickable.height);
    }
}
