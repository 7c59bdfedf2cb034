#include "catalogue/CalendarBotDatabase.h"

#include "catalogue/CatalogueIndex.h"
#include "catalogue/CatalogueText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace CatalogueText;

CalendarBotSignature::CalendarBotSignature(QString signatureId, QString serviceName, BotCategory kind,
    QStringList addresses, QStringList domains, QStringList localPatterns, QStringList namePatterns, qint64 base)
    : id(std::move(signatureId))
    , name(std::move(serviceName))
    , category(kind)
    , exactEmails(lowerCased(std::move(addresses)))
    , emailDomains(lowerCased(std::move(domains)))
    , emailPatterns(lowerCased(std::move(localPatterns)))
    , displayNamePatterns(lowerCased(std::move(namePatterns)))
    , baseConfidence(base)
{ }

const CalendarBotDatabase& CalendarBotDatabase::shared()
{
    static const CalendarBotDatabase database { buildCalendarSignatures(), buildGenericBotPrefixes() };
    return database;
}

QStringList CalendarBotDatabase::buildGenericBotPrefixes()
{
    return {
        u"notetaker"_s,
        u"note-taker"_s,
        u"note_taker"_s,
        u"meeting-bot"_s,
        u"meetingbot"_s,
        u"meeting-notetaker"_s,
        u"ai-notetaker"_s,
        u"bot"_s,
        u"recorder"_s,
        u"meeting-recorder"_s,
        u"assistant"_s,
        u"ai-assistant"_s,
        u"transcriber"_s,
        u"scribe"_s,
        u"meeting-scribe"_s,
        u"ai-scribe"_s,
        u"noreply+notetaker"_s,
        u"noreply+bot"_s,
        u"noreply+recorder"_s,
    };
}

