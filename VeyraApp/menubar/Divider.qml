import Veyra
import QtQuick
import QtQuick.Layouts

// A hairline across the popover, inset 16 on both sides.
Rectangle {
    Layout.fillWidth: true
    Layout.leftMargin: 16
    Layout.rightMargin: 16
    implicitHeight: 1
    color: Palette.borderLight
}
