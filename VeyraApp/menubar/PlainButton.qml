pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic

// A button with no chrome of its own: its content is all there is, and all of its rectangle takes the click.
AbstractButton {
    id: root

    padding: 0
    hoverEnabled: true
    Accessible.role: Accessible.Button
    background: Item {}
}
