#include "catalogue/CatalogueText.h"

#include <algorithm>
#include <string_view>

namespace CatalogueText {

QString lowerCased(const QString& text)
{
    // Plain ASCII, the common case, takes a short way; anything else gets the full mapping.
    bool hasUpper = false;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return text.toLower();
        hasUpper = hasUpper || (c >= u'A' && c <= u'Z');
    }
    if (!hasUpper)
        return text;
    QString lowered(text.size(), Qt::Uninitialized);
    QChar* out = lowered.data();
    for (const QChar c : text)
        *out++ = (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + (u'a' - u'A')) : c;
    return lowered;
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
    // Qt's finder pays a set-up cost per call that outweighs the search itself on the short texts the catalogues
    // mostly see; its skip tables win on long ones.
    if (haystack.size() - from > 256)
        return haystack.indexOf(needle, from, Qt::CaseSensitive);
    const std::u16string_view hay(haystack.utf16(), std::size_t(haystack.size()));
    const std::u16string_view pattern(needle.utf16(), std::size_t(needle.size()));
    const std::size_t found = hay.find(pattern, std::size_t(from));
    return found == std::u16string_view::npos ? -1 : qsizetype(found);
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
