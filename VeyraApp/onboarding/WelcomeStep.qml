pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra
// Qualified: QtQuick has a Palette type of its own that would win over the kit's.
import Veyra as Kit

// The first step: the brand, what Veyra watches, three promises and the way on.
Item {
    id: root

    required property OnboardingViewModel viewModel
    required property AppState appState

    property bool animateStripes: false
    property bool animateText: false
    property bool animateFeatures: false

    Component.onCompleted: {
        root.animateStripes = true
        root.animateText = true
        root.animateFeatures = true
    }

    component FeatureRow: Rectangle {
        id: row
        required property color tint
        required property string symbol
        required property string title
        required property string detail
        required property string badge

        Layout.fillWidth: true
        implicitHeight: rowLayout.implicitHeight + 24
        radius: 8
        color: "white"
        Accessible.role: Accessible.StaticText
        Accessible.name: row.title + ": " + row.detail + ". " + row.badge

        RowLayout {
            id: rowLayout
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12

            Rectangle {
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                radius: 18
                color: Kit.Palette.withAlpha(row.tint, 0.1)
                SymbolIcon {
                    anchors.centerIn: parent
                    name: row.symbol
                    size: 16
                    color: row.tint
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: row.title
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(13, Font.DemiBold)
                    color: Kit.Palette.inkSlate
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    text: row.detail
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(11)
                    color: Kit.Palette.textSecondary
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
            }
            Rectangle {
                implicitWidth: badgeText.implicitWidth + 12
                implicitHeight: badgeText.implicitHeight + 6
                radius: 4
                color: Kit.Palette.withAlpha(row.tint, 0.1)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: row.badge
                    textFormat: Text.PlainText
                    font: Typography.roundedFont(9, Font.Medium)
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
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: trust.label

        SymbolIcon {
            Layout.alignment: Qt.AlignHCenter
            name: trust.symbol
            size: 14
            color: Kit.Palette.safeTeal
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: trust.label
            textFormat: Text.PlainText
            font: Typography.roundedFont(10, Font.Medium)
            color: Kit.Palette.textSecondary
            Accessible.ignored: true
        }
    }

    component LinkButton: T.AbstractButton {
        id: link
        implicitWidth: link.contentItem.implicitWidth
        implicitHeight: link.contentItem.implicitHeight
        focusPolicy: Qt.NoFocus
        Accessible.name: link.text
        contentItem: Text {
            text: link.text
            textFormat: Text.PlainText
            font: Typography.roundedFont(9.5, Font.Medium)
            color: Kit.Palette.safeTeal
        }
        background: Item {}
    }

    component SmallPrint: Text {
        textFormat: Text.PlainText
        font: Typography.roundedFont(9.5)
        color: Kit.Palette.textTertiary
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Item { Layout.fillHeight: true }

        // Brand stripes: a spring of response 0.6 s, damping 0.7, after 0.1 s.
        Staged {
            Layout.alignment: Qt.AlignHCenter
            shown: root.animateStripes
            delay: 100
            duration: 550
            fromScale: 0.5
            springy: true
            overshoot: 1.12
            VeyraStripes {
                Layout.alignment: Qt.AlignHCenter
                size: "xlarge"
            }
        }

        Item { Layout.preferredHeight: 20 }

        Staged {
            Layout.fillWidth: true
            shown: root.animateText
            delay: 300
            offset: 20
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: "Know When You're Being Recorded"
                textFormat: Text.PlainText
                font: Typography.roundedFont(26, Font.DemiBold)
                color: Kit.Palette.inkSlate
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: "Veyra detects AI recording bots in your meetings\nso you can protect privileged conversations."
                textFormat: Text.PlainText
                font: Typography.leadText
                color: Kit.Palette.textSecondary
                horizontalAlignment: Text.AlignHCenter
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 4
                Accessible.name: text
            }
        }

        Item { Layout.preferredHeight: 24 }

        Staged {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            shown: root.animateFeatures
            delay: 400
            offset: 20
            spacing: 12
            FeatureRow {
                tint: Kit.Palette.safeTeal
                symbol: "desktopcomputer"
                title: "Local Detection"
                detail: "Detects 80+ bots running on your computer -- no permissions needed"
                badge: "Always active"
            }
            FeatureRow {
                tint: Kit.Palette.warningOrange
                symbol: "calendar"
                title: "Invitewatch"
                detail: "Scans your calendars for bot attendees before meetings start"
                badge: "Read-only"
            }
            FeatureRow {
                tint: Kit.Palette.alertRed
                symbol: "person.2.fill"
                title: "Callwatch"
                detail: "Reads participant lists in Zoom, Teams, and Meet to find bots"
                badge: "Read-only"
            }
        }

        Item { Layout.preferredHeight: 16 }

        Staged {
            Layout.alignment: Qt.AlignHCenter
            shown: root.animateFeatures
            delay: 600
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 20
                TrustBadge { symbol: "lock.shield.fill"; label: "100% on-device" }
                TrustBadge { symbol: "wifi.slash"; label: "Zero network calls" }
                TrustBadge { symbol: "person.slash"; label: "No account needed" }
            }
        }

        Item { Layout.fillHeight: true }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 32
            Layout.rightMargin: 32
            Layout.bottomMargin: 20
            spacing: 8

            OnboardingButton {
                objectName: "primaryButton"
                Layout.fillWidth: true
                text: "See How It Works"
                style: "primary"
                enabled: !privacySheet.visible && !termsSheet.visible
                onClicked: root.viewModel.next()
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Setup takes about 60 seconds"
                textFormat: Text.PlainText
                font: Typography.roundedFont(10, Font.Medium)
                color: Kit.Palette.textTertiary
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                spacing: 0
                SmallPrint { text: "By continuing, you agree to our " }
                LinkButton {
                    text: "Privacy Policy"
                    onClicked: privacySheet.open()
                }
                SmallPrint { text: " and " }
                LinkButton {
                    text: "Terms of Service"
                    onClicked: termsSheet.open()
                }
                SmallPrint { text: "." }
            }
        }
    }

    LegalSheet {
        id: privacySheet
        kind: "privacy"
    }
    LegalSheet {
        id: termsSheet
        kind: "terms"
    }
}
