#pragma once

#include <QString>

// Text clean-up between what AT-SPI toolkits answer and what the monitors expect to read.
namespace AtspiText {

// A window title without the browser's name that browsers append (" - Chromium", " — Mozilla Firefox", ...).
QString withoutBrowserSuffix(const QString& title);
// Text contents without U+FFFC, the placeholder AT-SPI text puts where an embedded child element sits.
QString withoutObjectReplacement(const QString& text);

// Texts are cut as they are read, so that a peer's megabyte name is never kept whole. A text whose
// trimmed form has at most `keep` user-perceived characters comes back unchanged; a longer one as its
// first `keep` characters (trimmed) and "…", which is still too long for any reader that drops texts
// of `keep` characters or more.
inline constexpr qsizetype keptTextLength = 200;
// Window titles are matched against meeting-title patterns, so more of them is kept.
inline constexpr qsizetype keptTitleLength = 1000;
QString cutWhenRead(QString text, qsizetype keep);

} // namespace AtspiText
