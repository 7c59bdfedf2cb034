# The onboarding window's QML files, C++ view helpers and resources. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES
  onboarding/OnboardingStep.h
  onboarding/OnboardingViewModel.h onboarding/OnboardingViewModel.cpp)
