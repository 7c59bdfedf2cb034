pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra
// Qualified: QtQuick has a Palette type of its own that would win over the kit's.
import Veyra as Kit

// The second step: four privacy pledges before any access is asked for.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateContent: false
    property bool animatePledges: false

    Component.onCompleted: {
        root.animateContent = true
        root.animatePledges = true
    }

    component PledgeRow: Item {
        id: pledge
        required property string title
        required property string detail
        required property string symbol

        Layout.fillWidth: true
        implicitHeight: pledgeLayout.implicitHeight + 16
        Accessible.role: Accessible.StaticText
        Accessible.name: pledge.title + ": " + pledge.detail

        RowLayout {
            id: pledgeLayout
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            anchors.topMargin: 8
            spacing: 12

            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                radius: 4
                color: Kit.Palette.withAlpha(Kit.Palette.safeTeal, 0.08)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: pledge.symbol
                    size: 14
                    color: Kit.Palette.safeTeal
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: pledge.title
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(12, Font.DemiBold)
                    color: Kit.Palette.inkSlate
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: pledge.detail
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(10.5)
                    color: Kit.Palette.textSecondary
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.2 + 2
                    Accessible.ignored: true
                }
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StepBody {
            // A spring of response 0.5 s, damping 0.7, after 0.1 s.
            Staged {
                Layout.alignment: Qt.AlignHCenter
                shown: root.animateContent
                delay: 100
                duration: 450
                fromScale: 0.8
                springy: true
                overshoot: 1.12
                PrivacyShieldBadge {
                    Layout.alignment: Qt.AlignHCenter
                    size: "prominent"
                }
            }

            Item { Layout.preferredHeight: 20 }

            Staged {
                Layout.fillWidth: true
                shown: root.animateContent
                delay: 200
                duration: 400
                offset: 15
                spacing: 8
                Text {
                    Layout.fillWidth: true
                    text: "Your Data Never Leaves This Computer"
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(22, Font.DemiBold)
                    color: Kit.Palette.inkSlate
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    text: "Veyra is built for professionals who handle\nsensitive information. Here is our privacy pledge."
                    textFormat: Text.PlainText
                    font: Typography.bodyText
                    color: Kit.Palette.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.2 + 3
                    Accessible.name: text
                }
            }

            Item { Layout.preferredHeight: 24 }

            Staged {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                shown: root.animatePledges
                delay: 300
                offset: 20
                spacing: 12
                PledgeRow {
                    title: "Zero Network Calls"
                    detail: "Veyra makes no internet connections. Not for analytics, not for updates, not for anything. Verify with a network monitor such as OpenSnitch."
                    symbol: "wifi.slash"
                }
                PledgeRow {
                    title: "Read-Only Access"
                    detail: "Calendar access reads event titles and attendees. Accessibility reads meeting participant lists. Neither writes, modifies, or stores anything."
                    symbol: "eye.slash.fill"
                }
                PledgeRow {
                    title: "No Data Collection"
                    detail: "No accounts, no sign-ups, no analytics, no telemetry, no crash reports. Your meeting data is never logged or transmitted."
                    symbol: "xmark.bin.fill"
                }
                PledgeRow {
                    title: "No Screen or Audio Recording"
                    detail: "Veyra does not request screen recording or microphone access for detection. It only reads text from meeting windows."
                    symbol: "display"
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 20
            spacing: 8
            OnboardingButton {
                objectName: "primaryButton"
                Layout.fillWidth: true
                text: "Continue to Setup"
                style: "primary"
                onClicked: root.viewModel.next()
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Next: two optional permissions"
                textFormat: Text.PlainText
                font: Typography.roundedFont(10, Font.Medium)
                color: Kit.Palette.textTertiary
            }
        }
    }
}
