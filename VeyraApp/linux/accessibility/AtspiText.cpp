#include "linux/accessibility/AtspiText.h"

#include <QTextBoundaryFinder>
#include <array>

using namespace Qt::StringLiterals;

namespace AtspiText {

QString withoutBrowserSuffix(const QString& title)
{
    // The browsers' own names as they end a window title; the separator is a hyphen or a dash.
    static const std::array names { u"Chromium"_s, u"Google Chrome"_s, u"Google Chrome Beta"_s, u"Google Chrome Dev"_s,
        u"Google Chrome Canary"_s, u"Brave"_s, u"Microsoft Edge"_s, u"Microsoft\u200b Edge"_s, u"Mozilla Firefox"_s,
        u"Firefox"_s, u"Vivaldi"_s, u"Opera"_s };
    static const std::array separators { u" - "_s, u" \u2014 "_s, u" \u2013 "_s };
    for (const QString& name : names) {
        if (!title.endsWith(name))
            continue;
        const QStringView head = QStringView(title).chopped(name.size());
        for (const QString& separator : separators) {
            if (head.endsWith(separator))
                return head.chopped(separator.size()).toString();
        }
    }
    return title;
}

QString withoutObjectReplacement(const QString& text)
{
    if (!text.contains(QChar(0xFFFC)))
        return text;
    QString result = text;
    result.remove(QChar(0xFFFC));
    return result;
}

QString cutWhenRead(QString text, qsizetype keep)
{
    if (text.size() < keep || keep < 1)
        return text; // fewer code units than `keep` are fewer characters
    const QStringView trimmed = QStringView(text).trimmed();
    // Boundaries inside a prefix that does not split a surrogate pair are those of the whole text, so the
    // examined prefix grows only as far as the characters need.
    qsizetype prefix = qMin(trimmed.size(), 4 * keep + 16);
    for (;;) {
        if (prefix < trimmed.size() && trimmed[prefix - 1].isHighSurrogate())
            ++prefix;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed.data(), prefix);
        qsizetype count = 0;
        for (qsizetype at = finder.toNextBoundary(); at > 0 && at < prefix; at = finder.toNextBoundary()) {
            if (++count == keep)
                return trimmed.first(at).toString() + QChar(0x2026);
        }
        if (prefix >= trimmed.size())
            return text;
        prefix = qMin(trimmed.size(), prefix * 2);
    }
}

} // namespace AtspiText
