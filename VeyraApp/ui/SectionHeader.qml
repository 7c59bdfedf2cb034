pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// A symbol and a title over a group of rows; read as a heading.
RowLayout {
    id: root

    property string symbol
    property string title
    property color tint: Colors.textSecondary
    property real symbolSize: Metrics.iconSmall
    property font titleFont: Typography.bodyStrong

    spacing: Metrics.spacingTight
    Accessible.role: Accessible.Heading
    Accessible.name: root.title

    SymbolIcon {
        visible: root.symbol.length > 0
        name: root.symbol
        size: root.symbolSize
        color: root.tint
    }
    PlainLabel {
        Layout.fillWidth: true
        text: root.title
        font: root.titleFont
        color: root.tint
        wrapMode: Text.WordWrap
        Accessible.ignored: true
    }
}
