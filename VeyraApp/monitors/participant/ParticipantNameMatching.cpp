#include "monitors/participant/ParticipantNameMatching.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace ParticipantNameMatching {

namespace {

struct PatternRun {
    QString displayName;
    BotCategory category;
    QStringList patterns;
};

QList<ParticipantBotPattern> buildPatterns()
{
    using enum BotCategory;
    const QList<PatternRun> runs {
        { u"Otter.ai"_s, transcription,
            { u"otter.ai notetaker"_s, u"otter notetaker"_s, u"otter.ai"_s, u"otterpilot"_s, u"notetaker (otter"_s,
                u"'s notetaker (otter"_s } },
        { u"Fireflies.ai"_s, transcription,
            { u"fireflies.ai notetaker"_s, u"fireflies notetaker"_s, u"fireflies.ai fred"_s, u"fred (fireflies"_s,
                u"fireflies.ai"_s } },
        { u"Fathom"_s, transcription,
            { u"fathom notetaker"_s, u"fathom note"_s, u"fathom ai"_s, u"fathom bot"_s, u"fathom recorder"_s } },
        { u"Read.ai"_s, transcription, { u"read.ai"_s, u"read ai"_s, u"read notetaker"_s } },
        { u"tl;dv"_s, transcription,
            { u"tl;dv"_s, u"tldv"_s, u"tl;dv notetaker"_s, u"tldv notetaker"_s, u"tl;dv recorder"_s } },
        { u"Grain"_s, transcription, { u"grain notetaker"_s, u"grain recorder"_s, u"grain.com"_s, u"grain bot"_s } },
        { u"Avoma"_s, transcription, { u"avoma assistant"_s, u"avoma notetaker"_s, u"avoma bot"_s, u"avoma"_s } },
        { u"Sembly.ai"_s, transcription, { u"sembly"_s, u"sembly.ai"_s, u"sembly notetaker"_s } },
        { u"Krisp"_s, transcription, { u"krisp notetaker"_s, u"krisp.ai"_s, u"krisp bot"_s } },
        { u"MeetGeek"_s, transcription, { u"meetgeek"_s, u"meetgeek notetaker"_s } },
        { u"Supernormal"_s, transcription, { u"supernormal"_s, u"supernormal notetaker"_s } },
        { u"Fellow.app"_s, transcription, { u"fellow notetaker"_s, u"fellow bot"_s, u"fellow.app"_s } },
        { u"Notta.ai"_s, transcription, { u"notta notetaker"_s, u"notta.ai"_s, u"notta bot"_s } },
        { u"Circleback"_s, transcription, { u"circleback"_s, u"circleback.ai"_s, u"circleback notetaker"_s } },
        { u"Wudpecker"_s, transcription, { u"wudpecker"_s, u"wudpecker notetaker"_s } },
        { u"Colibri.ai"_s, transcription, { u"colibri.ai"_s, u"colibri notetaker"_s } },
        { u"Clearword"_s, transcription, { u"clearword"_s, u"clearword notetaker"_s } },
        { u"Nyota"_s, transcription, { u"nyota"_s, u"nyota notetaker"_s } },
        { u"Claap"_s, transcription, { u"claap notetaker"_s, u"claap recorder"_s } },
        { u"Rewatch"_s, transcription, { u"rewatch notetaker"_s, u"rewatch recorder"_s } },
        { u"Bluedot"_s, transcription, { u"bluedot notetaker"_s, u"bluedot recorder"_s } },
        { u"Jamie AI"_s, transcription, { u"jamie notetaker"_s, u"meetjamie"_s, u"jamie ai"_s } },
        { u"Tactiq"_s, transcription, { u"tactiq notetaker"_s, u"tactiq recorder"_s } },
        { u"ScreenApp"_s, transcription, { u"screenapp notetaker"_s, u"screenapp recorder"_s } },
        { u"Vowel"_s, transcription, { u"vowel notetaker"_s, u"vowel recorder"_s } },
        { u"Recall.ai (Bot Provider)"_s, transcription,
            { u"recall.ai"_s, u"recall notetaker"_s, u"meeting notetaker"_s } },
        { u"Happy Scribe"_s, transcription, { u"happy scribe"_s, u"happyscribe"_s } },
        { u"Sonix"_s, transcription, { u"sonix notetaker"_s, u"sonix recorder"_s } },
        { u"Airgram"_s, transcription, { u"airgram notetaker"_s, u"airgram recorder"_s } },
        { u"Verbit"_s, transcription, { u"verbit notetaker"_s, u"verbit captioner"_s } },
        { u"Gong.io"_s, sales, { u"gong.io"_s, u"gong notetaker"_s, u"gong recorder"_s, u"gong assistant"_s } },
        { u"Chorus.ai"_s, sales, { u"chorus.ai"_s, u"chorus notetaker"_s, u"chorus recorder"_s } },
        { u"Clari Copilot"_s, sales, { u"clari copilot"_s, u"clari notetaker"_s, u"wingman notetaker"_s } },
        { u"Salesloft"_s, sales, { u"salesloft notetaker"_s, u"salesloft recorder"_s } },
        { u"Outreach Kaia"_s, sales, { u"outreach kaia"_s, u"kaia (outreach"_s, u"outreach notetaker"_s } },
        { u"Revenue.io"_s, sales, { u"revenue.io"_s, u"revenue notetaker"_s } },
        { u"Jiminny"_s, sales, { u"jiminny notetaker"_s, u"jiminny recorder"_s } },
        { u"Modjo"_s, sales, { u"modjo notetaker"_s, u"modjo recorder"_s } },
        { u"Sybill"_s, sales, { u"sybill notetaker"_s, u"sybill recorder"_s, u"sybill ai"_s } },
        { u"BrightHire"_s, recruiting, { u"brighthire"_s, u"brighthire notetaker"_s, u"brighthire recorder"_s } },
        { u"Metaview"_s, recruiting, { u"metaview"_s, u"metaview notetaker"_s } },
        { u"Pillar"_s, recruiting, { u"pillar notetaker"_s, u"pillar recorder"_s } },
        { u"Zoom AI Companion"_s, platform, { u"zoom ai companion"_s, u"ai companion"_s } },
        { u"Teams Copilot"_s, platform, { u"copilot"_s, u"microsoft copilot"_s, u"teams copilot"_s } },
        { u"Google Gemini"_s, platform,
            { u"google gemini"_s, u"gemini notetaker"_s, u"gemini is taking notes"_s, u"gemini note-taker"_s } },
        { u"Unknown Notetaker"_s, unknown, { u"notetaker"_s, u"note taker"_s } },
        { u"Unknown Recorder"_s, unknown, { u"meeting recorder"_s, u"recording bot"_s } },
        { u"Unknown Bot"_s, unknown, { u"meeting bot"_s } },
        { u"Unknown AI Assistant"_s, unknown, { u"ai assistant"_s } },
        { u"Unknown Transcription Bot"_s, unknown, { u"transcription bot"_s } },
    };
    QList<ParticipantBotPattern> patterns;
    for (const PatternRun& run : runs) {
        for (const QString& pattern : run.patterns)
            patterns.append({ pattern, run.displayName, run.category });
    }
    return patterns;
}

// Pairs of adjacent code units of a text, hashed into 4096 bits. A pattern can occur in a text only if
// all its pairs are present, so most rows are ruled out without a substring search.
class CodeUnitPairs {
public:
    static quint16 index(char16_t first, char16_t second) { return quint16(((first * 31u) ^ second) & 4095u); }