// Exact addresses are the vendors' published bot and automated-sender mailboxes only; rows with fewer
// than usual rely on their domains.
QList<CalendarBotSignature> CalendarBotDatabase::buildCalendarSignatures()
{
    using C = BotCategory;
    // clang-format off
    return {
        { u"otter-cal"_s, u"Otter.ai"_s, C::transcription,
            { u"no-reply@otter.ai"_s, u"reply@otter.ai"_s, u"notifications@otter.ai"_s, u"noreply@otter.ai"_s, u"team@otter.ai"_s },
            { u"otter.ai"_s }, { u"otterpilot"_s, u"otter-notetaker"_s, u"otter.notetaker"_s },
            { u"otter.ai"_s, u"otterpilot"_s, u"otter notetaker"_s, u"notetaker (otter"_s, u"'s notetaker (otter"_s }, 95 },
        { u"fireflies-cal"_s, u"Fireflies.ai"_s, C::transcription,
            { u"fred@fireflies.ai"_s, u"no-reply@fireflies.ai"_s, u"noreply@fireflies.ai"_s, u"team@fireflies.ai"_s, u"notifications@fireflies.ai"_s },
            { u"fireflies.ai"_s }, {},
            { u"fireflies"_s, u"fireflies.ai"_s, u"fireflies notetaker"_s, u"fred (fireflies"_s }, 95 },
        { u"fathom-cal"_s, u"Fathom"_s, C::transcription,
            { u"no-reply@fathom.video"_s, u"noreply@fathom.video"_s, u"fathom@fathom.video"_s },
            { u"fathom.video"_s }, {},
            { u"fathom notetaker"_s, u"fathom note"_s, u"fathom bot"_s, u"fathom ai"_s }, 90 },
        { u"read-cal"_s, u"Read.ai"_s, C::transcription,
            { u"notifications@read.ai"_s },
            { u"read.ai"_s }, {},
            { u"read.ai"_s, u"read ai"_s, u"read notetaker"_s }, 90 },
        { u"avoma-cal"_s, u"Avoma"_s, C::transcription,
            { u"assistant@avoma.com"_s },
            { u"avoma.com"_s }, {},
            { u"avoma"_s, u"avoma assistant"_s, u"avoma notetaker"_s, u"avoma bot"_s }, 95 },
        { u"gong-cal"_s, u"Gong.io"_s, C::sales,
            { u"coordinator@gong.io"_s, u"do-not-reply@gong.io"_s, u"no-reply@gong.io"_s, u"noreply@gong.io"_s },
            { u"gong.io"_s, u"assistant.gong.io"_s }, {},
            { u"gong"_s }, 90 },
        { u"chorus-cal"_s, u"Chorus.ai (ZoomInfo)"_s, C::sales,
            { u"noreply@chorus.ai"_s },
            { u"chorus.ai"_s, u"chorus.zoominfo.com"_s }, {},
            { u"chorus"_s }, 90 },
        { u"grain-cal"_s, u"Grain"_s, C::transcription,
            { u"notifications@grain.com"_s },
            { u"grain.com"_s, u"grain.co"_s }, {},
            { u"grain notetaker"_s, u"grain recorder"_s, u"grain bot"_s, u"grain.co"_s }, 85 },
        { u"tldv-cal"_s, u"tl;dv"_s, C::transcription,
            { u"no-reply@tldv.io"_s, u"hello@tldv.io"_s },
            { u"tldv.io"_s }, {},
            { u"tldv"_s }, 90 },
        { u"circleback-cal"_s, u"Circleback"_s, C::transcription,
            { u"notifications@circleback.ai"_s, u"noreply@circleback.ai"_s, u"no-reply@circleback.ai"_s },
            { u"circleback.ai"_s }, {},
            { u"circleback"_s, u"circleback.ai"_s, u"circleback notetaker"_s }, 90 },
        { u"fellow-cal"_s, u"Fellow.app"_s, C::transcription,
            { u"no-reply@fellow.app"_s },
            { u"fellow.app"_s }, {},
            { u"fellow notetaker"_s, u"fellow.app"_s, u"fellow ai"_s, u"fellow bot"_s }, 85 },
        { u"vowel-cal"_s, u"Vowel"_s, C::transcription,
            {},
            { u"vowel.com"_s }, {},
            { u"vowel notetaker"_s, u"vowel recorder"_s, u"vowel bot"_s }, 85 },
        { u"krisp-cal"_s, u"Krisp"_s, C::transcription,
            {},
            { u"krisp.ai"_s }, {},
            { u"krisp notetaker"_s, u"krisp ai"_s, u"krisp bot"_s }, 85 },
        { u"sembly-cal"_s, u"Sembly.ai"_s, C::transcription,
            { u"agent@sembly.ai"_s },
            { u"sembly.ai"_s }, {},
            { u"sembly"_s, u"sembly.ai"_s, u"sembly notetaker"_s }, 90 },
        { u"clari-cal"_s, u"Clari Copilot"_s, C::sales,
            { u"notifications@clari.com"_s },
            { u"clari.com"_s, u"trywingman.com"_s }, {},
            { u"clari copilot"_s, u"clari notetaker"_s, u"clari bot"_s, u"wingman"_s }, 85 },
        { u"salesloft-cal"_s, u"Salesloft"_s, C::sales,
            {},
            { u"salesloft.com"_s }, {},
            { u"salesloft notetaker"_s, u"salesloft bot"_s, u"salesloft recorder"_s }, 85 },
        { u"meetgeek-cal"_s, u"MeetGeek"_s, C::transcription,
            { u"bot@meetgeek.ai"_s, u"meetbot@meetgeek.ai"_s, u"noreply@meetgeek.ai"_s },
            { u"meetgeek.ai"_s }, {},
            { u"meetgeek"_s, u"meetgeek notetaker"_s, u"meetgeek bot"_s }, 90 },
        { u"notta-cal"_s, u"Notta.ai"_s, C::transcription,
            {},
            { u"notta.ai"_s }, {},
            { u"notta"_s, u"notta.ai"_s, u"notta notetaker"_s }, 90 },
        { u"jamie-cal"_s, u"Jamie AI"_s, C::transcription,
            { u"hey@meetjamie.ai"_s },
            { u"meetjamie.ai"_s }, {},
            { u"jamie notetaker"_s, u"meetjamie"_s, u"jamie ai"_s }, 80 },
        { u"bluedot-cal"_s, u"Bluedot"_s, C::transcription,
            { u"emails@bluedothq.com"_s },
            { u"bluedothq.com"_s }, {},
            { u"bluedot notetaker"_s, u"bluedot bot"_s, u"bluedot recorder"_s }, 85 },
        { u"brighthire-cal"_s, u"BrightHire"_s, C::recruiting,
            { u"recorder@brighthire.ai"_s, u"hello@brighthire.ai"_s },
            { u"brighthire.ai"_s }, {},
            { u"brighthire"_s, u"brighthire notetaker"_s, u"brighthire recorder"_s }, 90 },
        { u"metaview-cal"_s, u"Metaview"_s, C::recruiting,
            { u"interview@metaview.ai"_s, u"notes@metaview.ai"_s },
            { u"metaview.ai"_s }, {},
            { u"metaview"_s, u"metaview notetaker"_s, u"metaview recorder"_s }, 90 },
        { u"recall-cal"_s, u"Recall.ai"_s, C::transcription,
            {},
            { u"recall.ai"_s }, {},
            { u"recall.ai"_s, u"recall notetaker"_s, u"meeting notetaker"_s }, 85 },
        { u"supernormal-cal"_s, u"Supernormal"_s, C::transcription,
            { u"noreply@supernormal.com"_s },
            { u"supernormal.com"_s }, {},
            { u"supernormal"_s, u"supernormal notetaker"_s }, 85 },
        { u"wudpecker-cal"_s, u"Wudpecker"_s, C::transcription,
            {},
            { u"wudpecker.io"_s }, {},
            { u"wudpecker"_s, u"wudpecker notetaker"_s }, 90 },
        { u"colibri-cal"_s, u"Colibri.ai"_s, C::transcription,
            {},
            { u"colibri.ai"_s }, {},
            { u"colibri"_s, u"colibri.ai"_s }, 85 },
        { u"tactiq-cal"_s, u"Tactiq"_s, C::transcription,
            { u"transcripts@tactiq.io"_s },
            { u"tactiq.io"_s }, {},
            { u"tactiq"_s, u"tactiq notetaker"_s }, 80 },
        { u"outreach-cal"_s, u"Outreach Kaia"_s, C::sales,
            {},
            { u"outreach.io"_s }, {},
            { u"outreach kaia"_s, u"kaia (outreach)"_s, u"outreach notetaker"_s }, 85 },
        { u"revenue-cal"_s, u"Revenue.io"_s, C::sales,
            {},
            { u"revenue.io"_s }, {},
            { u"revenue.io"_s, u"revenue notetaker"_s }, 85 },
        { u"sybill-cal"_s, u"Sybill"_s, C::sales,
            {},
            { u"sybill.ai"_s }, {},
            { u"sybill"_s, u"sybill notetaker"_s, u"sybill ai"_s }, 85 },
        { u"modjo-cal"_s, u"Modjo"_s, C::sales,
            {},
            { u"modjo.ai"_s }, {},
            { u"modjo"_s, u"modjo notetaker"_s }, 85 },
        { u"nyota-cal"_s, u"Nyota"_s, C::transcription,
            {},
            { u"nyota.ai"_s }, {},
            { u"nyota"_s, u"nyota notetaker"_s }, 85 },
        { u"clearword-cal"_s, u"Clearword"_s, C::transcription,
            {},
            { u"clearword.com"_s }, {},
            { u"clearword"_s, u"clearword notetaker"_s }, 85 },
        { u"claap-cal"_s, u"Claap"_s, C::transcription,
            {},
            { u"claap.io"_s }, {},
            { u"claap"_s, u"claap notetaker"_s }, 85 },
        { u"rewatch-cal"_s, u"Rewatch"_s, C::transcription,
            { u"team@rewatch.com"_s },
            { u"rewatch.com"_s }, {},
            { u"rewatch"_s, u"rewatch notetaker"_s }, 85 },
        { u"jiminny-cal"_s, u"Jiminny"_s, C::sales,
            {},
            { u"jiminny.com"_s }, {},
            { u"jiminny"_s, u"jiminny notetaker"_s }, 85 },
    };
    // clang-format on
}

