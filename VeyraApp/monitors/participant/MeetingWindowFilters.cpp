#include "monitors/participant/MeetingWindowFilters.h"

#include <QTextBoundaryFinder>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace MeetingWindowFilters {

const QStringList& searchPagePhrases()
{
    static const QStringList phrases { u"google search"_s, u"- google search"_s, u"- google"_s, u"bing -"_s,
        u"- bing"_s, u"duckduckgo"_s, u"yahoo search"_s, u"search results"_s };
    return phrases;
}

const QStringList& teamsMeetingSignalWords()
{
    static const QStringList words { u"leave"_s, u"mute"_s, u"unmute"_s, u"share screen"_s, u"raise hand"_s,
        u"participants"_s, u"turn off camera"_s, u"turn on camera"_s };
    return words;
}

const QStringList& interfaceTextPrefixes()
{
    static const QStringList prefixes { u"add "_s, u"invite "_s, u"remove "_s, u"mute "_s, u"unmute "_s, u"settings"_s,
        u"preferences"_s, u"configure"_s, u"enable "_s, u"disable "_s, u"start "_s, u"stop "_s, u"end "_s, u"leave "_s,
        u"share "_s, u"pin "_s, u"unpin "_s, u"hide "_s, u"show "_s, u"view "_s, u"open "_s, u"close "_s, u"click "_s,
        u"tap "_s };
    return prefixes;
}

const QStringList& recordingControlLabels()
{
    static const QStringList labels { u"start recording"_s, u"stop recording"_s, u"pause recording"_s,
        u"record meeting"_s, u"record this meeting"_s, u"start transcription"_s, u"stop transcription"_s,
        u"enable copilot"_s, u"disable copilot"_s, u"turn on"_s, u"turn off"_s };
    return labels;
}

namespace {

// Boundaries of grapheme clusters strictly inside [0, prefix) depend only on the text up to the boundary's
// right neighbour, so a prefix that does not split a surrogate pair counts them as the whole text would.
qsizetype innerBoundaries(QStringView text, qsizetype prefix, std::optional<qsizetype> stopAt)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.first(prefix).toString());
    qsizetype count = 0;
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < prefix; at = finder.toNextBoundary()) {
        ++count;
        if (stopAt && count > *stopAt)
            break;
    }
    return count;
}

bool startsWithAny(const QString& text, const QStringList& prefixes)
{
    for (const QString& prefix : prefixes) {
        if (text.startsWith(prefix))
            return true;
    }
    return false;
}

bool isHostOf(QStringView host, QStringView webClientHost)
{
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host == webClientHost)
        return true;
    return host.size() > webClientHost.size() && host.endsWith(webClientHost)
        && host.at(host.size() - webClientHost.size() - 1) == u'.';
}

} // namespace

qsizetype userPerceivedLength(QStringView text, std::optional<qsizetype> stopAt)
{
    if (text.isEmpty())
        return 0;
    // Grow the examined prefix so that a long text costs about what the limit needs.
    qsizetype prefix = stopAt ? qMin(text.size(), 2 * (*stopAt + 1) + 16) : text.size();
    for (;;) {
        if (prefix < text.size() && text[prefix - 1].isHighSurrogate())
            ++prefix;
        if (prefix >= text.size())
            return qMin(innerBoundaries(text, text.size(), stopAt) + 1, stopAt ? *stopAt + 1 : text.size());
        const qsizetype count = innerBoundaries(text, prefix, stopAt);
        if (count > *stopAt)
            return *stopAt + 1;
        prefix = qMin(text.size(), prefix * 2);
    }
}

bool isSearchPageTitle(const QString& title)
{
    const QString t = title.toLower();
    const bool isMeetPage = t.endsWith(u"- google"_s) && t.contains(u"meet"_s);
    if (t.endsWith(u"- google"_s) && !isMeetPage)
        return true;
    for (const QString& phrase : searchPagePhrases()) {
        if (isMeetPage && phrase == u"- google"_s)
            continue;
        if (t.contains(phrase))
            return true;
    }
    return false;
}

std::optional<QString> platformNameForURL(const QString& url)
{
    const QString u = url.toLower();
    // Only the host decides: a meeting host named in a path or a query does not make a meeting page.
    QString host = QUrl(u).host();
    if (host.isEmpty() && !u.contains(u"://"_s))
        host = QUrl(u"https://"_s + u).host();
    if (host.isEmpty())
        return std::nullopt;
    if (isHostOf(host, zoomWebClientHost))
        return u"Zoom"_s;
    if (isHostOf(host, teamsBusinessWebClientHost) || isHostOf(host, teamsConsumerWebClientHost))
        return u"Teams"_s;
    if (isHostOf(host, googleMeetWebClientHost))
        return u"Google Meet"_s;
    return std::nullopt;
}

// Counted per signal word: a tree that exposes one control twice (as title and as description) still
// shows only one control.
bool hasTeamsMeetingSignals(const QStringList& texts)
{
    const QStringList& words = teamsMeetingSignalWords();
    QList<bool> seen(words.size(), false);
    int distinct = 0;
    for (const QString& text : texts) {
        const QString t = text.toLower();
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (!seen[i] && t.startsWith(words[i])) {
                seen[i] = true;
                if (++distinct >= 2)
                    return true;
            }
        }
    }
    return false;
}

bool isInterfaceText(const QString& text)
{
    const QString t = text.toLower();
    if (startsWithAny(t, interfaceTextPrefixes()))
        return true;
    if (t.contains(u"profile"_s))
        return true;
    return text.size() > 60 && userPerceivedLength(text, 60) > 60;
}

bool isRecordingControlLabel(const QString& text)
{
    return startsWithAny(text.toLower(), recordingControlLabels());
}

} // namespace MeetingWindowFilters
