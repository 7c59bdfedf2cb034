import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to the control that had it when its popup opened, once the popup closes: without it
// the window's focus is left on nothing, and a screen reader says nothing. A popup that closes itself calls
// dismiss(), which hands the focus back first: closed with the focus inside, a popup puts it on the window's nameless
// root for a moment, which a screen reader says as such.
QtObject {
    id: root

    required property T.Popup popup
    property Item opener: null

    function dismiss(): void {
        const opener = root.opener;
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(Qt.OtherFocusReason);
        root.popup.close();
    }

    readonly property Connections watcher: Connections {
        target: root.popup

        function onAboutToShow(): void {
            const host = root.popup.parent;
            root.opener = host && host.Window.window ? host.Window.activeFocusItem : null;
        }
        // An opener gone from sight meanwhile (the popup was opened by a screen reader's action while the focus
        // was on a page that another tab has since replaced) leaves the focus to the window's first control.
        function onClosed(): void {
            const opener = root.opener;
            root.opener = null;
            if (opener && opener.visible && opener.enabled) {
                opener.forceActiveFocus(Qt.OtherFocusReason);
                return;
            }
            const host = root.popup.parent;
            const window = host ? host.Window.window : null;
            if (!window || !window.contentItem)
                return;
            const first = window.contentItem.nextItemInFocusChain(true);
            if (first && first.visible && first.enabled)
                first.forceActiveFocus(Qt.TabFocusReason);
        }
    }
}
