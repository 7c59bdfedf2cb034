import QtQuick
import QtQuick.Window
import QtQuick.Templates as T

// Gives the keyboard focus back to the control that had it when its popup opened, once the popup closes: without it
// the window's focus is left on nothing, and a screen reader says nothing. A popup that closes itself calls
// dismiss(), which hands the focus back first: closed with the focus inside, a popup puts it on the window's nameless
// root for a moment, which a screen reader says as such.
QtObject {
    id: root

    required property T.Popup popup
    // The window whose focus goes back: the popup's own where it is not given (a sheet in a window of its own gives
    // the window it stands over).
    property Window host: null
    property Item opener: null

    function hostWindow(): var {
        if (root.host)
            return root.host;
        const parent = root.popup.parent;
        return parent ? parent.Window.window : null;
    }

    function dismiss(): void {
        const opener = root.opener;
        if (opener && opener.visible && opener.enabled)
            opener.forceActiveFocus(Qt.OtherFocusReason);
        root.popup.close();
    }

    readonly property Connections watcher: Connections {
        target: root.popup

        function onAboutToShow(): void {
            const window = root.hostWindow();
            root.opener = window ? window.activeFocusItem : null;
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
            const window = root.hostWindow();
            if (!window || !window.contentItem)
                return;
            const first = window.contentItem.nextItemInFocusChain(true);
            if (first && first.visible && first.enabled)
                first.forceActiveFocus(Qt.TabFocusReason);
        }
    }
}
