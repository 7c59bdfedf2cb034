pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// A rounded card whose rows stack in a column inside its padding; it is as tall as its content.
Rectangle {
    id: root

    default property alias content: column.data
    property alias spacing: column.spacing
    property real padding: Metrics.spacingMedium
    property real horizontalPadding: root.padding

    implicitWidth: column.implicitWidth + 2 * root.horizontalPadding
    implicitHeight: column.implicitHeight + 2 * root.padding
    radius: Metrics.radiusCard
    color: Colors.controlBackground
    border.color: Colors.borderLight
    border.width: 1

    ColumnLayout {
        id: column
        x: root.horizontalPadding
        y: root.padding
        width: root.width - 2 * root.horizontalPadding
        spacing: Metrics.spacing
    }
}
