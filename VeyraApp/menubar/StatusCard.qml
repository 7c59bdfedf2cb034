pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// Whether monitoring runs and whether anything was found, the monitoring switch, and the active sources.
Rectangle {
    id: root

    required property PopoverPresenter presenter

    implicitHeight: column.implicitHeight + 24

    // The popover is made anew for each opening: its first activation is its opening.
    property bool statusSaid: false
    Connections {
        target: root.Window.window
        function onActiveChanged(): void {
            if (root.statusSaid || !root.Window.window || !root.Window.window.active)
                return;
            root.statusSaid = true;
            AccessibleEvents.announce(statusText);
        }
    }
    radius: Metrics.radiusLarge
    color: Colors.controlBackground

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Metrics.spacingMedium
        spacing: Metrics.spacing

        RowLayout {
            Layout.fillWidth: true

            Rectangle {
                objectName: "statusDot"
                width: 10
                height: 10
                radius: height / 2
                color: root.presenter.statusTone === PopoverPresenter.Alert ? Colors.alertRed
                     : root.presenter.statusTone === PopoverPresenter.Safe ? Colors.safeTeal : Colors.inactiveGray
                Accessible.ignored: true
            }
            PlainLabel {
                id: statusText
                objectName: "statusText"
                Layout.fillWidth: true
                text: root.presenter.statusText
                elide: Text.ElideRight
                color: Colors.inkSlate
                font: Typography.strongLabel
                // Said once as the popover comes up ("1 Bot Detected"), while the focus goes to its first control.
                Accessible.role: Accessible.Notification
                Accessible.name: statusText.text
            }
            KitSwitch {
                id: monitoringSwitch
                objectName: "monitoringSwitch"
                padding: 0
                checked: root.presenter.isMonitoring
                Accessible.name: "Monitoring toggle"
                Accessible.description: root.presenter.monitoringHint
                onToggled: {
                    root.presenter.toggleMonitoring();
                    monitoringSwitch.checked = Qt.binding(() => root.presenter.isMonitoring);
                }
                indicator: Rectangle {
                    implicitWidth: 32
                    implicitHeight: 18
                    radius: height / 2
                    color: monitoringSwitch.checked ? Colors.safeTeal : Colors.inactiveGray
                    Rectangle {
                        x: monitoringSwitch.checked ? parent.width - width - 2 : 2
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        radius: height / 2
                        color: Colors.controlBackground
                    }
                }
            }
        }

        RowLayout {
            objectName: "sourceRow"
            Layout.fillWidth: true
            visible: root.presenter.isMonitoring
            spacing: Metrics.spacing

            Chip {
                icon: "desktopcomputer"
                label: "Process"
                active: true
                accessibleName: root.presenter.processSourceAccessibleName
            }
            Chip {
                objectName: "calendarChip"
                icon: "calendar"
                label: "Calendar"
                active: root.presenter.calendarSourceActive
                accessibleName: root.presenter.calendarSourceAccessibleName
            }
            Chip {
                objectName: "meetingChip"
                icon: "person.2"
                label: "Meeting"
                active: root.presenter.meetingSourceActive
                accessibleName: root.presenter.meetingSourceAccessibleName
            }
            Item { Layout.fillWidth: true }
            ScanningDots {}
        }
    }
}
