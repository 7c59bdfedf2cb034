pragma ComponentBehavior: Bound
import QtQuick
import Veyra

// The first-run window around the onboarding view; size, title and flags are set by its C++ owner.
Window {
    id: root

    required property AppState appState
    required property OnboardingViewModel viewModel
    required property OnboardingWindow onboarding

    width: 520
    height: 640
    color: Colors.windowBackground

    OnboardingView {
        anchors.fill: parent
        appState: root.appState
        viewModel: root.viewModel
        onFinish: root.onboarding.finish()
    }
}
