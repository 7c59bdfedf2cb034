import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to the control that had it when its popup opened, once the popup closes: without it
// the window's focus is left on nothing, and a screen reader says nothing.
QtObject {
    id: root

    required property T.Popup popup
    property Item opener: null

    readonly property Connections watcher: Connections {
        target: root.popup

        function onAboutToShow(): void {
            const host = root.popup.parent;
            root.opener = host && host.Window.window ? host.Window.activeFocusItem : null;
        }
        function onClosed(): void {
            const opener = root.opener;
            root.opener = null;
            if (opener && opener.visible && opener.enabled)
                opener.forceActiveFocus(Qt.OtherFocusReason);
        }
    }
}
