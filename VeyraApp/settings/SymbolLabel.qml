pragma ComponentBehavior: Bound
import Veyra
import QtQuick

// A system symbol followed by a short text, both in one colour.
Row {
    id: root

    property string text: ""
    property string symbol: ""
    property color tint: Colors.inkSlate
    property font font: Qt.font({ pixelSize: 13 })

    spacing: Metrics.spacingTight
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    SymbolIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: root.symbol
        size: root.font.pixelSize
        color: root.tint
    }
    PlainLabel {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        font: root.font
        color: root.tint
        Accessible.ignored: true
    }
}
