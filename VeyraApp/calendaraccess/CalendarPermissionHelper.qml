import Veyra
import QtQuick
import QtQuick.Controls.Basic
// The components below are made by Loaders, outside their creation context, and reach this file's ids.
// qmllint disable unqualified

// The content of the "Calendar Access" window: what to do while the question is up, then a confirmation.
Item {
    id: root

    required property bool hasCalendarAccess
    // The last answer was a refusal: no question is up now, and the button asks again.
    property bool denied: false

    // Fires when the user asks for the calendar-access question to be shown again.
    signal openSettingsRequested

    implicitWidth: 400
    implicitHeight: 260

    // Escape and Ctrl+W close the window, as desktop dialogs do.
    Shortcut {
        sequences: ["Escape", "Ctrl+W"]
        onActivated: {
            if (root.Window.window)
                root.Window.window.close();
        }
    }

    Column {
        id: content

        anchors.centerIn: parent
        width: parent.width - 48
        spacing: Metrics.spacingLarge

        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "calendar.badge.checkmark"
            size: 40
            color: Colors.warningOrange
        }
        PlainLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Calendar Access"
            font: Typography.dialogTitle
            color: Colors.inkSlate
            Accessible.role: Accessible.Heading
        }

        // Only the display that applies exists, so a screen reader never reads the other one.
        Loader {
            active: root.hasCalendarAccess
            visible: active
            width: parent.width
            sourceComponent: grantedDisplay
        }
        Loader {
            active: !root.hasCalendarAccess
            visible: active
            width: parent.width
            sourceComponent: waitingDisplay
        }
    }

    Component {
        id: grantedDisplay

        Column {
            id: granted
            objectName: "granted"
            width: content.width
            spacing: Metrics.spacing
            // A notification to assistive tools: the answer is said where the user is as it comes, the window
            // already up.
            Accessible.role: Accessible.Notification
            Accessible.name: "Calendar access granted!"
            Accessible.description: "Veyra will now scan your calendars for AI bot attendees."
            // Once it is in its window, after this turn of the event loop.
            Timer {
                running: true
                interval: 0
                onTriggered: AccessibleEvents.announce(granted)
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Metrics.spacingSmall

                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    size: 14
                    color: Colors.safeTeal
                }
                PlainLabel {
                    anchors.verticalCenter: parent.verticalCenter
                    text: granted.Accessible.name
                    font: Typography.confirmationText
                    color: Colors.safeTeal
                    Accessible.ignored: true
                }
            }
            PlainLabel {
                width: parent.width
                text: granted.Accessible.description
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font: Typography.captionText
                color: Colors.textSecondary
                Accessible.ignored: true
            }
        }
    }

    Component {
        id: waitingDisplay

        Column {
            width: content.width
            spacing: Metrics.spacingLarge

            Column {
                objectName: "waiting"
                width: content.width
                spacing: Metrics.spacing

                MarkupLabel {
                    id: message
                    objectName: root.denied ? "deniedText" : "askingText"
                    width: parent.width
                    // The window's message is a notification to assistive tools, said once the window is active
                    // (after its first control, which takes the focus then) and when it changes, wherever the focus
                    // is; again each time the window comes back.
                    Accessible.role: Accessible.Notification
                    property bool unsaid: true
                    function say(): void {
                        if (!message.unsaid)
                            return;
                        message.unsaid = false;
                        AccessibleEvents.announce(message);
                    }
                    function sayOnceActive(): void {
                        if (message.Window.window && message.Window.window.active)
                            sayLater.restart();
                    }
                    // Once for all the changes of one turn of the event loop (the window shown with its text reset).
                    Timer {
                        id: sayLater
                        interval: 0
                        onTriggered: message.say()
                    }
                    readonly property Connections sayer: Connections {
                        target: message.Window.window
                        function onVisibleChanged(): void {
                            message.unsaid = true;
                        }
                        function onActiveChanged(): void {
                            message.sayOnceActive();
                        }
                    }
                    onTextChanged: {
                        message.unsaid = true;
                        message.sayOnceActive();
                    }
                    // Our own fixed text; the markup only sets the button's name in bold.
                    text: root.denied ? "Calendar access was not allowed, so Veyra is not scanning your calendars." : "Click <b>Allow Full Access</b> in the dialog to let Veyra scan your calendars for bot attendees."
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Typography.emptyStateText
                    color: Colors.textSecondary
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Metrics.spacingTight

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lock.fill"
                        size: 9
                        color: Colors.safeTeal
                    }
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Read-only. Calendar data never leaves your device."
                        font: Typography.captionText
                        color: Colors.safeTeal
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Colors.borderLight
            }
            PlainLabel {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "If no dialog appeared, or to change your answer:"
                font: Typography.captionText
                color: Colors.textTertiary
            }
            LinkButton {
                objectName: "openSettings"
                anchors.horizontalCenter: parent.horizontalCenter
                padding: 0
                text: "Open Calendar Settings"
                font: Typography.rowTitle
                onClicked: root.openSettingsRequested()
            }
        }
    }
}
