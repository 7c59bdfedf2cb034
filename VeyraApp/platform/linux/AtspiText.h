#pragma once

#include <QString>

// Text clean-up between what AT-SPI toolkits answer and what the monitors expect to read.
namespace AtspiText {

// A window title without the browser's name that browsers append (" - Chromium", " — Mozilla Firefox", ...).
QString withoutBrowserSuffix(const QString& title);
// Text contents without U+FFFC, the placeholder AT-SPI text puts where an embedded child element sits.
QString withoutObjectReplacement(const QString& text);

} // namespace AtspiText
