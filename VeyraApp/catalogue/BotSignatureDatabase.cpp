#include "catalogue/BotSignatureDatabase.h"

#include "catalogue/CatalogueIndex.h"
#include "catalogue/CatalogueText.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>
#include <algorithm>

using namespace Qt::StringLiterals;

using namespace CatalogueText;

BotSignature::BotSignature(QString signatureId, QString displayName, BotCategory kind, QStringList names,
    QStringList identifiers, QStringList patterns, qint64 base)
    : id(std::move(signatureId))
    , name(std::move(displayName))
    , category(kind)
    , processNames(lowerCased(std::move(names)))
    , bundleIdentifiers(lowerCased(std::move(identifiers)))
    , pathPatterns(lowerCased(std::move(patterns)))
    , baseConfidence(base)
{ }

const BotSignatureDatabase& BotSignatureDatabase::shared()
{
    static const BotSignatureDatabase database { buildProcessSignatures() };
    return database;
}

const QSet<QString>& BotSignatureDatabase::excludedPaths()
{
    static const QSet<QString> paths { u"/usr/bin/rev"_s };
    return paths;
}

QList<BotSignature> BotSignatureDatabase::buildProcessSignatures()
{
    using C = BotCategory;
    // clang-format off
    return {
        { u"otter"_s, u"Otter.ai"_s, C::transcription, { u"otter"_s, u"otterpilot"_s }, { u"com.aisense.otter"_s, u"ai.otter"_s }, { u"otter.app"_s }, 95 },
        { u"fireflies"_s, u"Fireflies.ai"_s, C::transcription, { u"fireflies"_s, u"fred"_s }, { u"ai.fireflies"_s }, { u"fireflies.app"_s }, 90 },
        { u"fathom"_s, u"Fathom"_s, C::transcription, { u"fathom"_s }, { u"video.fathom.electron"_s, u"video.fathom"_s }, { u"fathom.app"_s }, 95 },
        { u"read"_s, u"Read.ai"_s, C::transcription, { u"read.ai"_s, u"readai"_s }, { u"ai.read"_s }, { u"read.ai.app"_s, u"readai.app"_s }, 90 },
        { u"avoma"_s, u"Avoma"_s, C::transcription, { u"avoma"_s }, { u"com.avoma"_s }, { u"avoma.app"_s }, 90 },
        { u"tldv"_s, u"tl;dv"_s, C::transcription, { u"tldv"_s, u"tl;dv"_s }, { u"io.tldv"_s }, { u"tldv.app"_s }, 90 },
        { u"grain"_s, u"Grain"_s, C::transcription, { u"grain"_s }, { u"com.grain"_s }, { u"grain.app"_s }, 85 },
        { u"sembly"_s, u"Sembly.ai"_s, C::transcription, { u"sembly"_s }, { u"ai.sembly"_s }, { u"sembly.app"_s }, 90 },
        { u"krisp"_s, u"Krisp"_s, C::transcription, { u"krisp"_s }, { u"ai.krisp.krispmac"_s, u"ai.krisp"_s }, { u"krisp.app"_s }, 85 },
        { u"meetgeek"_s, u"MeetGeek"_s, C::transcription, { u"meetgeek"_s }, { u"ai.meetgeek"_s }, { u"meetgeek.app"_s }, 90 },
        { u"tactiq"_s, u"Tactiq"_s, C::transcription, { u"tactiq"_s }, { u"io.tactiq"_s }, { u"tactiq.app"_s }, 85 },
        { u"supernormal"_s, u"Supernormal"_s, C::transcription, { u"supernormal"_s }, { u"com.supernormal"_s }, { u"supernormal.app"_s }, 85 },
        { u"fellow"_s, u"Fellow.app"_s, C::transcription, { u"fellow"_s }, { u"app.fellow"_s }, { u"fellow.app"_s }, 85 },
        { u"notta"_s, u"Notta.ai"_s, C::transcription, { u"notta"_s }, { u"ai.notta"_s }, { u"notta.app"_s }, 90 },
        { u"sonix"_s, u"Sonix"_s, C::transcription, { u"sonix"_s }, { u"ai.sonix"_s }, { u"sonix.app"_s }, 85 },
        { u"rev"_s, u"Rev.com"_s, C::transcription, { u"rev"_s }, { u"ai.rev"_s, u"com.rev"_s }, { u"rev.app"_s }, 80 },
        { u"vowel"_s, u"Vowel"_s, C::transcription, { u"vowel"_s }, { u"com.vowel"_s }, { u"vowel.app"_s }, 85 },
        { u"happyscribe"_s, u"Happy Scribe"_s, C::transcription, { u"happyscribe"_s, u"happy scribe"_s }, { u"com.happyscribe"_s }, { u"happyscribe.app"_s, u"happy scribe.app"_s }, 85 },
        { u"bluedot"_s, u"Bluedot"_s, C::transcription, { u"bluedot"_s }, { u"io.bluedot"_s }, { u"bluedot.app"_s }, 85 },
        { u"jamie"_s, u"Jamie AI"_s, C::transcription, { u"jamie"_s, u"meetjamie"_s }, { u"ai.jamie"_s, u"com.meetjamie"_s }, { u"jamie.app"_s, u"meetjamie.app"_s }, 85 },
        { u"rewatch"_s, u"Rewatch"_s, C::transcription, { u"rewatch"_s }, { u"com.rewatch"_s }, { u"rewatch.app"_s }, 85 },
        { u"claap"_s, u"Claap"_s, C::transcription, { u"claap"_s }, { u"io.claap"_s }, { u"claap.app"_s }, 85 },
        { u"colibri"_s, u"Colibri.ai"_s, C::transcription, { u"colibri"_s }, { u"ai.colibri"_s }, { u"colibri.app"_s }, 85 },
        { u"clearword"_s, u"Clearword"_s, C::transcription, { u"clearword"_s }, { u"com.clearword"_s, u"com.getclearword"_s }, { u"clearword.app"_s }, 85 },
        { u"wudpecker"_s, u"Wudpecker"_s, C::transcription, { u"wudpecker"_s }, { u"com.wudpecker"_s }, { u"wudpecker.app"_s }, 90 },
        { u"circleback"_s, u"Circleback"_s, C::transcription, { u"circleback"_s }, { u"ai.circleback"_s }, { u"circleback.app"_s }, 90 },
        { u"nyota"_s, u"Nyota"_s, C::transcription, { u"nyota"_s }, { u"ai.nyota"_s }, { u"nyota.app"_s }, 85 },
        { u"screenapp"_s, u"ScreenApp"_s, C::transcription, { u"screenapp"_s }, { u"io.screenapp"_s }, { u"screenapp.app"_s }, 85 },
        { u"airgram"_s, u"Airgram"_s, C::transcription, { u"airgram"_s }, { u"com.airgram"_s }, { u"airgram.app"_s }, 85 },
        { u"zygo"_s, u"Zygo"_s, C::transcription, { u"zygo"_s }, { u"ai.zygo"_s }, { u"zygo.app"_s }, 90 },
        { u"verbit"_s, u"Verbit"_s, C::transcription, { u"verbit"_s }, { u"ai.verbit"_s }, { u"verbit.app"_s }, 85 },
        { u"dubber"_s, u"Dubber"_s, C::transcription, { u"dubber"_s }, { u"net.dubber"_s }, { u"dubber.app"_s }, 80 },
        { u"gong"_s, u"Gong.io"_s, C::sales, { u"gong"_s }, { u"io.gong"_s }, { u"gong.app"_s }, 90 },
        { u"chorus"_s, u"Chorus.ai (ZoomInfo)"_s, C::sales, { u"chorus"_s }, { u"ai.chorus"_s, u"com.zoominfo.chorus"_s }, { u"chorus.app"_s }, 90 },
        { u"clari"_s, u"Clari Copilot"_s, C::sales, { u"clari"_s, u"wingman"_s }, { u"com.clari"_s, u"ai.wingman"_s, u"com.trywingman"_s }, { u"clari.app"_s, u"wingman.app"_s }, 85 },
        { u"salesloft"_s, u"Salesloft"_s, C::sales, { u"salesloft"_s }, { u"com.salesloft"_s }, { u"salesloft.app"_s }, 85 },
        { u"outreach"_s, u"Outreach Kaia"_s, C::sales, { u"outreach"_s, u"kaia"_s }, { u"io.outreach"_s }, { u"outreach.app"_s }, 85 },
        { u"revenue"_s, u"Revenue.io"_s, C::sales, { u"revenue"_s }, { u"io.revenue"_s }, { u"revenue.app"_s }, 85 },
        { u"jiminny"_s, u"Jiminny"_s, C::sales, { u"jiminny"_s }, { u"com.jiminny"_s }, { u"jiminny.app"_s }, 85 },
        { u"execvision"_s, u"ExecVision"_s, C::sales, { u"execvision"_s }, { u"com.execvision"_s }, { u"execvision.app"_s }, 85 },
        { u"mindtickle"_s, u"Mindtickle"_s, C::sales, { u"mindtickle"_s }, { u"com.mindtickle"_s }, { u"mindtickle.app"_s }, 85 },
        { u"dialpad"_s, u"Dialpad"_s, C::sales, { u"dialpad"_s }, { u"com.dialpad"_s, u"ai.dialpad"_s }, { u"dialpad.app"_s }, 80 },
        { u"modjo"_s, u"Modjo"_s, C::sales, { u"modjo"_s }, { u"ai.modjo"_s }, { u"modjo.app"_s }, 85 },
        { u"sybill"_s, u"Sybill"_s, C::sales, { u"sybill"_s }, { u"ai.sybill"_s }, { u"sybill.app"_s }, 85 },
        { u"brighthire"_s, u"BrightHire"_s, C::recruiting, { u"brighthire"_s }, { u"com.brighthire"_s }, { u"brighthire.app"_s }, 90 },
        { u"metaview"_s, u"Metaview"_s, C::recruiting, { u"metaview"_s }, { u"ai.metaview"_s }, { u"metaview.app"_s }, 90 },
        { u"pillar"_s, u"Pillar"_s, C::recruiting, { u"pillar"_s }, { u"hr.pillar"_s }, { u"pillar.app"_s }, 80 },
        { u"reclaim"_s, u"Reclaim.ai"_s, C::productivity, { u"reclaim"_s }, { u"ai.reclaim"_s }, { u"reclaim.app"_s }, 80 },
        { u"clockwise"_s, u"Clockwise"_s, C::productivity, { u"clockwise"_s }, { u"ai.clockwise"_s }, { u"clockwise.app"_s }, 80 },
        { u"granola"_s, u"Granola"_s, C::localRecorder, { u"granola"_s }, { u"com.granola.app"_s, u"ai.granola"_s }, { u"granola.app"_s }, 95 },
        { u"cluely"_s, u"Cluely"_s, C::localRecorder, { u"cluely"_s }, { u"com.cluely"_s, u"app.cluely"_s }, { u"cluely.app"_s }, 95 },
        { u"pluely"_s, u"Pluely"_s, C::localRecorder, { u"pluely"_s }, { u"com.pluely"_s }, { u"pluely.app"_s, u"pluely"_s }, 90 },
        { u"hyprnote"_s, u"Hyprnote"_s, C::localRecorder, { u"hyprnote"_s }, { u"com.hyprnote"_s }, { u"hyprnote.app"_s }, 90 },
        { u"meetily"_s, u"Meetily"_s, C::localRecorder, { u"meetily"_s, u"meeting-minutes"_s }, { u"ai.meetily"_s }, { u"meetily.app"_s, u"meeting-minutes"_s }, 90 },
        { u"recap"_s, u"Recap"_s, C::localRecorder, { u"recap"_s }, { u"com.recap"_s, u"app.recap"_s }, { u"recap.app"_s }, 80 },
        { u"alter"_s, u"Alter"_s, C::localRecorder, { u"alter"_s }, { u"com.alterhq"_s, u"com.alter"_s }, { u"alter.app"_s }, 85 },
        { u"convo"_s, u"Convo"_s, C::localRecorder, { u"convo"_s }, { u"com.itsconvo"_s, u"com.convo"_s }, { u"convo.app"_s }, 80 },
        { u"plaud"_s, u"Plaud Note"_s, C::localRecorder, { u"plaud"_s, u"plaudnote"_s }, { u"com.plaud"_s }, { u"plaud.app"_s, u"plaudnote.app"_s }, 85 },
    };
    // clang-format on
}

