pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// A named symbol drawn from the bundled icon font; decorative, so it is not announced.
Item {
    id: root

    property string name
    // The size of the text the symbol stands beside, in pixels.
    property real size: 14
    property color color: Palette.inkSlate
    // Colour of the small mark some symbols carry on top (the lock of "lock.shield.fill").
    property color overlayColor: "white"

    readonly property real glyphSize: Math.round(root.size)

    implicitWidth: root.glyphSize
    implicitHeight: root.glyphSize
    Accessible.ignored: true

    Text {
        id: base
        anchors.centerIn: parent
        text: Symbols.glyph(root.name)
        textFormat: Text.PlainText
        color: root.color
        font.family: Symbols.family
        font.pixelSize: root.glyphSize
        Accessible.ignored: true
    }

    Text {
        readonly property real scale_: Symbols.overlayScale(root.name)
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.glyphSize * Symbols.overlayOffset(root.name)
        visible: text.length > 0
        text: Symbols.overlayGlyph(root.name)
        textFormat: Text.PlainText
        color: root.overlayColor
        font.family: Symbols.family
        font.pixelSize: Math.max(1, Math.round(root.glyphSize * scale_))
        Accessible.ignored: true
    }
}
