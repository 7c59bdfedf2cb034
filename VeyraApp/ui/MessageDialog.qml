pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// A short message or question of ours, the whole content of a small window of its own (`MessageWindow` makes the
// window): the message in bold, a line on it below, and its answers. The first answer takes the keyboard focus
// and Return presses it; Escape closes the window unanswered. Assistive tools meet a dialog named as the message.
FocusScope {
    id: root

    required property string text
    property string detail: ""
    required property string acceptText
    // Empty for a message with one button.
    property string rejectText: ""

    signal accepted()
    signal rejected()
    signal dismissed()

    implicitWidth: 420
    implicitHeight: layout.implicitHeight + 2 * Metrics.spacingXLarge

    Accessible.role: Accessible.Dialog
    Accessible.name: root.text
    Accessible.description: root.detail

    Keys.onEscapePressed: root.dismissed()

    // The window takes the keyboard only after it shows, so the focused answer hears that the focus came from the
    // window, not from the keyboard, and would draw no ring: at the first activation it shows its ring as it does
    // when Tab reaches it.
    readonly property bool windowActive: root.Window.active
    property bool ringShown: false
    onWindowActiveChanged: {
        if (!root.windowActive || root.ringShown || !acceptButton.activeFocus)
            return;
        root.ringShown = true;
        acceptButton.focusReason = Qt.TabFocusReason;
    }

    Rectangle {
        anchors.fill: parent
        color: Colors.windowBackground
    }

    ColumnLayout {
        id: layout
        x: Metrics.spacingXLarge
        y: Metrics.spacingXLarge
        width: root.width - 2 * Metrics.spacingXLarge
        spacing: Metrics.spacingLarge

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacing
            PlainLabel {
                objectName: "messageText"
                Layout.fillWidth: true
                text: root.text
                wrapMode: Text.Wrap
                color: Colors.inkSlate
                font: Typography.bodyStrong
                Accessible.ignored: true
            }
            PlainLabel {
                objectName: "messageDetail"
                Layout.fillWidth: true
                visible: root.detail.length > 0
                text: root.detail
                wrapMode: Text.Wrap
                color: Colors.textBody
                font: Typography.bodyText
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: Metrics.spacing

            FilledButton {
                id: acceptButton
                objectName: "acceptButton"
                // First in the Tab order, and focused as the window opens.
                focus: true
                text: root.acceptText
                fill: Colors.safeTeal
                KeyNavigation.tab: rejectButton.visible ? rejectButton : acceptButton
                onClicked: root.accepted()
            }
            FilledButton {
                id: rejectButton
                objectName: "rejectButton"
                Layout.preferredWidth: implicitWidth
                visible: root.rejectText.length > 0
                outlined: true
                text: root.rejectText
                KeyNavigation.tab: acceptButton
                onClicked: root.rejected()
            }
        }
    }
}