    explicit CodeUnitPairs(QStringView text)
    {
        for (qsizetype i = 1; i < text.size(); ++i) {
            const quint16 bit = index(text[i - 1].unicode(), text[i].unicode());
            m_words[bit >> 6] |= quint64(1) << (bit & 63);
        }
    }
    bool has(quint16 bit) const { return m_words[bit >> 6] & (quint64(1) << (bit & 63)); }

private:
    std::array<quint64, 64> m_words {};
};

struct CompiledPattern {
    const ParticipantBotPattern* row;
    std::vector<quint16> pairs;
};

const std::vector<CompiledPattern>& compiledPatterns()
{
    static const std::vector<CompiledPattern> compiled = [] {
        std::vector<CompiledPattern> result;
        for (const ParticipantBotPattern& row : participantBotPatterns()) {
            CompiledPattern entry { &row, {} };
            for (qsizetype i = 1; i < row.pattern.size(); ++i)
                entry.pairs.push_back(CodeUnitPairs::index(row.pattern[i - 1].unicode(), row.pattern[i].unicode()));
            result.push_back(std::move(entry));
        }
        return result;
    }();
    return compiled;
}

bool isWhitespaceNotLineBreak(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

bool isMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
}

// The code point that ends at `end` (exclusive) and the index where it starts.
char32_t codePointBefore(QStringView text, qsizetype end, qsizetype& start)
{
    start = end - 1;
    if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate()) {
        --start;
        return QChar::surrogateToUcs4(text.at(start), text.at(start + 1));
    }
    return text.at(start).unicode();
}

