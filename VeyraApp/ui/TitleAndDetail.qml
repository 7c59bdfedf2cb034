import QtQuick
import QtQuick.Layouts
import Veyra

// A row's name over its detail line: the name wraps to `titleLines` (one: cut short), the detail to `detailLines`.
// Items declared inside follow as the detail's own content, for a detail of more than one text (`detail` left empty
// and `detailShown` false). `spoken` false when the row speaks for both itself.
ColumnLayout {
    id: root

    property string title
    property string detail
    property int titleLines: 3
    property int detailLines: 1
    property bool detailShown: true
    property bool spoken: true

    Layout.fillWidth: true
    spacing: Metrics.spacingLine

    PlainLabel {
        Layout.fillWidth: true
        text: root.title
        horizontalAlignment: Text.AlignLeft
        wrapMode: root.titleLines > 1 ? Text.WrapAtWordBoundaryOrAnywhere : Text.NoWrap
        maximumLineCount: root.titleLines
        elide: Text.ElideRight
        font: Typography.rowTitle
        Accessible.ignored: !root.spoken
    }
    PlainLabel {
        visible: root.detailShown
        Layout.fillWidth: true
        text: root.detail
        horizontalAlignment: Text.AlignLeft
        wrapMode: root.detailLines > 1 ? Text.WrapAtWordBoundaryOrAnywhere : Text.NoWrap
        maximumLineCount: root.detailLines
        elide: Text.ElideRight
        color: Colors.textSecondary
        font: Typography.smallText
        Accessible.ignored: !root.spoken
    }
}
