pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A form row with its label on the left and a switch on the right. `toggled(value)` fires on each change by the
// user with the value the switch moved to; the switch then shows `checked` as bound again.
RowLayout {
    id: root

    property string label: ""
    property bool checked: false
    signal toggled(bool value)

    Layout.fillWidth: true

    PlainLabel {
        Layout.fillWidth: true
        text: root.label
        font: Typography.formLabel
        color: Colors.inkSlate
        Accessible.ignored: true
    }
    KitSwitch {
        id: control
        objectName: root.objectName + "Switch"
        checked: root.checked
        focusPolicy: Qt.StrongFocus
        Accessible.name: root.label
        onToggled: {
            root.toggled(control.checked);
            control.checked = Qt.binding(() => root.checked);
        }
    }
}
