pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// A button with no chrome of its own: its content is all there is, and all of its rectangle takes the click.
KitButton {
    background: Item {}
}
