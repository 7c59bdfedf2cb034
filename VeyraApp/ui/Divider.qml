import QtQuick
import QtQuick.Layouts
import Veyra

// A hairline across its layout, inset on both sides.
Rectangle {
    property real inset: Metrics.spacingLarge

    Layout.fillWidth: true
    Layout.leftMargin: inset
    Layout.rightMargin: inset
    implicitHeight: 1
    color: Colors.borderLight
    Accessible.ignored: true
}
