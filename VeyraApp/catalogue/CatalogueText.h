#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Text operations shared by the catalogue matchers: plain code-unit searches that stay linear in the input,
// the catalogues' blank stripping and the Unicode letter-or-number test of the process-name rule.
namespace CatalogueText {

// Full Unicode lower-casing, independent of the locale.
QString lowerCased(const QString& text);
QStringList lowerCased(QStringList texts);

// Index of the first occurrence of needle in haystack at or after from, or -1.
qsizetype indexOf(QStringView haystack, QStringView needle, qsizetype from = 0);
inline bool contains(QStringView haystack, QStringView needle)
{
    return indexOf(haystack, needle) >= 0;
}

// Without leading and trailing Unicode space separators and tabs; line breaks stay.
QStringView strippedOfBlanks(QStringView text);

// True when the code point has the Unicode Alphabetic property or a Numeric_Type other than None.
bool isLetterOrNumber(char32_t codePoint);

bool isAscii(QStringView text);

} // namespace CatalogueText
