#include "catalogue/CatalogueText.h"

#include <algorithm>

namespace CatalogueText {

// Generated from the Unicode character database (scripts/gen-letter-number-table).
struct CodePointRange {
    char32_t first;
    char32_t last;
};
extern const CodePointRange letterNumberRanges[];
extern const std::size_t letterNumberRangeCount;

QString lowerCased(const QString& text)
{
    return text.toLower();
}

QStringList lowerCased(QStringList texts)
{
    for (QString& text : texts)
        text = text.toLower();
    return texts;
}

qsizetype indexOf(QStringView haystack, QStringView needle, qsizetype from)
{
    if (from < 0 || from > haystack.size())
        return -1;
    return haystack.indexOf(needle, from, Qt::CaseSensitive);
}

static bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView strippedOfBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool isLetterOrNumber(char32_t codePoint)
{
    if (codePoint < 0x80) {
        return (codePoint >= u'a' && codePoint <= u'z') || (codePoint >= u'A' && codePoint <= u'Z')
            || (codePoint >= u'0' && codePoint <= u'9');
    }
    const CodePointRange* end = letterNumberRanges + letterNumberRangeCount;
    const CodePointRange* range = std::upper_bound(letterNumberRanges, end, codePoint,
        [](char32_t value, const CodePointRange& candidate) { return value < candidate.first; });
    return range != letterNumberRanges && codePoint <= (range - 1)->last;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace CatalogueText