static bool isSubdomainOf(QStringView domain, QStringView parent)
{
    if (domain.size() <= parent.size())
        return false;
    return (parent.isEmpty() || domain.back() == parent.back()) && domain[domain.size() - parent.size() - 1] == u'.'
        && domain.endsWith(parent);
}

namespace {

// The shared catalogue's addresses, domains and name patterns flattened in catalogue order, each with its row.
struct CalendarIndex {
    explicit CalendarIndex(const QList<CalendarBotSignature>& rows)
        : address(CatalogueIndex::flatten(rows, &CalendarBotSignature::exactEmails))
        , domain(CatalogueIndex::flatten(rows, &CalendarBotSignature::emailDomains))
        , name(CatalogueIndex::flatten(rows, &CalendarBotSignature::displayNamePatterns))
        , exactEmails(address.strings)
        , emailDomains(domain.strings)
        , displayNamePatterns(name.strings)
    { }

    CatalogueIndex::Flattened address;
    CatalogueIndex::Flattened domain;
    CatalogueIndex::Flattened name;
    CatalogueIndex::StringTable exactEmails;
    CatalogueIndex::StringTable emailDomains;
    CatalogueIndex::NeedleIndex displayNamePatterns;
};

const CalendarIndex* sharedIndexFor(const QList<CalendarBotSignature>& rows)
{
    return CatalogueIndex::sharedIndexFor<CalendarIndex>(rows, CalendarBotDatabase::shared().signatures);
}

} // namespace

