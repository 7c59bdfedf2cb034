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
    closePolicy: Popup.CloseOnEscape

    FocusReturn {
        popup: root
    }
    // The sheet is a dialog to assistive tools, named as its title.
    Component.onCompleted: root.contentItem.parent.Accessible.name = "Detection History"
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
        Accessible.role: Accessible.Dialog
        Accessible.name: "Detection History"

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
                objectName: "doneButton"
                Accessible.name: "Done"
                onClicked: root.close()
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
            PlainLabel {
                Layout.alignment: Qt.AlignHCenter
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
            ScrollBar.vertical: ScrollBar {}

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
