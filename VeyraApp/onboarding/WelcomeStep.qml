pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// The first step: the brand, what Veyra watches, three promises and the way on.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateContent: false

    Component.onCompleted: root.animateContent = true

    component FeatureRow: Rectangle {
        id: row
        required property color tint
        required property string symbol
        required property string title
        required property string detail
        required property string badge

        Layout.fillWidth: true
        implicitHeight: rowLayout.implicitHeight + 24
        radius: Metrics.radiusCard
        color: Colors.controlBackground
        Accessible.role: Accessible.StaticText
        Accessible.name: row.title + ": " + row.detail + ". " + row.badge

        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.margins: Metrics.spacingMedium
            spacing: Metrics.spacingMedium

            Rectangle {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: height / 2
                color: Colors.withAlpha(row.tint, 0.1)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: row.symbol
                    size: 16
                    color: row.tint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Metrics.spacingHairline
                PlainLabel {
                    Layout.fillWidth: true
                    text: row.title
                    wrapMode: Text.WordWrap
                    font: Typography.sectionTitle
                    color: Colors.inkSlate
                    Accessible.ignored: true
                }
                PlainLabel {
                    Layout.fillWidth: true
                    text: row.detail
                    font: Typography.captionText
                    color: Colors.textSecondary
                    wrapMode: Text.WordWrap
                    Accessible.ignored: true
                }
            }
            Rectangle {
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 6
                radius: Metrics.radiusSmall
                color: Colors.withAlpha(row.tint, 0.1)
                PlainLabel {
                    id: badgeText
                    anchors.centerIn: parent
                    text: row.badge
                    font: Typography.chipText
                    color: row.tint
                    Accessible.ignored: true
                }
            }
        }
    }

    component TrustBadge: ColumnLayout {
        id: trust
        required property string symbol
        required property string label
        spacing: Metrics.spacingTight
        Accessible.role: Accessible.StaticText
        Accessible.name: trust.label

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: trust.symbol
            size: 14
            color: Colors.safeTeal
        }
        PlainLabel {
            Layout.alignment: Qt.AlignHCenter
            text: trust.label
            font: Typography.smallMediumText
            color: Colors.textSecondary
            Accessible.ignored: true
        }
    }

    component SmallPrint: PlainLabel {
        font: Typography.smallPrint
        color: Colors.textTertiary
        Accessible.ignored: true
    }

    StepPage {
        anchors.fill: parent
        animate: root.animateContent
        // Brand stripes: a spring of response 0.6 s, damping 0.7, after 0.1 s.
        iconDuration: 550
        iconFromScale: 0.5
        iconSpacing: Metrics.spacingXLarge
        textDelay: 300
        textDuration: 500
        textOffset: 20
        contentDelay: 400
        contentSpacing: Metrics.spacingSection
        icon: VeyraStripes {
            Layout.alignment: Qt.AlignHCenter
            size: "xlarge"
        }
        title: "Know When You're Being Recorded"
        titleFont: Typography.displayTitle
        lead: "Veyra detects AI recording bots in your meetings\nso you can protect privileged conversations."
        leadFont: Typography.leadText
        leadLineSpacing: 4
        buttonText: "See How It Works"
        buttonEnabled: !privacySheet.visible && !termsSheet.visible
        hint: "Setup takes about 60 seconds"
        onButtonClicked: root.viewModel.next()

        FeatureRow {
            tint: Colors.safeTeal
            symbol: "desktopcomputer"
            title: "Local Detection"
            detail: "Detects 80+ bots running on your computer -- no permissions needed"
            badge: "Always active"
        }
        FeatureRow {
            tint: Colors.warningOrange
            symbol: "calendar"
            title: "Invitewatch"
            detail: "Scans your calendars for bot attendees before meetings start"
            badge: "Read-only"
        }
        FeatureRow {
            tint: Colors.alertRed
            symbol: "person.2.fill"
            title: "Callwatch"
            detail: "Reads participant lists in Zoom, Teams, and Meet to find bots"
            badge: "Read-only"
        }
        RowLayout {
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Metrics.spacingTight
            spacing: Metrics.spacingXLarge
            TrustBadge { symbol: "lock.shield.fill"; label: "100% on-device" }
            TrustBadge { symbol: "wifi.slash"; label: "Zero network calls" }
            TrustBadge { symbol: "person.slash"; label: "No account needed" }
        }

        footerExtra: RowLayout {
            Layout.fillWidth: false
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: Metrics.spacingTight
            spacing: 0
            SmallPrint { text: "By continuing, you agree to our " }
            LinkButton {
                objectName: "privacyPolicyLink"
                padding: 0
                font: Typography.smallLink
                linkColor: Colors.safeTeal
                text: "Privacy Policy"
                onClicked: privacySheet.open()
            }
            SmallPrint { text: " and " }
            LinkButton {
                objectName: "termsLink"
                padding: 0
                font: Typography.smallLink
                linkColor: Colors.safeTeal
                text: "Terms of Service"
                onClicked: termsSheet.open()
            }
            SmallPrint { text: "." }
        }
    }

    LegalSheet {
        id: privacySheet
        objectName: "privacySheet"
        kind: "privacy"
    }
    LegalSheet {
        id: termsSheet
        objectName: "termsSheet"
        kind: "terms"
    }
}
