pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A legal document as a 500 × 480 sheet: title, close button and the scrolling sections.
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

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.spacingXLarge
            Layout.rightMargin: Metrics.spacingXLarge
            Layout.topMargin: Metrics.spacingMedium
            Layout.bottomMargin: Metrics.spacingMedium

            Text {
                text: root.title
                textFormat: Text.PlainText
                font: Typography.stepTitle
                color: Colors.inkSlate
                Accessible.role: Accessible.Heading
                Accessible.name: root.title
            }
            Item {
                Layout.fillWidth: true
            }
            IconButton {
                id: closeButton
                objectName: "closeButton"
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
            ScrollBar.vertical.policy: ScrollBar.AlwaysOn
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

                        Text {
                            visible: block.modelData.heading.length > 0
                            width: parent.width
                            text: block.modelData.heading
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font: Typography.sectionTitle
                            color: Colors.inkSlate
                            Accessible.role: Accessible.Heading
                            Accessible.name: block.modelData.heading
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
                            font: Typography.roundedFont(11.5, Font.Normal)
                            color: Colors.textBody
                            selectionColor: Colors.withAlpha(Colors.infoBlue, 0.3)
                            selectedTextColor: Colors.inkSlate
                            Accessible.name: block.modelData.body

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
