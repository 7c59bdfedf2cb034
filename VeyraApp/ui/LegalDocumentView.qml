pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A legal document as a 500 × 480 sheet: title, close button and the scrolling sections, read as a desktop shows a
// licence. Each heading and each line of the text (a paragraph, a bullet) is a read-only text of its own that takes
// the focus and is read whole as it does: Qt 6.4 gives assistive tools no line of a longer text under its caret.
// Down and Up go from one to the next (a heading is said as a heading), Page Down and Page Up by a view's height,
// Ctrl+Home and Ctrl+End to either end; the view follows the focus. Tab goes through them too.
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

    // The texts in reading order: each section's heading, when it has one, then each line of its body; an empty
    // line between two is a blank line's gap above the second.
    readonly property var pieces: {
        const list = [];
        for (let i = 0; i < root.sections.length; ++i) {
            const section = root.sections[i];
            if (section.heading.length > 0)
                list.push({ "heading": true, "text": section.heading, "gap": "section", "blankLines": 0 });
            let first = true;
            let blankLines = 0;
            for (const line of section.body.split("\n")) {
                if (line.length === 0) {
                    ++blankLines;
                    continue;
                }
                const gap = !first ? "line" : section.heading.length > 0 ? "heading" : "section";
                list.push({ "heading": false, "text": line, "gap": gap, "blankLines": blankLines });
                first = false;
                blankLines = 0;
            }
        }
        return list;
    }

    function pieceText(index: int): var {
        return pieceRepeater.itemAt(index);
    }
    // Gives the focus to the text at `index` (clamped to the texts); before the first is the close button.
    function moveTo(index: int): void {
        if (index < 0) {
            closeButton.forceActiveFocus(Qt.OtherFocusReason);
            return;
        }
        const edit = root.pieceText(Math.min(index, pieceRepeater.count - 1));
        if (!edit)
            return;
        edit.cursorPosition = 0;
        edit.forceActiveFocus(Qt.OtherFocusReason);
        root.reveal(edit);
    }
    // Moves the focus a view's height down (`direction` 1) or up (-1) from the text at `index`, at least one text.
    function pageBy(index: int, direction: int): void {
        const from = root.pieceText(index);
        if (!from)
            return;
        const target = from.mapToItem(pieceColumn, 0, 0).y + direction * (scroll.height - 40);
        let next = index;
        if (direction > 0) {
            while (next + 1 < pieceRepeater.count
                    && root.pieceText(next + 1).mapToItem(pieceColumn, 0, 0).y <= target)
                ++next;
        } else {
            while (next > 0 && root.pieceText(next - 1).mapToItem(pieceColumn, 0, 0).y >= target)
                --next;
        }
        root.moveTo(next === index ? index + direction : next);
    }
    // The reading keys of the text at `index`; what they leave (Left, Right, Home, End, selection with Shift) is the
    // text's own.
    function pieceKey(index: int, event: var): void {
        if (event.modifiers & Qt.ShiftModifier)
            return;
        const control = event.modifiers & Qt.ControlModifier;
        if (event.key === Qt.Key_Down)
            root.moveTo(index + 1);
        else if (event.key === Qt.Key_Up)
            root.moveTo(index - 1);
        else if (event.key === Qt.Key_PageDown)
            root.pageBy(index, 1);
        else if (event.key === Qt.Key_PageUp)
            root.pageBy(index, -1);
        else if (event.key === Qt.Key_Home && control)
            root.moveTo(0);
        else if (event.key === Qt.Key_End && control)
            root.moveTo(pieceRepeater.count - 1);
        else
            return;
        event.accepted = true;
    }
    // Scrolls so that `edit` shows whole, with a margin, or its top when it is taller than the view.
    function reveal(edit: Item): void {
        const flick = root.flickable;
        if (!flick || !edit)
            return;
        const top = edit.mapToItem(flick.contentItem, 0, 0).y;
        const bottom = top + edit.height;
        const margin = Metrics.spacingXLarge;
        if (top - margin < flick.contentY || edit.height + 2 * margin > flick.height)
            flick.contentY = Math.max(0, top - margin);
        else if (bottom + margin > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, bottom + margin - flick.height);
    }

    FontMetrics {
        id: bodyMetrics
        font: Typography.legalBody
    }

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
                // The sheet opens with the focus on its Close, named.
                focus: true
                implicitWidth: 24
                implicitHeight: 24
                symbol: "xmark.circle.fill"
                symbolSize: 18
                symbolColor: Colors.textTertiary
                ringRadius: 12
                Accessible.name: "Close"
                onClicked: root.dismissRequested()
                // Down goes into the text; the end keys to either end of it.
                Keys.onPressed: event => {
                    if (event.modifiers & Qt.ShiftModifier)
                        return;
                    if (event.key === Qt.Key_Down || event.key === Qt.Key_PageDown
                            || (event.key === Qt.Key_Home && (event.modifiers & Qt.ControlModifier)))
                        root.moveTo(0);
                    else if (event.key === Qt.Key_End && (event.modifiers & Qt.ControlModifier))
                        root.moveTo(pieceRepeater.count - 1);
                    else
                        return;
                    event.accepted = true;
                }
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
            ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
            clip: true

            Column {
                id: pieceColumn
                x: 20
                y: 20
                width: scroll.availableWidth - 40
                bottomPadding: 40

                Repeater {
                    id: pieceRepeater
                    model: root.pieces

                    // A piece's gap above it is its top padding: 20 between sections, 8 between a heading and its
                    // body, the body's 4 of extra line spacing between its lines, and a line's height for each blank
                    // line.
                    TextEdit {
                        id: pieceEdit
                        required property var modelData
                        required property int index
                        readonly property bool readOnlyHeading: pieceEdit.modelData.heading

                        topPadding: (pieceEdit.index === 0 ? 0
                                : pieceEdit.modelData.gap === "section" ? Metrics.spacingXLarge
                                : pieceEdit.modelData.gap === "heading" ? Metrics.spacing : 4)
                            + pieceEdit.modelData.blankLines * (bodyMetrics.height + 4)
                        width: parent.width
                        text: pieceEdit.modelData.text
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.Wrap
                        readOnly: true
                        // Body text is selected by mouse and keys; headings are not selectable.
                        selectByMouse: !pieceEdit.readOnlyHeading
                        selectByKeyboard: !pieceEdit.readOnlyHeading
                        persistentSelection: false
                        font: pieceEdit.readOnlyHeading ? Typography.sectionTitle : Typography.legalBody
                        color: pieceEdit.readOnlyHeading ? Colors.inkSlate : Colors.textBody
                        selectionColor: Colors.withAlpha(Colors.infoBlue, 0.3)
                        selectedTextColor: Colors.inkSlate
                        Accessible.role: pieceEdit.readOnlyHeading ? Accessible.Heading : Accessible.Paragraph
                        Accessible.name: pieceEdit.modelData.text
                        activeFocusOnTab: true
                        onActiveFocusChanged: {
                            if (activeFocus)
                                root.reveal(pieceEdit);
                        }
                        Keys.priority: Keys.BeforeItem
                        Keys.onPressed: event => root.pieceKey(pieceEdit.index, event)

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -3
                            anchors.topMargin: pieceEdit.topPadding - 3
                            visible: pieceEdit.activeFocus
                            color: "transparent"
                            radius: Metrics.radiusControl
                            border.width: 2
                            border.color: Colors.withAlpha(Colors.infoBlue, 0.6)
                        }

                        // A paragraph that wraps keeps the body's extra line spacing.
                        TextLineSpacing {
                            document: pieceEdit.readOnlyHeading ? null : pieceEdit.textDocument
                            extra: 4
                        }
                    }
                }
            }
        }
    }
}
