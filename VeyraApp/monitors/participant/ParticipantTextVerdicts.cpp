#include "monitors/participant/ParticipantTextVerdicts.h"

#include "monitors/participant/MeetingWindowFilters.h"

ParticipantTextVerdicts::Verdict ParticipantTextVerdicts::match(const QString& platformName, const QString& text)
{
    Verdict verdict;
    verdict.bot = ParticipantNameMatching::matchParticipant(text);
    if (verdict.bot && verdict.bot->confidence < interfaceTextConfidenceLimit
        && MeetingWindowFilters::isInterfaceText(text))
        verdict.bot.reset();
    verdict.banner = firstRecordingBannerRow(text.toLower(), platformName);
    if (verdict.banner && MeetingWindowFilters::isRecordingControlLabel(text))
        verdict.banner = nullptr;
    return verdict;
}

QList<ParticipantTextVerdicts::Verdict> ParticipantTextVerdicts::verdictsOf(
    const QString& platformName, const QStringList& texts)
{
    QHash<QString, Kept>& known = m_kept[platformName];
    QList<Verdict> verdicts;
    verdicts.reserve(texts.size());
    for (const QString& text : texts) {
        auto found = known.find(text);
        if (found == known.end())
            found = known.insert(text, { match(platformName, text), 0 });
        found->read = m_read;
        verdicts.append(found->verdict);
    }
    return verdicts;
}

void ParticipantTextVerdicts::endRead()
{
    for (auto platform = m_kept.begin(); platform != m_kept.end();) {
        for (auto it = platform->begin(); it != platform->end();)
            it = it->read == m_read ? std::next(it) : platform->erase(it);
        platform = platform->isEmpty() ? m_kept.erase(platform) : std::next(platform);
    }
    ++m_read;
}

qsizetype ParticipantTextVerdicts::keptCount() const
{
    qsizetype count = 0;
    for (const QHash<QString, Kept>& platform : m_kept)
        count += platform.size();
    return count;
}