std::optional<CalendarBotMatch> CalendarBotDatabase::matchEmail(const QString& email) const
{
    const QString lowered = lowerCased(email);
    const QStringView address = strippedOfBlanks(lowered);
    if (address.isEmpty())
        return std::nullopt;

    const CalendarIndex* index = sharedIndexFor(signatures);
    if (index) {
        if (const int row = index->address.rowOf(index->exactEmails.find(address)); row >= 0) {
            const CalendarBotSignature& signature = signatures[row];
            return CalendarBotMatch { signature, std::min<qint64>(signature.baseConfidence + 10, 100) };
        }
    } else {
        for (const CalendarBotSignature& signature : signatures) {
            if (std::any_of(signature.exactEmails.begin(), signature.exactEmails.end(),
                    [&](const QString& exact) { return address == exact; }))
                return CalendarBotMatch { signature, std::min<qint64>(signature.baseConfidence + 10, 100) };
        }
    }

    const qsizetype at = address.indexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QStringView local = address.first(at);
    const QStringView domain = address.sliced(at + 1);

    if (index) {
        // The first row with an equal domain or a parent domain; on one row, equality comes first.
        const int equalRow = index->domain.rowOf(index->emailDomains.find(domain));
        int parentRow = -1;
        const qsizetype nearest = std::max<qsizetype>(0, domain.size() - 1 - index->emailDomains.longestKey());
        for (qsizetype dot = domain.size() - 1; dot >= nearest; --dot) {
            if (domain[dot] != u'.')
                continue;
            const int row = index->domain.rowOf(index->emailDomains.find(domain.sliced(dot + 1)));
            if (row >= 0 && (parentRow < 0 || row < parentRow))
                parentRow = row;
        }
        if (equalRow >= 0 && (parentRow < 0 || equalRow <= parentRow))
            return CalendarBotMatch { signatures[equalRow], signatures[equalRow].baseConfidence };
        if (parentRow >= 0)
            return CalendarBotMatch { signatures[parentRow],
                std::max<qint64>(signatures[parentRow].baseConfidence - 5, 50) };
    } else {
        for (const CalendarBotSignature& signature : signatures) {
            const auto& domains = signature.emailDomains;
            if (std::any_of(domains.begin(), domains.end(), [&](const QString& listed) { return domain == listed; }))
                return CalendarBotMatch { signature, signature.baseConfidence };
            if (std::any_of(domains.begin(), domains.end(),
                    [&](const QString& listed) { return isSubdomainOf(domain, listed); }))
                return CalendarBotMatch { signature, std::max<qint64>(signature.baseConfidence - 5, 50) };
        }
    }

    for (const CalendarBotSignature& signature : signatures) {
        for (const QString& pattern : signature.emailPatterns) {
            if (local.startsWith(pattern))
                return CalendarBotMatch { signature, std::max<qint64>(signature.baseConfidence - 15, 50) };
        }
    }
    return std::nullopt;
}

std::optional<QString> CalendarBotDatabase::matchGenericPrefix(const QString& email) const
{
    const QString lowered = lowerCased(email);
    const qsizetype at = lowered.indexOf(u'@');
    if (at < 0)
        return std::nullopt;
    const QStringView local = QStringView(lowered).first(at);
    for (const QString& prefix : genericBotPrefixes) {
        if (local.startsWith(prefix))
            return prefix;
    }
    return std::nullopt;
}

std::optional<CalendarBotMatch> CalendarBotDatabase::matchDisplayName(const QString& name) const
{
    const QString lowered = lowerCased(name);
    const QStringView displayName = strippedOfBlanks(lowered);
    if (displayName.isEmpty())
        return std::nullopt;
    if (const CalendarIndex* index = sharedIndexFor(signatures); index && index->displayNamePatterns.isValid()) {
        const int row = index->name.rowOf(index->displayNamePatterns.firstOccurring(displayName));
        if (row < 0)
            return std::nullopt;
        return CalendarBotMatch { signatures[row], std::max<qint64>(signatures[row].baseConfidence - 20, 40) };
    }
    const BigramSet bigrams(displayName);
    for (const CalendarBotSignature& signature : signatures) {
        for (const QString& pattern : signature.displayNamePatterns) {
            if (bigrams.mayContain(pattern) && contains(displayName, pattern))
                return CalendarBotMatch { signature, std::max<qint64>(signature.baseConfidence - 20, 40) };
        }
    }
    return std::nullopt;
}
