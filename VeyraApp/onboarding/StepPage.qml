pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Veyra

// One onboarding step. A header (the step's icon, title and lead) and the step's own content scroll together in
// the body; under it, fixed, the footer: the step's button (primary: Return, secondary: Escape), a hint, what the
// step adds under them, and from the third step on the privacy footer. Each part makes its entrance in turn.
Item {
    id: root

    // The step's own content, under the header.
    default property alias content: contentPart.content
    // The icon over the title; any item.
    property alias icon: iconPart.content
    property string title
    property string lead
    property font titleFont: Typography.stepHeadline
    property font leadFont: Typography.bodyText
    property real leadLineSpacing: 3
    // Under the footer's hint (the welcome step's small print), and over the button (the last step's sources).
    property alias footerExtra: footerExtraColumn.data
    property alias footerLead: footerLeadColumn.data

    property string buttonText
    property bool buttonPrimary: true
    property bool buttonEnabled: true
    property string hint
    property bool showsPrivacyFooter: false
    // The footer can wait for the step (the first scan shows none until its results).
    property bool footerShown: true

    // Entrances: the icon springs in, the header text and the content rise in, each after its delay.
    property bool animate: false
    property int iconDelay: 100
    property int iconDuration: 450
    property real iconFromScale: 0.7
    property int textDelay: 200
    property int textDuration: 400
    property real textOffset: 15
    property int contentDelay: 350
    property real contentOffset: 20
    property real iconSpacing: Metrics.spacingLarge
    property real contentSpacing: Metrics.spacingXLarge
    property real contentMargin: Metrics.spacingSection

    signal buttonClicked()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StepBody {
            Staged {
                id: iconPart
                Layout.alignment: Qt.AlignHCenter
                visible: root.icon.length > 0
                shown: root.animate
                delay: root.iconDelay
                duration: root.iconDuration
                fromScale: root.iconFromScale
                springy: true
                overshoot: 1.12
            }

            Item {
                visible: iconPart.visible
                Layout.preferredHeight: root.iconSpacing
            }

            Staged {
                Layout.fillWidth: true
                Layout.leftMargin: Metrics.spacingSection
                Layout.rightMargin: Metrics.spacingSection
                visible: root.title.length > 0
                shown: root.animate
                delay: root.textDelay
                duration: root.textDuration
                offset: root.textOffset
                spacing: Metrics.spacing
                Text {
                    objectName: "stepTitle"
                    Layout.fillWidth: true
                    text: root.title
                    textFormat: Text.PlainText
                    font: root.titleFont
                    color: Colors.inkSlate
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "stepLead"
                    Layout.fillWidth: true
                    visible: root.lead.length > 0
                    text: root.lead
                    textFormat: Text.PlainText
                    font: root.leadFont
                    color: Colors.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    lineHeightMode: Text.FixedHeight
                    lineHeight: font.pixelSize * 1.2 + root.leadLineSpacing
                    Accessible.name: text
                }
            }

            Item {
                visible: root.title.length > 0
                Layout.preferredHeight: root.contentSpacing
            }

            Staged {
                id: contentPart
                Layout.fillWidth: true
                Layout.leftMargin: root.contentMargin
                Layout.rightMargin: root.contentMargin
                Layout.bottomMargin: Metrics.spacingMedium
                shown: root.animate
                delay: root.contentDelay
                offset: root.contentOffset
                spacing: Metrics.spacingMedium
            }
        }

        ColumnLayout {
            objectName: "stepFooter"
            Layout.fillWidth: true
            Layout.leftMargin: Metrics.spacingPage
            Layout.rightMargin: Metrics.spacingPage
            Layout.topMargin: Metrics.spacing
            Layout.bottomMargin: root.showsPrivacyFooter ? Metrics.spacingMedium : Metrics.spacingXLarge
            visible: root.footerShown
            spacing: Metrics.spacing

            ColumnLayout {
                id: footerLeadColumn
                Layout.fillWidth: true
                spacing: Metrics.spacingMedium
                visible: children.length > 0
            }
            OnboardingButton {
                objectName: root.buttonPrimary ? "primaryButton" : "secondaryButton"
                Layout.fillWidth: true
                text: root.buttonText
                style: root.buttonPrimary ? "primary" : "secondary"
                enabled: root.buttonEnabled
                onClicked: root.buttonClicked()
            }
            Text {
                objectName: "stepHint"
                Layout.fillWidth: true
                visible: root.hint.length > 0
                text: root.hint
                textFormat: Text.PlainText
                font: Typography.hintText
                color: Colors.textTertiary
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                Accessible.name: text
            }
            ColumnLayout {
                id: footerExtraColumn
                Layout.fillWidth: true
                spacing: Metrics.spacing
                visible: children.length > 0
            }
        }

        PrivacyFooterBar {
            Layout.fillWidth: true
            Layout.bottomMargin: Metrics.spacing
            visible: root.showsPrivacyFooter && root.footerShown
        }
    }
}
