pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Layouts

// A left label and a right-hand element with a flexible space between; read by assistive tools as one element.
RowLayout {
    id: root

    property string label: ""
    // What the right-hand element says, for the combined accessible name.
    property string valueText: ""
    property bool combined: true
    default property alias trailing: trailingHolder.data

    Layout.fillWidth: true
    spacing: Metrics.spacing
    Accessible.role: root.combined ? Accessible.StaticText : Accessible.NoRole
    Accessible.name: root.combined ? root.label + ", " + root.valueText : ""

    PlainLabel {
        text: root.label
        font: Typography.formLabel
        color: Colors.inkSlate
        Accessible.ignored: root.combined
    }
    Item { Layout.fillWidth: true }
    Row {
        id: trailingHolder
        spacing: Metrics.spacingTight
    }
}