char32_t codePointAt(QStringView text, qsizetype at)
{
    if (at + 1 < text.size() && text.at(at).isHighSurrogate() && text.at(at + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
    return text.at(at).unicode();
}

// Whether the character that ends just before `end` is a letter (a combining mark belongs to its base).
bool letterBefore(QStringView text, qsizetype end)
{
    qsizetype start = end;
    while (start > 0) {
        const char32_t c = codePointBefore(text, start, start);
        if (!isMark(c))
            return QChar::isLetter(c);
    }
    return false;
}

} // namespace

const QList<ParticipantBotPattern>& participantBotPatterns()
{
    static const QList<ParticipantBotPattern> patterns = buildPatterns();
    return patterns;
}

const QStringList& genericBotPhrases()
{
    static const QStringList phrases { u"notetaker"_s, u"note taker"_s, u"meeting recorder"_s, u"recording bot"_s,
        u"meeting bot"_s, u"ai assistant"_s, u"transcription bot"_s };
    return phrases;
}

std::optional<ParticipantMatch> matchParticipant(const QString& text)
{
    const QString n = text.toLower().trimmed();
    if (n.isEmpty() || isOwnApplicationName(n))
        return std::nullopt;

    const CodeUnitPairs pairs(n);
    const ParticipantBotPattern* best = nullptr;
    for (const CompiledPattern& entry : compiledPatterns()) {
        const ParticipantBotPattern& row = *entry.row;
        if (best && row.pattern.size() <= best->pattern.size())
            continue; // could not become best
        if (!std::all_of(entry.pairs.cbegin(), entry.pairs.cend(), [&pairs](quint16 bit) { return pairs.has(bit); }))
            continue;
        if (n.contains(row.pattern))
            best = &row;
    }
    if (!best)
        return std::nullopt;

    const qsizetype length = best->pattern.size(); // the patterns are ASCII: one character per code unit
    const qint64 confidence = n == best->pattern ? 95 : length >= 15 ? 90 : length >= 8 ? 80 : 70;
    if (best->category == BotCategory::unknown && isGenericBotPhrase(n))
        return ParticipantMatch { best->pattern, cleanDisplayName(text.trimmed()), BotCategory::transcription,
            confidence };
    return ParticipantMatch { best->pattern, best->displayName, best->category, confidence };
}

bool isOwnApplicationName(const QString& n)
{
    if (n.contains(u"veyraapp"_s))
        return true;
    static const QString product = u"veyra"_s;
    for (qsizetype from = 0;;) {
        const qsizetype at = n.indexOf(product, from);
        if (at < 0)
            return false;
        const qsizetype end = at + product.size();
        const bool wordStart = !letterBefore(n, at);
        bool wordEnd = true;
        if (end < n.size()) {
            const char32_t next = codePointAt(n, end);
            wordEnd = !QChar::isLetter(next) && !isMark(next);
        }
        if (wordStart && wordEnd)
            return true;
        from = end;
    }
}

bool isGenericBotPhrase(const QString& n)
{
    if (n.split(u' ', Qt::SkipEmptyParts).size() < 2)
        return false;
    for (const QString& phrase : genericBotPhrases()) {
        if (n.contains(phrase) && !n.startsWith(phrase))
            return true;
    }
    return false;
}

QString cleanDisplayName(const QString& s)
{
    QStringView name = s;
    if (const qsizetype comma = name.indexOf(u','); comma >= 0)
        name = name.first(comma);
    if (const qsizetype parenthesis = name.indexOf(u'('); parenthesis >= 0)
        name = name.first(parenthesis);
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end) {
        const char32_t c = codePointAt(name, start);
        if (!isWhitespaceNotLineBreak(c))
            break;
        start += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    while (end > start) {
        qsizetype previous = end;
        const char32_t c = codePointBefore(name, end, previous);
        if (!isWhitespaceNotLineBreak(c))
            break;
        end = previous;
    }
    if (start == end)
        return s;
    return name.sliced(start, end - start).toString();
}

} // namespace ParticipantNameMatching
