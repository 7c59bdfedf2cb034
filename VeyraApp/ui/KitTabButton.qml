pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Veyra

// A tab that a screen reader can select: its press action checks it as a click does. Return presses it too,
// keyboard focus shows a ring, and the current tab reports itself selected. It shows its symbol over its text, red
// and on a light ground while current.
// Its bar is one stop in the Tab order, at the current tab, as desktop tab bars are: Left and Right (Home and End)
// move the focus over the tabs, Space or Return selects the focused one, and Tab leaves the bar for the page that
// shows.
TabButton {
    id: root

    property real ringRadius: Metrics.radiusControl
    property string symbol

    focusPolicy: root.checked ? Qt.StrongFocus : Qt.ClickFocus
    Accessible.name: root.text
    // The current tab is the selected one, as screen readers say of a page tab.
    Accessible.selectable: true
    Accessible.selected: root.checked

    Keys.onLeftPressed: root.focusTab(root.TabBar.index - 1)
    Keys.onRightPressed: root.focusTab(root.TabBar.index + 1)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home)
            root.focusTab(0);
        else if (event.key === Qt.Key_End && root.TabBar.tabBar)
            root.focusTab(root.TabBar.tabBar.count - 1);
        else
            return;
        event.accepted = true;
    }

    // Moves the keyboard focus to the tab at `index` of this bar, round from either end.
    function focusTab(index: int): void {
        const bar = root.TabBar.tabBar;
        if (!bar || bar.count === 0)
            return;
        const tab = bar.itemAt((index + bar.count) % bar.count);
        if (tab)
            tab.forceActiveFocus(Qt.TabFocusReason);
    }

    // Qt passes on the change of `checked` alone; a client that keeps the tabs' states learns of `selected` here.
    Connections {
        target: root.Accessible
        function onSelectedChanged(): void {
            AccessibleEvents.selectionChanged(root);
        }
    }

    background: Rectangle {
        radius: Metrics.radiusControl
        color: root.checked ? Colors.controlBackground : (root.hovered ? Colors.borderLight : "transparent")
    }
    contentItem: Column {
        spacing: Metrics.spacingHairline
        SymbolIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.symbol
            size: 20
            color: root.checked ? Colors.alertRed : Colors.textSecondary
        }
        PlainLabel {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            font: Typography.tabLabel
            color: root.checked ? Colors.inkSlate : Colors.textSecondary
            Accessible.ignored: true
        }
    }

    Activation {
        control: root
    }

    FocusRing {
        control: root
        controlRadius: root.ringRadius
    }
}
