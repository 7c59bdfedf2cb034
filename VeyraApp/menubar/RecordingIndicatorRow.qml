pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// A recording, transcription or AI-notes banner of the watched meeting: one element for a screen reader.
AccentRow {
    id: root

    required property string title
    required property string subtitle
    required property string accessibleName

    accent: Colors.alertRed
    Accessible.role: Accessible.StaticText
    Accessible.name: root.accessibleName

    SymbolIcon {
        id: symbol
        name: "record.circle.fill"
        size: 12
        color: Colors.alertRed

        SequentialAnimation on opacity {
            running: !Motion.reduced
            loops: Animation.Infinite
            NumberAnimation { to: 0.4; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: Metrics.spacingLine

        PlainLabel {
            Layout.fillWidth: true
            text: root.title
            elide: Text.ElideRight
            color: Colors.inkSlate
            font: Typography.bodyStrong
            Accessible.ignored: true
        }
        PlainLabel {
            Layout.fillWidth: true
            text: root.subtitle
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            color: Colors.textSecondary
            font: Typography.smallText
            Accessible.ignored: true
        }
    }

    Rectangle {
        implicitWidth: live.implicitWidth + 12
        implicitHeight: live.implicitHeight + 4
        radius: height / 2
        color: Colors.alertRed
        Accessible.ignored: true

        PlainLabel {
            id: live
            anchors.centerIn: parent
            text: "LIVE"
            color: "white"
            font: Typography.badgeText
            Accessible.ignored: true
        }
    }
}
