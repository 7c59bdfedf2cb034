pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// A borderless button whose text reads as a link; underlined while hovered or focused.
KitButton {
    id: root

    property color linkColor: Colors.infoBlue

    font: Typography.captionText
    padding: Metrics.spacingHairline
    ringRadius: Metrics.radiusSmall
    Accessible.role: Accessible.Link
    background: Item {}
    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        font.family: root.font.family
        font.pixelSize: root.font.pixelSize
        font.weight: root.font.weight
        font.underline: root.hovered || root.activeFocus
        color: root.linkColor
    }
}
