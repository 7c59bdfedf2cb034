# The onboarding window's QML files, C++ view helpers and resources. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES
  onboarding/AppDelegate.h onboarding/AppDelegate.cpp
  onboarding/OnboardingForeign.h
  onboarding/OnboardingWindow.h onboarding/OnboardingWindow.cpp)
list(APPEND VEYRA_UI_QML_FILES
  onboarding/OnboardingFrame.qml
  onboarding/OnboardingView.qml
  onboarding/OnboardingButton.qml
  onboarding/OnboardingStepIndicator.qml
  onboarding/OnboardingSpring.qml
  onboarding/Staged.qml
  onboarding/StepBody.qml
  onboarding/StepPage.qml
  onboarding/ConnectedCalendarsCard.qml
  onboarding/GrantedBanner.qml
  onboarding/WelcomeStep.qml
  onboarding/PrivacyPledgeStep.qml
  onboarding/AccessibilityStep.qml
  onboarding/CalendarSetupStep.qml
  onboarding/DetectionLiveStep.qml)