namespace {

// The shared catalogue's entries flattened in catalogue order, each with the row it belongs to.
struct ProcessIndex {
    explicit ProcessIndex(const QList<BotSignature>& rows)
        : bundle(CatalogueIndex::flatten(rows, &BotSignature::bundleIdentifiers))
        , path(CatalogueIndex::flatten(rows, &BotSignature::pathPatterns))
        , name(CatalogueIndex::flatten(rows, &BotSignature::processNames))
        , bundleIdentifiers(bundle.strings)
        , pathPatterns(path.strings)
        , processNames(name.strings)
    {
        for (const QString& pattern : std::as_const(path.strings))
            pathUsable = pathUsable && !pattern.isEmpty() && !pattern.contains(u'/');
        for (const QString& processName : std::as_const(name.strings))
            namesUsable = namesUsable && isAscii(processName);
        namesUsable = namesUsable && processNames.isValid();
    }

    CatalogueIndex::Flattened bundle;
    CatalogueIndex::Flattened path;
    CatalogueIndex::Flattened name;
    CatalogueIndex::NeedleIndex bundleIdentifiers;
    CatalogueIndex::StringTable pathPatterns;
    bool pathUsable = true;
    CatalogueIndex::NeedleIndex processNames;
    bool namesUsable = true;
};

const ProcessIndex* sharedIndexFor(const QList<BotSignature>& rows)
{
    return CatalogueIndex::sharedIndexFor<ProcessIndex>(rows, BotSignatureDatabase::shared().signatures);
}

} // namespace

