import Veyra
import QtQuick
import QtQuick.Controls.Basic

// A borderless button whose text reads as a link.
Button {
    id: root

    flat: true
    padding: 2
    font: Typography.captionText
    Accessible.name: root.text
    focusPolicy: Qt.StrongFocus
    background: Item {}
    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        font.family: root.font.family
        font.pixelSize: root.font.pixelSize
        font.underline: root.hovered || root.activeFocus
        color: Palette.infoBlue
    }
}
