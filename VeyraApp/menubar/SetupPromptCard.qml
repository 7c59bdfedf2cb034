pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// One setup step that would widen detection: what it is, why, and the button that starts it.
Rectangle {
    id: root

    property color accent: Colors.warningOrange
    property string icon
    property string title
    property string explanation
    property string buttonIcon
    property real buttonIconSize: 10
    property string buttonText
    property string buttonAccessibleName
    property color buttonForeground: "white"
    property color buttonFill: root.accent
    // Rows between the header and the button.
    default property alias extraRows: extra.data

    signal buttonClicked()

    implicitHeight: column.implicitHeight + 24
    radius: Metrics.radiusCard
    color: Qt.alpha(root.accent, 0.05)
    border.color: Qt.alpha(root.accent, 0.15)
    border.width: 1
    Accessible.role: Accessible.Grouping
    Accessible.name: root.title

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Metrics.spacingMedium
        spacing: Metrics.spacing

        RowLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacing

            Item {
                Layout.preferredWidth: 24
                Layout.preferredHeight: symbol.implicitHeight
                SymbolIcon {
                    id: symbol
                    anchors.centerIn: parent
                    name: root.icon
                    size: 14
                    color: root.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Metrics.spacingLine

                PlainLabel {
                    Layout.fillWidth: true
                    text: root.title
                    wrapMode: Text.WordWrap
                    color: Colors.inkSlate
                    font: Typography.bodyStrong
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: root.explanation
                    wrapMode: Text.WordWrap
                    color: Colors.textSecondary
                    font: Typography.smallText
                }
            }
        }

        ColumnLayout {
            id: extra
            Layout.fillWidth: true
            visible: children.length > 0
            spacing: Metrics.spacingTight
        }

        PlainButton {
            objectName: "promptButton"
            Layout.fillWidth: true
            Accessible.name: root.buttonAccessibleName
            onClicked: root.buttonClicked()
            contentItem: Rectangle {
                implicitHeight: buttonRow.implicitHeight + 12
                radius: Metrics.radiusSmall
                color: root.buttonFill

                Row {
                    id: buttonRow
                    anchors.centerIn: parent
                    spacing: Metrics.spacingTight

                    SymbolIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: root.buttonIcon
                        size: root.buttonIconSize
                        color: root.buttonForeground
                        overlayColor: root.buttonFill
                    }
                    PlainLabel {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.buttonText
                        color: root.buttonForeground
                        font: Typography.smallButtonLabel
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
