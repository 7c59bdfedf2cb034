pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// The second step: four privacy pledges before any access is asked for.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateContent: false

    Component.onCompleted: root.animateContent = true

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
            anchors.leftMargin: Metrics.spacingMedium
            anchors.rightMargin: Metrics.spacingMedium
            anchors.topMargin: Metrics.spacing
            spacing: Metrics.spacingMedium

            Rectangle {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 30
                Layout.preferredHeight: 30
                radius: Metrics.radiusSmall
                color: Colors.withAlpha(Colors.safeTeal, 0.08)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: pledge.symbol
                    size: 14
                    color: Colors.safeTeal
                }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                Layout.fillWidth: true
                spacing: Metrics.spacingHairline
                PlainLabel {
                    Layout.fillWidth: true
                    text: pledge.title
                    wrapMode: Text.WordWrap
                    font: Typography.bodyStrong
                    color: Colors.inkSlate
                    Accessible.ignored: true
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: pledge.detail
                    font: Typography.pledgeDetail
                    color: Colors.textSecondary
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.2 + 2
                    Accessible.ignored: true
                }
            }
        }
    }

    StepPage {
        anchors.fill: parent
        animate: root.animateContent
        // A spring of response 0.5 s, damping 0.7, after 0.1 s.
        iconFromScale: 0.8
        // Tighter gaps than the other steps' (12 under the badge, 16 over the pledges, 4 between them), so that the
        // four pledges fit whole in the rounded font.
        iconSpacing: Metrics.spacingMedium
        contentSpacing: Metrics.spacingLarge
        contentItemSpacing: Metrics.spacingTight
        contentDelay: 300
        icon: PrivacyShieldBadge {
            Layout.alignment: Qt.AlignHCenter
            size: "prominent"
        }
        title: "Your Data Never Leaves This Computer"
        lead: "Veyra is built for professionals who handle\nsensitive information. Here is our privacy pledge."
        buttonText: "Continue to Setup"
        hint: "Next: two optional permissions"
        onButtonClicked: root.viewModel.next()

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
