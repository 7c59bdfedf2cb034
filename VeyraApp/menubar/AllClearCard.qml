pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// Reassurance while monitoring runs and nothing is found: one element for a screen reader.
Rectangle {
    implicitHeight: row.implicitHeight + 24
    radius: Metrics.radiusLarge
    color: Qt.alpha(Colors.safeTeal, 0.05)
    border.color: Qt.alpha(Colors.safeTeal, 0.2)
    border.width: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: "All clear, no bots detected"

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: Metrics.spacingMedium
        spacing: Metrics.spacingMedium

        SymbolIcon {
            name: "checkmark.shield.fill"
            size: 20
            color: Colors.safeTeal
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacingHairline

            PlainLabel {
                text: "All Clear"
                color: Colors.safeTeal
                font: Typography.strongLabel
                Accessible.ignored: true
            }
            PlainLabel {
                Layout.fillWidth: true
                text: "No AI recording bots detected across all sources"
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Colors.textSecondary
                font: Typography.captionText
                Accessible.ignored: true
            }
        }
    }
}
