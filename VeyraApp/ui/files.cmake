# The visual kit and the QML registration of the core types. Paths are relative to VeyraApp/.
list(APPEND VEYRA_UI_SOURCES
  ui/CoreTypes.h
  ui/QuickTeardown.h ui/QuickTeardown.cpp
  ui/ViewLoader.h ui/ViewLoader.cpp
  ui/MessageWindow.h ui/MessageWindow.cpp
  ui/WindowFit.h ui/WindowFit.cpp
  ui/SheetHost.h ui/SheetHost.cpp
  ui/FirstFocus.h
  ui/Colors.h ui/Colors.cpp
  ui/Typography.h ui/Typography.cpp
  ui/LabelAccessibility.h ui/LabelAccessibility.cpp
  ui/AccessibleEvents.h ui/AccessibleEvents.cpp
  ui/Symbols.h ui/Symbols.cpp
  ui/Motion.h ui/Motion.cpp
  ui/BrandGradientPainter.h ui/BrandGradientPainter.cpp
  ui/TextLineSpacing.h ui/TextLineSpacing.cpp
  ui/LegalTexts.h ui/LegalTexts.cpp
  ui/StatusIcon.h ui/StatusIcon.cpp
  ui/ForceLightMode.h ui/ForceLightMode.cpp)
# The control kit every window builds with.
set_source_files_properties(ui/Metrics.qml PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
list(APPEND VEYRA_UI_QML_FILES
  ui/Metrics.qml
  ui/FocusRing.qml
  ui/FocusReturn.qml
  ui/Activation.qml
  ui/KitButton.qml
  ui/PlainButton.qml
  ui/IconButton.qml
  ui/LinkButton.qml
  ui/FilledButton.qml
  ui/TileButton.qml
  ui/KitSwitch.qml
  ui/KitRadioButton.qml
  ui/KitTabButton.qml
  ui/KitPushButton.qml
  ui/Card.qml
  ui/Chip.qml
  ui/Divider.qml
  ui/SectionHeader.qml
  ui/PlainLabel.qml
  ui/MarkupLabel.qml
  ui/TitleAndDetail.qml
  ui/Pill.qml
  ui/FocusReveal.qml
  ui/KitScrollBar.qml
  ui/SoftShadow.qml
  ui/SymbolIcon.qml
  ui/BrandGradient.qml
  ui/VeyraStripes.qml
  ui/PrivacyShieldBadge.qml
  ui/PrivacyFooterBar.qml
  ui/LegalDocumentView.qml
  ui/PrivacyPolicyView.qml
  ui/TermsOfServiceView.qml
  ui/LegalSheet.qml
  ui/MessageDialog.qml)
list(APPEND VEYRA_UI_RESOURCES
  ui/fonts/Nunito-400.woff2 ui/fonts/Nunito-500.woff2 ui/fonts/Nunito-600.woff2 ui/fonts/Nunito-700.woff2
  ui/fonts/Nunito-LICENSE.txt
  ui/fonts/DMSerifDisplay-Regular.woff2 ui/fonts/DMSerifDisplay-LICENSE.txt
  ui/fonts/MaterialIcons-Regular.ttf ui/fonts/MaterialIcons-LICENSE.txt)
# Where the legal texts point the user: the maker's contact address and the page of the full terms.
set(VEYRA_CONTACT_EMAIL "contact@example.com" CACHE STRING "Contact address shown in the legal texts")
set(VEYRA_TERMS_URL "https://example.com/terms.html" CACHE STRING "Address of the full terms of service")
set_source_files_properties(ui/LegalTexts.cpp PROPERTIES COMPILE_DEFINITIONS
  "VEYRA_CONTACT_EMAIL=\"${VEYRA_CONTACT_EMAIL}\";VEYRA_TERMS_URL=\"${VEYRA_TERMS_URL}\"")
