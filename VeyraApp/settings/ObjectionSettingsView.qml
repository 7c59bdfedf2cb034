pragma ComponentBehavior: Bound
import Veyra
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// The third tab: the template used when an objection names none, its full statement, and the newest objections.
ColumnLayout {
    id: root

    required property AppState appState
    required property ObjectionTemplateChoices templates
    required property EvidenceLogModel evidenceLog

    Layout.fillWidth: true
    spacing: Metrics.spacingLarge

    FormSection {
        title: "Default Template"

        PlainLabel {
            text: "Template"
            font: Typography.formLabel
            color: Colors.inkSlate
        }
        ButtonGroup { id: templateGroup }
        // The radios as one named group: a screen reader says "Default Template" as the focus enters it.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacing
            Accessible.role: Accessible.Grouping
            Accessible.name: "Default Template"

            Repeater {
                model: root.templates
                delegate: KitRadioButton {
                    id: choice
                    required property int index
                    required property int templateValue
                    required property string title
                    required property string subtitle

                    objectName: "template_" + choice.index
                    text: choice.title
                    Layout.fillWidth: true
                    ButtonGroup.group: templateGroup
                    // The state's template property has a C++ enumeration type that qmllint cannot see.
                    // qmllint disable type
                    checked: root.appState.selectedTemplate === choice.templateValue
                    onClicked: root.appState.selectedTemplate = choice.templateValue
                    // qmllint enable type
                    Accessible.name: choice.title
                    Accessible.description: choice.subtitle
                    contentItem: Column {
                        leftPadding: choice.indicator.width + choice.spacing
                        spacing: Metrics.spacingHairline
                        PlainLabel {
                            text: choice.title
                            font: Typography.formLabel
                            color: Colors.inkSlate
                            Accessible.ignored: true
                        }
                        PlainLabel {
                            text: choice.subtitle
                            font: Typography.captionText
                            color: Colors.textSecondary
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: Metrics.spacing
            PlainLabel {
                text: "Preview:"
                font: Typography.captionText
                color: Colors.textSecondary
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: preview.implicitHeight + 24
                radius: Metrics.radiusCard
                color: Colors.controlBackground
                border.color: Colors.borderLight
                PlainLabel {
                    id: preview
                    objectName: "templatePreview"
                    anchors.fill: parent
                    anchors.margins: Metrics.spacingMedium
                    wrapMode: Text.WordWrap
                    // qmllint disable type
                    text: root.templates.formalText(root.appState.selectedTemplate)
                    // qmllint enable type
                    font: Typography.templatePreview
                }
            }
        }
    }

    FormSection {
        objectName: "evidenceLog"
        title: root.evidenceLog.headerText

        PlainLabel {
            objectName: "evidenceEmpty"
            visible: root.evidenceLog.isEmpty
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: "No objections filed yet. When you click \"Object\" in the popover, your objection is logged here."
            font: Typography.captionText
            color: Colors.textTertiary
        }
        Repeater {
            objectName: "evidenceRows"
            model: root.evidenceLog
            delegate: RowLayout {
                id: row
                required property string templateUsed
                required property string triggerText
                required property string relativeTime

                Layout.fillWidth: true
                Accessible.role: Accessible.StaticText
                Accessible.name: row.templateUsed + (row.triggerText.length > 0 ? ", " + row.triggerText : "")
                                 + (row.relativeTime.length > 0 ? ", " + row.relativeTime : "")
                Column {
                    Layout.fillWidth: true
                    spacing: Metrics.spacingHairline
                    PlainLabel {
                        width: parent.width
                        text: row.templateUsed
                        elide: Text.ElideRight
                        font: Typography.bodyText
                        color: Colors.inkSlate
                        Accessible.ignored: true
                    }
                    PlainLabel {
                        visible: row.triggerText.length > 0
                        width: parent.width
                        text: row.triggerText
                        elide: Text.ElideRight
                        font: Typography.captionText
                        color: Colors.textSecondary
                        Accessible.ignored: true
                    }
                }
                PlainLabel {
                    text: row.relativeTime
                    font: Typography.captionText
                    color: Colors.textTertiary
                    Accessible.ignored: true
                }
            }
        }
    }
}
