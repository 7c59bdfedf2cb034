pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Veyra

// One onboarding step. A header (the step's icon, title and lead) and the step's own content scroll together in
// the body; under it, fixed, the footer: the step's button (primary: Return, secondary: Escape), a hint, what the
// step adds under them, and from the third step on the privacy footer. Each part makes its entrance in turn.
Item {
    id: root

    // The step's own content, under the header.
    default property alias content: contentPart.content
    // The icon over the title; any item.
    property alias icon: iconPart.content
    property string title
    property string lead
    property font titleFont: Typography.stepHeadline
    property font leadFont: Typography.bodyText
    property real leadLineSpacing: 3
    // Under the footer's hint (the welcome step's small print), and over the button (the last step's sources).
    property alias footerExtra: footerExtraColumn.data
    property alias footerLead: footerLeadColumn.data

    property string buttonText
    property bool buttonPrimary: true
    property bool buttonEnabled: true
    property string hint
    property bool showsPrivacyFooter: false
    // The footer can wait for the step (the first scan shows none until its results).
    property bool footerShown: true

    // Entrances: the icon springs in, the header text and the content rise in, each after its delay.
    property bool animate: false
    property int iconDelay: 100
    property int iconDuration: 450
    property real iconFromScale: 0.7
    property int textDelay: 200
    property int textDuration: 400
    property real textOffset: 15
    property int contentDelay: 350
    property real contentOffset: 20
    property real iconSpacing: Metrics.spacingLarge
    property real contentSpacing: Metrics.spacingXLarge
    property real contentMargin: Metrics.spacingSection
    property real contentItemSpacing: Metrics.spacingMedium

    // What takes the keyboard focus when the step comes on screen, so that a screen reader says where the user
    // is: the step's heading unless the step names another.
    property Item heading: stepTitle

    // The stack view the step is in (the step's root is one of its items).
    readonly property T.StackView stack: root.parent ? root.parent.parent as T.StackView : null

    signal buttonClicked()

    // The first step, shown at once with the window, takes the focus right away, while the window is being
    // activated, so that a screen reader says the window and its heading together. A step that slides in takes it
    // once it is in place, never while it is still outside the window.
    Component.onCompleted: root.focusHeadingSoon()
    Connections {
        target: root.stack
        function onBusyChanged(): void {
            if (root.stack && !root.stack.busy)
                root.focusHeading();
        }
    }

    // Once what changes now is laid out and shown.
    function focusHeadingSoon(): void {
        headingLater.restart();
    }
    Timer {
        id: headingLater
        interval: 0
        onTriggered: root.focusHeading()
    }
    Timer {
        id: moveOnLater
        interval: 0
        onTriggered: root.moveOnFromHidden()
    }

    // The step starts at its top, whatever its layout was when the focus came.
    function focusHeading(): void {
        if (root.stack && root.stack.busy)
            return;
        if (root.heading && root.heading.visible && root.enabled) {
            root.heading.forceActiveFocus(Qt.OtherFocusReason);
            body.contentY = 0;
        }
    }

    // Whether the item is part of this step.
    function holds(item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at === root)
                return true;
        }
        return false;
    }

    // The control that had the focus went out of sight (a button its own press hid): the focus moves on to the
    // next control that shows, else to the step's button, never staying on what cannot be seen.
    property Item lastFocused: null
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged(): void {
            root.focusMoved(root.Window.activeFocusItem);
        }
    }
    // Left to the interpreter: Qt 6.4's compiled form of this reads a stale item.
    function focusMoved(item) {
        if (item && item.visible && root.holds(item))
            root.lastFocused = item;
        else if (root.lastFocused && !root.lastFocused.visible)
            moveOnLater.restart();
    }
    Connections {
        target: root.lastFocused
        function onVisibleChanged(): void {
            if (root.lastFocused && !root.lastFocused.visible)
                moveOnLater.restart();
        }
    }
    function moveOnFromHidden(): void {
        const hidden = root.lastFocused;
        if (!hidden || hidden.visible || !root.enabled || !root.visible)
            return;
        const now = root.Window.activeFocusItem;
        if (now && now !== hidden && now.visible && root.holds(now))
            return;
        const following = hidden.nextItemInFocusChain(true);
        if (following && following !== hidden && following.visible && root.holds(following))
            root.focusOn(following);
        else
            root.focusOn(stepButton.visible && stepButton.enabled ? stepButton : root.heading);
    }
    function focusOn(item: Item): void {
        if (item)
            item.forceActiveFocus(Qt.TabFocusReason);
    }

    // Up, Down, Page Up, Page Down, Home and End scroll a body taller than its space, wherever the focus is.
    Keys.onPressed: event => {
        const page = Math.max(40, body.height - 40);
        switch (event.key) {
        case Qt.Key_Up: event.accepted = body.scrollBy(-40); break;
        case Qt.Key_Down: event.accepted = body.scrollBy(40); break;
        case Qt.Key_PageUp: event.accepted = body.scrollBy(-page); break;
        case Qt.Key_PageDown: event.accepted = body.scrollBy(page); break;
        case Qt.Key_Home: event.accepted = body.scrollBy(-body.contentHeight); break;
        case Qt.Key_End: event.accepted = body.scrollBy(body.contentHeight); break;
        default: break;
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StepBody {
            id: body
            Staged {
                id: iconPart
                Layout.alignment: Qt.AlignHCenter
                visible: root.icon.length > 0
                shown: root.animate
                delay: root.iconDelay
                duration: root.iconDuration
                fromScale: root.iconFromScale
                springy: true
                overshoot: 1.12
            }

            Item {
                visible: iconPart.visible
                Layout.preferredHeight: root.iconSpacing
            }

            Staged {
                Layout.fillWidth: true
                Layout.leftMargin: Metrics.spacingSection
                Layout.rightMargin: Metrics.spacingSection
                visible: root.title.length > 0
                shown: root.animate
                delay: root.textDelay
                duration: root.textDuration
                offset: root.textOffset
                spacing: Metrics.spacing
                PlainLabel {
                    id: stepTitle
                    objectName: "stepTitle"
                    Layout.fillWidth: true
                    text: root.title
                    font: root.titleFont
                    color: Colors.inkSlate
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.focusable: true
                }
                PlainLabel {
                    objectName: "stepLead"
                    Layout.fillWidth: true
                    visible: root.lead.length > 0
                    text: root.lead
                    font: root.leadFont
                    color: Colors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.2 + root.leadLineSpacing
                }
            }

            Item {
                visible: root.title.length > 0
                Layout.preferredHeight: root.contentSpacing
            }

            Staged {
                id: contentPart
                Layout.fillWidth: true
                Layout.leftMargin: root.contentMargin
                Layout.rightMargin: root.contentMargin
                shown: root.animate
                delay: root.contentDelay
                offset: root.contentOffset
                spacing: root.contentItemSpacing
            }
        }

        ColumnLayout {
            objectName: "stepFooter"
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.spacingPage
            Layout.rightMargin: Metrics.spacingPage
            Layout.topMargin: Metrics.spacing
            Layout.bottomMargin: root.showsPrivacyFooter ? Metrics.spacingMedium : Metrics.spacingXLarge
            visible: root.footerShown
            spacing: Metrics.spacing

            // As wide as the footer, whatever their rows hold, so that a row placed in the middle is.
            ColumnLayout {
                id: footerLeadColumn
                Layout.fillWidth: true
                Layout.maximumWidth: root.width
                spacing: Metrics.spacingMedium
                visible: children.length > 0
            }
            OnboardingButton {
                id: stepButton
                objectName: root.buttonPrimary ? "primaryButton" : "secondaryButton"
                Layout.fillWidth: true
                text: root.buttonText
                style: root.buttonPrimary ? "primary" : "secondary"
                enabled: root.buttonEnabled
                onClicked: root.buttonClicked()
            }
            PlainLabel {
                objectName: "stepHint"
                Layout.fillWidth: true
                visible: root.hint.length > 0
                text: root.hint
                font: Typography.smallMediumText
                color: Colors.textTertiary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }
            ColumnLayout {
                id: footerExtraColumn
                Layout.fillWidth: true
                Layout.maximumWidth: root.width
                spacing: Metrics.spacing
                visible: children.length > 0
            }
        }

        PrivacyFooterBar {
            Layout.fillWidth: true
            Layout.bottomMargin: Metrics.spacing
            visible: root.showsPrivacyFooter && root.footerShown
        }
    }
}
