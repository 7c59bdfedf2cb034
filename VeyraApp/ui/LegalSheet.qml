import Veyra
import QtQuick
import QtQuick.Window
import QtQuick.Controls.Basic
import QtQuick.Templates as T
// The components below are made by Loaders, outside their creation context, and reach this file's ids.
// qmllint disable unqualified

// Presents the privacy policy or the terms as a modal sheet, 500 × 480 whatever its text, over the window it is
// declared in. A window too small for it (the settings window is 420 high) gets it as a modal window of its own,
// centred on it inside the work area: never cut, never scrolling sideways.
Popup {
    id: root

    // "privacy" or "terms".
    property string kind: "privacy"
    readonly property string title: root.kind === "terms" ? "Terms of Service" : "Privacy Policy"

    // The window the sheet is declared in, followed as its item moves between windows.
    property Window host: null
    readonly property Item declaredIn: SheetHost.declaredIn(root)
    readonly property Connections hostWatcher: Connections {
        target: root.declaredIn

        function onWindowChanged(window: Window): void {
            root.host = window;
        }
    }
    // Whether the host leaves no room for the sheet with a margin around it.
    readonly property bool inOwnWindow: root.host !== null
        && (root.host.width < root.width + 16 || root.host.height < root.height + 16)

    parent: root.inOwnWindow ? sheetWindow.contentItem : (root.host ? root.host.contentItem : null)
    x: root.inOwnWindow || !parent ? 0 : Math.round((parent.width - width) / 2)
    y: root.inOwnWindow || !parent ? 0 : Math.round((parent.height - height) / 2)
    width: 500
    height: 480
    padding: 0
    modal: true
    focus: true
    // Escape closes it as its close button does, through `focusReturn`.
    closePolicy: Popup.NoAutoClose

    // The sheet's own window, shown while the sheet is open in it; the host takes no input meanwhile.
    readonly property Window sheetWindow: Window {
        id: sheetWindow

        title: root.title
        transientParent: root.host
        modality: Qt.WindowModal
        flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
        width: root.width
        height: root.height
        minimumWidth: root.width
        maximumWidth: root.width
        minimumHeight: root.height
        maximumHeight: root.height
        color: Colors.windowBackground
        // Closed by the window manager (its close button, Alt+F4), the sheet closes as by its Close.
        onVisibleChanged: {
            if (!visible && root.opened)
                focusReturn.dismiss();
        }
    }

    FocusReturn {
        id: focusReturn
        popup: root
        host: root.host
    }

    T.Overlay.modal: Rectangle {
        // Nothing to dim in a window of its own.
        color: root.inOwnWindow ? "transparent" : Colors.withAlpha("black", 0.2)
    }

    background: Rectangle {
        color: Colors.windowBackground
        radius: root.inOwnWindow ? 0 : Metrics.radiusSheet
        border.color: Colors.borderLight
        border.width: root.inOwnWindow ? 0 : 1
    }

    Component.onCompleted: {
        root.host = SheetHost.windowOf(root.declaredIn);
        // The sheet is a dialog to assistive tools, named as its title (a popup is a nameless layered pane by
        // itself).
        const sheet = root.contentItem.parent;
        sheet.Accessible.role = Accessible.Dialog;
        sheet.Accessible.name = root.title;
    }

    // A fresh document each time, so scroll position and selection start anew. It is made before the sheet shows
    // and takes the focus, so that the focus goes straight to its Close, never to the sheet's frame.
    property bool showing: false
    onAboutToShow: {
        root.showing = true;
        if (!root.inOwnWindow)
            return;
        SheetHost.centreOver(sheetWindow, root.host);
        sheetWindow.show();
        sheetWindow.raise();
        sheetWindow.requestActivate();
    }
    onClosed: {
        root.showing = false;
        if (sheetWindow.visible) {
            sheetWindow.hide();
            if (root.host)
                root.host.requestActivate();
        }
    }

    contentItem: Loader {
        active: root.showing
        // The focus goes into the document: its Close first.
        focus: true
        Keys.onEscapePressed: focusReturn.dismiss()
        sourceComponent: root.kind === "terms" ? terms : privacy
    }

    Component {
        id: privacy

        PrivacyPolicyView {
            onDismissRequested: focusReturn.dismiss()
        }
    }
    Component {
        id: terms

        TermsOfServiceView {
            onDismissRequested: focusReturn.dismiss()
        }
    }
}
