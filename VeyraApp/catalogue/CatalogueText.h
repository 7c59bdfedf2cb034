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

// The pairs of adjacent code units of a text, hashed into a small bit set: a quick test that rules out most
// needles before any search when many needles are tried against one short text.
class BigramSet {
public:
    explicit BigramSet(QStringView text)
    {
        for (qsizetype i = 1; i < text.size(); ++i)
            insert(text[i - 1], text[i]);
    }

    bool contains(QChar first, QChar second) const
    {
        const unsigned slot = hash(first, second);
        return (m_bits[slot / 64] >> (slot % 64)) & 1U;
    }

    // False only when the needle cannot occur in the text.
    bool mayContain(QStringView needle) const
    {
        const qsizetype size = needle.size();
        return size < 2 || (contains(needle[0], needle[1]) && contains(needle[size - 2], needle[size - 1]));
    }

private:
    static unsigned hash(QChar first, QChar second)
    {
        return (unsigned(first.unicode()) * 31U + unsigned(second.unicode())) % 1024U;
    }
    void insert(QChar first, QChar second)
    {
        const unsigned slot = hash(first, second);
        m_bits[slot / 64] |= quint64(1) << (slot % 64);
    }

    quint64 m_bits[16] = {};
};

} // namespace CatalogueText
