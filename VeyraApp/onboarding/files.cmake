# The onboarding window's QML files, C++ view helpers and resources. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES
  onboarding/OnboardingStep.h
  onboarding/OnboardingViewModel.h onboarding/OnboardingViewModel.cpp
  onboarding/OnboardingWindowFront.h
  onboarding/OnboardingForeign.h
  onboarding/AccessibilityStepController.h onboarding/AccessibilityStepController.cpp
  onboarding/CalendarSetupStepController.h onboarding/CalendarSetupStepController.cpp
  onboarding/DetectionLiveStepController.h onboarding/DetectionLiveStepController.cpp)
