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
    contentItem: PlainLabel {
        text: root.text
        font: Qt.font({ family: root.font.family, pixelSize: root.font.pixelSize, weight: root.font.weight,
            underline: root.hovered || root.activeFocus })
        color: root.linkColor
        Accessible.ignored: true
    }
}
