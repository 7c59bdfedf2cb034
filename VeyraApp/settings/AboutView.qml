pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The fourth tab: the brand, the version, what the product does, the legal documents and the website.
ColumnLayout {
    id: root

    required property AboutInfo about

    spacing: Metrics.spacingLarge

    VeyraStripes {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: Metrics.spacingSection
        size: "xlarge"
    }
    PlainLabel {
        Layout.alignment: Qt.AlignHCenter
        text: "Veyra"
        font: Typography.displayFont
        color: Colors.inkSlate
    }
    PlainLabel {
        objectName: "version"
        Layout.alignment: Qt.AlignHCenter
        text: root.about.versionText
        font: Typography.bodyText
        color: Colors.textSecondary
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: Metrics.spacing
        Layout.bottomMargin: Metrics.spacing
        Layout.leftMargin: Metrics.spacingSection
        Layout.rightMargin: Metrics.spacingSection
        implicitHeight: 1
        color: Colors.borderLight
    }
    PlainLabel {
        Layout.fillWidth: true
        Layout.leftMargin: 56
        Layout.rightMargin: 56
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "Veyra detects AI meeting recording bots and helps you establish legal non-consent."
        font: Typography.leadText
        color: Colors.textBody
    }
    PlainLabel {
        Layout.fillWidth: true
        Layout.leftMargin: 56
        Layout.rightMargin: 56
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: "This is not legal advice. Consult an attorney for your specific situation."
        font: Typography.captionText
        color: Colors.textTertiary
    }
    Item { Layout.fillHeight: true }
    Row {
        Layout.alignment: Qt.AlignHCenter
        Layout.bottomMargin: Metrics.spacingSection
        spacing: Metrics.spacingLarge
        LinkButton {
            objectName: "privacyPolicy"
            text: "Privacy Policy"
            onClicked: privacySheet.open()
        }
        LinkButton {
            objectName: "termsOfService"
            text: "Terms of Service"
            onClicked: termsSheet.open()
        }
        LinkButton {
            objectName: "website"
            text: "Website"
            onClicked: root.about.openWebsite()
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
