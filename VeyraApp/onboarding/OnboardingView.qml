pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Veyra

// The onboarding window's content: progress bar, navigation row and the current step, which slides in from the
// trailing edge while the old one slides out to the leading edge.
Item {
    id: root

    required property AppState appState
    required property OnboardingViewModel viewModel

    // Fires when the last step's finishing button is pressed.
    signal finish

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Progress bar: track and brand-gradient fill.
        Item {
            id: progressBar
            objectName: "progressBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 3

            Rectangle {
                anchors.fill: parent
                color: Colors.borderLight
            }
            Item {
                id: progressFill
                objectName: "progressFill"
                height: 3
                width: progressBar.width * root.viewModel.progress
                clip: true
                BrandGradient {}

                Behavior on width {
                    enabled: !Motion.reduced
                    OnboardingSpring { response: 0.4; dampingFraction: 0.8 }
                }
            }
        }

        // Navigation row.
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: Metrics.spacing
            spacing: 0

            Item {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 28

                IconButton {
                    id: backButton
                    objectName: "backButton"
                    x: Metrics.spacingLarge
                    visible: root.viewModel.canGoBack
                             && root.viewModel.currentStepName !== "detectionLive"
                    symbol: "chevron.left"
                    symbolSize: Metrics.iconMedium
                    symbolColor: Colors.textTertiary
                    Accessible.name: "Go back"
                    onClicked: root.viewModel.back()
                }
            }
            Item { Layout.fillWidth: true }
            OnboardingStepIndicator {
                objectName: "stepIndicator"
                total: root.viewModel.visibleStepCount
                current: root.viewModel.currentStepIndex
            }
            Item { Layout.fillWidth: true }
            PrivacyShieldBadge {
                size: "compact"
                Layout.rightMargin: Metrics.spacingLarge
            }
        }

        // Step area.
        T.StackView {
            id: steps
            objectName: "steps"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // A stack view is a nameless "layered pane" to assistive tools, which a screen reader says each time the
            // focus comes back into the window (from a legal sheet): the steps' controls are the window's own.
            Accessible.ignored: true

            Component.onCompleted: steps.replace(null, steps.componentFor(root.viewModel.currentStepName),
                                                 steps.stepProperties(), T.StackView.Immediate)

            function componentFor(step: string): Component {
                switch (step) {
                case "privacyPledge": return pledgeStep
                case "accessibility": return accessibilityStep
                case "calendarSetup": return calendarStep
                case "detectionLive": return liveStep
                default: return welcomeStep
                }
            }

            function stepProperties(): var {
                return { "viewModel": root.viewModel, "appState": root.appState }
            }

            Connections {
                target: root.viewModel
                function onCurrentStepChanged(): void {
                    // The control that was pressed goes with its step, which is disabled as it slides out: the
                    // focus would fall to the stack view, a nameless "layered pane" a screen reader says, then to
                    // the new step's root. It waits on an item with no accessible object (nothing is said) until
                    // the new step's heading is in place and takes it.
                    stepChangeFocus.forceActiveFocus(Qt.OtherFocusReason);
                    steps.replace(null, steps.componentFor(root.viewModel.currentStepName), steps.stepProperties(),
                                  Motion.reduced ? T.StackView.Immediate : T.StackView.ReplaceTransition)
                }
            }

            // Springs of response 0.4 s (damping 0.8 for the step change, 0.85 for the frame) as an ease-out-back
            // of the same peak overshoot over the spring's settling time.
            replaceEnter: Transition {
                NumberAnimation {
                    property: "x"
                    from: steps.width
                    to: 0
                    duration: 350
                    easing.type: Easing.OutBack
                    easing.overshoot: 0.65
                }
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 350 }
            }
            replaceExit: Transition {
                PropertyAction { property: "enabled"; value: false }
                NumberAnimation {
                    property: "x"
                    from: 0
                    to: -steps.width
                    duration: 350
                    easing.type: Easing.OutBack
                    easing.overshoot: 0.65
                }
                NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 350 }
            }
        }
    }

    // Holds the keyboard focus, unseen by assistive tools, while one step slides out and the next slides in.
    Item {
        id: stepChangeFocus
        objectName: "stepChangeFocus"
    }

    Component {
        id: welcomeStep
        WelcomeStep {}
    }
    Component {
        id: pledgeStep
        PrivacyPledgeStep {}
    }
    Component {
        id: accessibilityStep
        AccessibilityStep {}
    }
    Component {
        id: calendarStep
        CalendarSetupStep {}
    }
    Component {
        id: liveStep
        DetectionLiveStep {
            onComplete: root.finish()
        }
    }
}
