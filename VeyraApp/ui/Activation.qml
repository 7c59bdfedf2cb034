import QtQuick
import QtQuick.Templates as T

// What a click on `control` does, done too by Return and Enter while it has the focus and by a screen reader's
// press and toggle actions (Qt's own buttons ignore those actions). Return on a focused control is the control's,
// not the window's default action.
QtObject {
    id: root

    required property T.AbstractButton control

    // What a click does.
    function activate(): void {
        const control = root.control;
        if (!control.enabled)
            return;
        if (control.checkable && !(control.autoExclusive && control.checked)) {
            control.toggle();
            control.toggled();
        }
        control.clicked();
    }

    readonly property Connections accessibleActions: Connections {
        target: root.control.Accessible
        function onPressAction() {
            root.activate();
        }
        function onToggleAction() {
            root.activate();
        }
    }

    readonly property Connections keys: Connections {
        target: root.control.Keys
        function onShortcutOverride(event: KeyEvent) {
            event.accepted = root.control.visible && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter);
        }
        function onReturnPressed() {
            root.activate();
        }
        function onEnterPressed() {
            root.activate();
        }
    }
}
