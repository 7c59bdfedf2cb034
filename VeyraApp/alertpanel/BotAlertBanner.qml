import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The red banner of one finding: "Bot Detected in" the platform, the bot and its category, a close button.
Item {
    id: root

    required property string botName
    required property string platform
    required property string category

    // Draws the soft shadow under the banner (black at 25 %, blurred over 12 px, 4 px down); its window then
    // leaves room for it.
    property bool shadow: false
    // The banner's own colour and the radius of its corners, for a window that takes its shape.
    readonly property alias color: background.color
    readonly property alias cornerRadius: background.radius

    // Fires when the close button is pressed.
    signal dismissRequested

    // A notification to assistive tools, shown once its window is: a screen reader speaks it as it appears, without
    // it taking the keyboard focus.
    visible: root.Window.window !== null && root.Window.window.visible
    Accessible.role: Accessible.Notification
    Accessible.name: "Bot Detected in " + root.platform
    Accessible.description: root.botName + " \u2022 " + root.category

    width: 340
    implicitWidth: 340
    // As tall as its content.
    implicitHeight: row.implicitHeight + 24

    SoftShadow {
        visible: root.shadow
        cornerRadius: Metrics.radiusLarge
        blur: 12
        offsetY: 4
        strength: 0.25
    }

    Rectangle {
        id: background

        anchors.fill: parent
        radius: Metrics.radiusLarge
        color: Colors.alertRed
        antialiasing: true
    }

    RowLayout {
        id: row

        anchors.fill: parent
        anchors.leftMargin: Metrics.spacingLarge
        anchors.rightMargin: Metrics.spacingLarge
        anchors.topMargin: Metrics.spacingMedium
        anchors.bottomMargin: Metrics.spacingMedium
        spacing: Metrics.spacingMedium

        Item {
            implicitWidth: 36
            implicitHeight: 36
            Accessible.ignored: true

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: Colors.withAlpha(Colors.alertRed, 0.2)
            }
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: height / 2
                color: Colors.alertRed
            }
            SymbolIcon {
                anchors.centerIn: parent
                name: "exclamationmark"
                size: 11
                color: "white"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacingHairline

            PlainLabel {
                objectName: "headline"
                Layout.fillWidth: true
                text: "Bot Detected in " + root.platform
                elide: Text.ElideRight
                font: Typography.bannerHeadline
                color: "white"
            }
            PlainLabel {
                objectName: "detail"
                Layout.fillWidth: true
                text: root.botName + " \u2022 " + root.category
                elide: Text.ElideRight
                font: Typography.captionMedium
                color: Colors.withAlpha("white", 0.85)
            }
        }

        IconButton {
            objectName: "closeButton"
            implicitWidth: 24
            implicitHeight: 24
            // The banner never takes the keyboard from the meeting; its close button is for the pointer and the
            // screen reader.
            focusPolicy: Qt.NoFocus
            symbol: "xmark"
            symbolSize: 10
            symbolColor: Colors.withAlpha(Colors.controlBackground, 0.6)
            Accessible.name: "Close"
            onClicked: root.dismissRequested()
        }
    }
}
