pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// The teal banner of a permission step once its access is granted; it grows in from its centre.
Rectangle {
    id: root

    property string title
    property string detail

    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 24
    radius: Metrics.radiusLarge
    color: Colors.withAlpha(Colors.safeTeal, 0.05)
    border.width: 1
    border.color: Colors.withAlpha(Colors.safeTeal, 0.2)
    // A notification to assistive tools: a screen reader speaks it as it appears, where the focus is.
    Accessible.role: Accessible.Notification
    Accessible.name: root.title + ". " + root.detail

    // Whether the banner is in place; it grows in from nearly nothing when this turns true.
    property bool shown: false

    visible: root.shown
    scale: root.shown ? 1 : 0.00001
    opacity: root.shown ? 1 : 0
    Behavior on scale {
        enabled: !Motion.reduced
        NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
    }
    Behavior on opacity {
        enabled: !Motion.reduced
        NumberAnimation { duration: 350; easing.type: Easing.InOutQuad }
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Metrics.spacingMedium
        spacing: Metrics.spacingMedium
        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: height / 2
            color: Colors.withAlpha(Colors.safeTeal, 0.1)
            SymbolIcon {
                anchors.centerIn: parent
                name: "checkmark.circle.fill"
                size: 18
                color: Colors.safeTeal
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacingHairline
            PlainLabel {
                text: root.title
                font: Typography.sectionTitle
                color: Colors.safeTeal
                Accessible.ignored: true
            }
            PlainLabel {
                Layout.fillWidth: true
                text: root.detail
                font: Typography.captionText
                color: Colors.textSecondary
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }
}
