pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The settings window's content: four tabs in a fixed order, starting on General.
Rectangle {
    id: root

    required property AppState appState
    required property Updater updater
    required property ObjectionTemplateChoices templates
    required property EvidenceLogModel evidenceLog
    required property AboutInfo about

    implicitWidth: 520
    implicitHeight: 420
    color: Colors.backgroundMuted

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "settingsTabs"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Metrics.spacing
            background: Item {}
            Repeater {
                model: [
                    { title: "General", symbol: "gear" },
                    { title: "Detection", symbol: "magnifyingglass" },
                    { title: "Objection", symbol: "hand.raised" },
                    { title: "About", symbol: "info.circle" }
                ]
                delegate: KitTabButton {
                    id: tab
                    required property var modelData
                    required property int index
                    objectName: "tab_" + tab.modelData.title
                    text: tab.modelData.title
                    width: 88
                    symbol: tab.modelData.symbol
                }
            }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            SettingsPage {
                GeneralSettingsView {
                    id: general
                    appState: root.appState
                    updater: root.updater
                }
            }
            SettingsPage {
                DetectionSettingsView { appState: root.appState }
            }
            SettingsPage {
                ObjectionSettingsView {
                    appState: root.appState
                    templates: root.templates
                    evidenceLog: root.evidenceLog
                }
            }
            AboutView { about: root.about }
        }
    }

    Dialog {
        id: updateAnswer
        objectName: "updateAnswer"
        anchors.centerIn: parent
        width: 360
        modal: true
        title: "Software Update"
        property string message: ""
        // A button of our kit rather than a standard button box (which a screen reader meets as a page tab list,
        // and whose OK its press action does not close): it takes the focus as the dialog opens.
        // The focus goes straight to OK: the dialog's own frame, an unnamed panel to a screen reader, does not take it
        // first.
        focus: false
        onOpened: updateAnswerOk.forceActiveFocus(Qt.OtherFocusReason)
        // The answer came from "Check for Updates…": closed by OK or Escape, the focus goes back there, not to
        // nothing.
        onClosed: general.focusUpdateCheck()
        footer: Item {
            implicitHeight: updateAnswerOk.implicitHeight + 2 * Metrics.spacing
            KitPushButton {
                id: updateAnswerOk
                objectName: "updateAnswerOk"
                anchors.right: parent.right
                anchors.rightMargin: Metrics.spacing
                anchors.verticalCenter: parent.verticalCenter
                text: "OK"
                onClicked: updateAnswer.accept()
            }
        }
        PlainLabel {
            objectName: "updateAnswerText"
            width: updateAnswer.availableWidth
            wrapMode: Text.WordWrap
            text: updateAnswer.message
        }
    }

    Connections {
        target: root.updater
        function onCheckFinished(message: string) {
            updateAnswer.message = message;
            updateAnswer.open();
        }
    }
}
