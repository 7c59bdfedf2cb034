import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A borderless button whose text reads as a link.
Button {
    id: root

    flat: true
    padding: 2
    font.pixelSize: 11
    Accessible.name: root.text
    focusPolicy: Qt.StrongFocus
    background: Item {}
    contentItem: Text {
        text: root.text
        textFormat: Text.PlainText
        font: root.font
        color: Palette.infoBlue
        font.underline: root.hovered || root.activeFocus
    }
}
