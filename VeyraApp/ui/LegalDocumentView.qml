pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A legal document as a 500 × 480 sheet: title, close button and the scrolling sections. Up, Down, Page Up, Page
// Down, Home and End scroll it; Tab goes through its paragraphs, each scrolled into view as it takes the focus, so
// that a screen reader reaches the whole text.
Rectangle {
    id: root

    required property string title
    // List of { "heading": string, "body": string }.
    required property var sections

    // Fires when the close button is pressed.
    signal dismissRequested

    implicitWidth: 500
    implicitHeight: 480
    width: 500
    height: 480
    color: Colors.windowBackground

    // The view's Flickable, which scrolls the text.
    readonly property var flickable: scroll.contentItem

    // Scrolls the text by `step` pixels (negative: up), within its length.
    function scrollBy(step: real): void {
        const flick = root.flickable;
        if (!flick)
            return;
        flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, flick.contentY + step));
    }
    // Scrolls so that `item` (inside the text) shows whole, or its top when it is taller than the view.
    function scrollIntoView(item: Item): void {
        const flick = root.flickable;
        if (!flick)
            return;
        const top = item.mapToItem(flick.contentItem, 0, 0).y;
        if (top < flick.contentY || item.height > flick.height)
            flick.contentY = Math.max(0, top - Metrics.spacing);
        else if (top + item.height > flick.contentY + flick.height)
            flick.contentY = top + item.height - flick.height + Metrics.spacing;
    }
    function scrollKey(event): void {
        const page = scroll.height - 40;
        if (event.key === Qt.Key_Up)
            root.scrollBy(-40);
        else if (event.key === Qt.Key_Down)
            root.scrollBy(40);
        else if (event.key === Qt.Key_PageUp)
            root.scrollBy(-page);
        else if (event.key === Qt.Key_PageDown)
            root.scrollBy(page);
        else if (event.key === Qt.Key_Home && !(event.modifiers & Qt.ShiftModifier))
            root.scrollBy(-1e9);
        else if (event.key === Qt.Key_End && !(event.modifiers & Qt.ShiftModifier))
            root.scrollBy(1e9);
        else
            return;
        event.accepted = true;
    }

    focus: true
    Keys.onPressed: event => root.scrollKey(event)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.spacingXLarge
            Layout.rightMargin: Metrics.spacingXLarge
            Layout.topMargin: Metrics.spacingMedium
            Layout.bottomMargin: Metrics.spacingMedium

            PlainLabel {
                text: root.title
                font: Typography.stepTitle
                color: Colors.inkSlate
                Accessible.role: Accessible.Heading
            }
            Item {
                Layout.fillWidth: true
            }
            IconButton {
                id: closeButton
                objectName: "closeButton"
                // The sheet opens with the focus on its Close, named, which the scrolling keys pass through.
                focus: true
                implicitWidth: 24
                implicitHeight: 24
                symbol: "xmark.circle.fill"
                symbolSize: 18
                symbolColor: Colors.textTertiary
                ringRadius: 12
                Accessible.name: "Close"
                onClicked: root.dismissRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Colors.borderLight
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical: KitScrollBar {
                parent: scroll
                x: scroll.mirrored ? 0 : scroll.width - width
                y: scroll.topPadding
                height: scroll.availableHeight
            }
            clip: true

            Column {
                x: 20
                y: 20
                width: scroll.availableWidth - 40
                spacing: Metrics.spacingXLarge
                bottomPadding: 40

                Repeater {
                    model: root.sections

                    Column {
                        id: block
                        required property var modelData

                        width: parent.width
                        spacing: Metrics.spacing

                        PlainLabel {
                            visible: block.modelData.heading.length > 0
                            width: parent.width
                            text: block.modelData.heading
                            wrapMode: Text.WordWrap
                            font: Typography.sectionTitle
                            color: Colors.inkSlate
                            Accessible.role: Accessible.Heading
                        }
                        TextEdit {
                            id: body
                            width: parent.width
                            text: block.modelData.body
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            readOnly: true
                            selectByMouse: true
                            selectByKeyboard: true
                            persistentSelection: false
                            font: Typography.legalBody
                            color: Colors.textBody
                            selectionColor: Colors.withAlpha(Colors.infoBlue, 0.3)
                            selectedTextColor: Colors.inkSlate
                            Accessible.role: Accessible.Paragraph
                            Accessible.name: block.modelData.body
                            // Reached by Tab, and scrolled to as it takes the focus; the scrolling keys scroll.
                            activeFocusOnTab: true
                            onActiveFocusChanged: {
                                if (activeFocus)
                                    root.scrollIntoView(block);
                            }
                            Keys.priority: Keys.BeforeItem
                            Keys.onPressed: event => root.scrollKey(event)

                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: -3
                                visible: body.activeFocus
                                color: "transparent"
                                radius: Metrics.radiusControl
                                border.width: 2
                                border.color: Colors.withAlpha(Colors.infoBlue, 0.6)
                            }

                            TextLineSpacing {
                                document: body.textDocument
                                extra: 4
                            }
                        }
                    }
                }
            }
        }
    }
}
