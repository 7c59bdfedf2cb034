import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
// The components below are made by Loaders, outside their creation context, and reach this file's ids.
// qmllint disable unqualified

// Presents the privacy policy or the terms as a modal sheet over the window it is declared in.
Popup {
    id: root

    // "privacy" or "terms".
    property string kind: "privacy"

    parent: T.Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    // 500 × 480, or less in a window too small for it (the settings window is 420 high).
    width: parent ? Math.min(500, parent.width - 16) : 500
    height: parent ? Math.min(480, parent.height - 16) : 480
    padding: 0
    modal: true
    focus: true
    // Escape closes it as its close button does, through `focusReturn`.
    closePolicy: Popup.NoAutoClose

    FocusReturn {
        id: focusReturn
        popup: root
    }

    T.Overlay.modal: Rectangle {
        color: Colors.withAlpha("black", 0.2)
    }

    background: Rectangle {
        color: Colors.windowBackground
        radius: Metrics.radiusSheet
        border.color: Colors.borderLight
        border.width: 1
    }

    // The sheet is a dialog to assistive tools, named as its title (a popup is a nameless layered pane by itself).
    Component.onCompleted: {
        const sheet = root.contentItem.parent;
        sheet.Accessible.role = Accessible.Dialog;
        sheet.Accessible.name = root.kind === "terms" ? "Terms of Service" : "Privacy Policy";
    }

    // A fresh document each time, so scroll position and selection start anew. It is made before the sheet shows
    // and takes the focus, so that the focus goes straight to its Close, never to the sheet's frame.
    property bool showing: false
    onAboutToShow: root.showing = true
    onClosed: root.showing = false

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
