pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The detection history over the popover: every logged detection, newest first, read-only.
Popup {
    id: root

    required property DetectionHistoryModel events

    width: Metrics.historySheetWidth
    height: Metrics.historySheetHeight
    padding: 0
    modal: true
    dim: true
    // Escape closes it as Done does, through `focusReturn`.
    closePolicy: Popup.NoAutoClose

    FocusReturn {
        id: focusReturn
        popup: root
    }
    // The sheet is a dialog to assistive tools, named as its title (a popup is a nameless layered pane by itself).
    Component.onCompleted: {
        const sheet = root.contentItem.parent;
        sheet.Accessible.role = Accessible.Dialog;
        sheet.Accessible.name = "Detection History";
    }
    // Every opening gives the focus straight to Done, the first control, never to the sheet's frame.
    onAboutToShow: {
        done.focus = true;
        list.positionViewAtBeginning();
        list.currentIndex = 0;
    }
    // Escape closes the sheet, not the popover under it: the open sheet takes the keyboard.
    focus: true
    x: Math.round((parent.width - width) / 2)
    y: 20

    background: Rectangle {
        color: Colors.windowBackground
        radius: Metrics.radiusSheet
        border.color: Colors.borderLight
    }

    contentItem: ColumnLayout {
        spacing: 0
        Keys.onEscapePressed: focusReturn.dismiss()

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: Metrics.spacingLarge

            PlainLabel {
                text: "Detection History"
                color: "black"
                font: Typography.strongLabel
            }
            Item { Layout.fillWidth: true }
            PlainButton {
                id: done
                objectName: "doneButton"
                focus: true
                Accessible.name: "Done"
                onClicked: focusReturn.dismiss()
                contentItem: PlainLabel {
                    text: "Done"
                    color: Colors.safeTeal
                    font: Typography.sheetAction
                    Accessible.ignored: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Colors.borderLight
        }

        ColumnLayout {
            objectName: "emptyHistory"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.events.count === 0
            spacing: Metrics.spacing
            Item { Layout.fillHeight: true }
            SymbolIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "checkmark.shield"
                size: 28
                color: Colors.textTertiary
            }
            // Filling the row lets the column take the sheet's width (a layout is no wider than its widest
            // child allows), so the shield and the line stand in its middle.
            PlainLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "No detections yet"
                color: Colors.textTertiary
                font: Typography.emptyStateText
            }
            Item { Layout.fillHeight: true }
        }

        ListView {
            id: list
            objectName: "historyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.events.count > 0
            clip: true
            model: root.events
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: KitScrollBar {}
            // Tab reaches the entries; Up and Down go from one to the next, each taking the focus, so that a screen
            // reader reads it.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            highlightFollowsCurrentItem: true
            // The entry with the focus is ringed while the list has it.
            highlight: Rectangle {
                visible: list.activeFocus
                color: "transparent"
                radius: Metrics.radiusControl
                border.width: Metrics.focusRingWidth
                border.color: Colors.infoBlue
            }

            delegate: RowLayout {
                id: historyRow
                required property string botName
                required property string category
                required property string detectedAtText

                width: ListView.view.width - 32
                x: 16
                // 2 above and 2 below each row.
                height: implicitHeight + 2 * Metrics.spacingHairline
                Accessible.role: Accessible.ListItem
                Accessible.name: historyRow.botName + ", " + historyRow.category + ", " + historyRow.detectedAtText
                // The current entry has the focus while the list has it.
                focus: historyRow.ListView.isCurrentItem

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: Metrics.spacingHairline
                    PlainLabel {
                        Layout.fillWidth: true
                        text: historyRow.botName
                        // A long name wraps; a name of many lines is cut after three.
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: "black"
                        font: Typography.rowTitle
                        Accessible.ignored: true
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: historyRow.category
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: Colors.textTertiary
                        font: Typography.smallText
                        Accessible.ignored: true
                    }
                }
                PlainLabel {
                    text: historyRow.detectedAtText
                    color: Colors.textTertiary
                    font: Typography.smallText
                    Accessible.ignored: true
                }
            }
        }
    }
}