std::optional<BotSignatureMatch> BotSignatureDatabase::matchBundleIdentifier(const QString& bundleIdentifier) const
{
    const QString lowered = lowerCased(bundleIdentifier);
    if (const ProcessIndex* index = sharedIndexFor(signatures); index && index->bundleIdentifiers.isValid()) {
        const qsizetype first = index->bundleIdentifiers.firstOccurring(lowered);
        if (first < 0)
            return std::nullopt;
        const BotSignature& signature = signatures[index->bundle.rowOf(first)];
        return BotSignatureMatch { signature, std::min<qint64>(signature.baseConfidence + 10, 100) };
    }
    const BigramSet bigrams(lowered);
    for (const BotSignature& signature : signatures) {
        for (const QString& entry : signature.bundleIdentifiers) {
            if (bigrams.mayContain(entry) && contains(lowered, entry))
                return BotSignatureMatch { signature, std::min<qint64>(signature.baseConfidence + 10, 100) };
        }
    }
    return std::nullopt;
}

// True when the pattern occurs somewhere in the path with a "/" directly before and after it.
static bool containsAsInnerComponent(QStringView path, const BigramSet& bigrams, QStringView pattern)
{
    if (pattern.isEmpty())
        return bigrams.contains(u'/', u'/') && contains(path, u"//");
    if (!bigrams.contains(u'/', pattern.front()) || !bigrams.contains(pattern.back(), u'/')
        || !bigrams.mayContain(pattern))
        return false;
    for (qsizetype at = indexOf(path, pattern); at >= 0; at = indexOf(path, pattern, at + 1)) {
        const qsizetype end = at + pattern.size();
        if (at > 0 && path[at - 1] == u'/' && end < path.size() && path[end] == u'/')
            return true;
    }
    return false;
}

