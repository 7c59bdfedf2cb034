pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// A named symbol drawn from the bundled icon font; decorative, so it is not announced.
Item {
    id: root

    property string name
    // The size of the text the symbol stands beside, in pixels.
    property real size: 14
    property color color: Colors.inkSlate
    // Colour of the small mark some symbols carry on top (the lock of "lock.shield.fill").
    property color overlayColor: Colors.controlBackground

    readonly property real glyphSize: Math.round(root.size)
    // No name yet (a binding not settled, a phase without a symbol) draws nothing and looks nothing up.
    readonly property bool named: root.name.length > 0

    implicitWidth: root.glyphSize
    implicitHeight: root.glyphSize
    Accessible.ignored: true

    Text {
        id: base
        anchors.centerIn: parent
        text: root.named ? Symbols.glyph(root.name) : ""
        textFormat: Text.PlainText
        color: root.color
        font.family: Symbols.family
        font.pixelSize: root.glyphSize
        Accessible.ignored: true
    }

    Text {
        objectName: "symbolOverlay"
        readonly property real scale_: root.named ? Symbols.overlayScale(root.name) : 1
        anchors.centerIn: parent
        anchors.verticalCenterOffset: root.named ? root.glyphSize * Symbols.overlayOffset(root.name) : 0
        visible: text.length > 0
        text: root.named ? Symbols.overlayGlyph(root.name) : ""
        textFormat: Text.PlainText
        color: root.overlayColor
        font.family: Symbols.family
        font.pixelSize: Math.max(1, Math.round(root.glyphSize * scale_))
        Accessible.ignored: true
    }
}