static bool endsWithComponent(QStringView path, QStringView pattern)
{
    return path.size() > pattern.size() && path[path.size() - pattern.size() - 1] == u'/' && path.endsWith(pattern);
}

std::optional<BotSignatureMatch> BotSignatureDatabase::matchPath(const QString& path) const
{
    const QString lowered = lowerCased(path);
    static const QSet<qsizetype> excludedLengths = [] {
        QSet<qsizetype> lengths;
        for (const QString& excluded : excludedPaths())
            lengths.insert(excluded.size());
        return lengths;
    }();
    if (excludedLengths.contains(lowered.size()) && excludedPaths().contains(lowered))
        return std::nullopt;
    QStringView withoutTrailingSlash = lowered;
    if (withoutTrailingSlash.endsWith(u'/'))
        withoutTrailingSlash.chop(1);
    const QStringView last = withoutTrailingSlash.sliced(withoutTrailingSlash.lastIndexOf(u'/') + 1);

    if (const ProcessIndex* index = sharedIndexFor(signatures); index && index->pathUsable) {
        // Without a "/" in any pattern, a pattern matches exactly when it equals a component between two slashes,
        // the component after the last slash, or the last component.
        const QStringView whole = lowered;
        int first = -1;
        const auto consider = [&](QStringView component) {
            const int found = index->pathPatterns.find(component);
            if (found >= 0 && (first < 0 || found < first))
                first = found;
        };
        qsizetype slash = -1;
        for (qsizetype at = 0; at < whole.size(); ++at) {
            if (whole[at] != u'/')
                continue;
            if (slash >= 0)
                consider(whole.sliced(slash + 1, at - slash - 1));
            slash = at;
        }
        if (slash >= 0)
            consider(whole.sliced(slash + 1));
        consider(last);
        if (first < 0)
            return std::nullopt;
        const BotSignature& signature = signatures[index->path.rowOf(first)];
        return BotSignatureMatch { signature, signature.baseConfidence };
    }

    const BigramSet bigrams(lowered);

    for (const BotSignature& signature : signatures) {
        for (const QString& pattern : signature.pathPatterns) {
            if (last == pattern || endsWithComponent(lowered, pattern)
                || containsAsInnerComponent(lowered, bigrams, pattern))
                return BotSignatureMatch { signature, signature.baseConfidence };
        }
    }
    return std::nullopt;
}

namespace {

// A lower-cased, composed name seen as a sequence of user-perceived characters.
class PerceivedText {
public:
    explicit PerceivedText(const QString& name)
        : m_text(composed(lowerCased(name)))
        , m_ascii(isAscii(m_text))
    { }

    const QString& text() const { return m_text; }

    // False only when the composed form of the entry cannot occur in the text.
    bool mayContain(QStringView entry)
    {
        if (!m_bigrams)
            m_bigrams.emplace(m_text);
        // Code units below U+0300 neither compose with a neighbour as its second part nor change in the composed
        // form, so the entry's first two units stay as they are when its first three are all below it, and its
        // last two when they are.
        const qsizetype size = entry.size();
        const auto stable = [&](qsizetype i) { return i >= size || entry[i].unicode() < 0x300; };
        if (size < 2)
            return true;
        if (stable(0) && stable(1) && stable(2) && !m_bigrams->contains(entry[0], entry[1]))
            return false;
        return !(stable(size - 2) && stable(size - 1) && !m_bigrams->contains(entry[size - 2], entry[size - 1]));
    }

    // The first occurrence of needle that starts and ends between user-perceived characters, or -1.
    qsizetype firstOccurrence(QStringView needle)
    {
        for (qsizetype at = indexOf(m_text, needle); at >= 0; at = indexOf(m_text, needle, at + 1)) {
            if (isBoundary(at) && isBoundary(at + needle.size()))
                return at;
        }
        return -1;
    }

    // Whether the user-perceived character ending at `at` (if any) is neither a letter nor a number.
    bool boundedBefore(qsizetype at)
    {
        if (at == 0)
            return true;
        if (m_ascii)
            return !isLetterOrNumber(m_text[at - 1].unicode());
        QTextBoundaryFinder& finder = graphemes();
        finder.setPosition(at);
        const qsizetype start = finder.toPreviousBoundary();
        return !isLetterOrNumber(codePointAt(start < 0 ? 0 : start));
    }

    // Whether the user-perceived character starting at `at` (if any) is neither a letter nor a number.
    bool boundedAfter(qsizetype at) const { return at >= m_text.size() || !isLetterOrNumber(codePointAt(at)); }

private:
    bool isBoundary(qsizetype at)
    {
        if (at == 0 || at == m_text.size())
            return true;
        if (m_ascii)
            return !(m_text[at - 1] == u'\r' && m_text[at] == u'\n');
        QTextBoundaryFinder& finder = graphemes();
        finder.setPosition(at);
        return finder.isAtBoundary();
    }

    char32_t codePointAt(qsizetype at) const
    {
        const QChar unit = m_text[at];
        if (unit.isHighSurrogate() && at + 1 < m_text.size() && m_text[at + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(unit, m_text[at + 1]);
        return unit.unicode();
    }

    QTextBoundaryFinder& graphemes()
    {
        if (!m_graphemes)
            m_graphemes.emplace(QTextBoundaryFinder::Grapheme, m_text);
        return *m_graphemes;
    }

    static QString composed(QString text)
    {
        return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
    }

    QString m_text;
    bool m_ascii;
    std::optional<BigramSet> m_bigrams;
    std::optional<QTextBoundaryFinder> m_graphemes;
};

} // namespace

std::optional<BotSignatureMatch> BotSignatureDatabase::matchProcessName(
    const QString& name, const QList<BotSignature>& signatures)
{
    PerceivedText perceived(name);
    // The confidence with which one stored entry matches the name, or none.
    const auto tryEntry = [&](const BotSignature& signature, const QString& storedEntry) -> std::optional<qint64> {
        if (perceived.text() == storedEntry)
            return signature.baseConfidence;
        if (!perceived.mayContain(storedEntry))
            return std::nullopt;
        const QString entry = isAscii(storedEntry) ? storedEntry : storedEntry.normalized(QString::NormalizationForm_C);
        if (perceived.text() == entry)
            return signature.baseConfidence;
        const qsizetype at = perceived.firstOccurrence(entry);
        if (at >= 0 && perceived.boundedBefore(at) && perceived.boundedAfter(at + entry.size()))
            return std::max<qint64>(signature.baseConfidence - 5, 50);
        return std::nullopt;
    };

    // With the shared catalogue, one pass over the name tells which entries occur in it at all; only those can
    // match, exactly or bounded.
    if (const ProcessIndex* index = sharedIndexFor(signatures); index && index->namesUsable) {
        QVarLengthArray<bool, 128> occurring(index->processNames.size());
        index->processNames.markOccurring(perceived.text(), occurring.data());
        for (qsizetype flat = 0; flat < occurring.size(); ++flat) {
            if (!occurring[flat])
                continue;
            const int row = index->name.rows[std::size_t(flat)];
            const int entry = index->name.positions[std::size_t(flat)];
            const BotSignature& signature = signatures[row];
            if (const auto confidence = tryEntry(signature, signature.processNames[entry]))
                return BotSignatureMatch { signature, *confidence };
        }
        return std::nullopt;
    }

    for (const BotSignature& signature : signatures) {
        for (const QString& storedEntry : signature.processNames) {
            if (const auto confidence = tryEntry(signature, storedEntry))
                return BotSignatureMatch { signature, *confidence };
        }
    }
    return std::nullopt;
}
