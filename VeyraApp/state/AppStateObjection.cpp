#include "logging/VeyraLog.h"
#include "model/RawValue.h"
#include "platform/Clock.h"
#include "platform/Pasteboard.h"
#include "platform/SpeechSynthesizer.h"
#include "state/AppState.h"
#include "state/NotificationManager.h"
#include "state/ObjectionTemplates.h"

#include <QUuid>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr double objectionSpeechRate = 0.48;
constexpr double objectionSpeechVolume = 0.85;
constexpr double objectionSpeechPitch = 1.0;

std::optional<QString> noneIfEmpty(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

void AppState::recordObjection(std::optional<ObjectionTemplate> objectionTemplate,
    const std::optional<QString>& botName, const std::optional<QString>& meetingContext,
    std::optional<DetectionSource> source)
{
    const ObjectionTemplate used = objectionTemplate.value_or(m_selectedTemplate);
    const ObjectionTemplateTexts& texts = objectionTemplateTexts(used);

    const bool spoken = speakObjection(used);
    const bool copied = m_services.pasteboard.setString(texts.formalText);
    setObjectionOutcome(spoken, copied);

    ObjectionRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    record.timestamp = m_services.clock.now();
    record.templateUsed = texts.title;
    record.botName = botName;
    record.meetingContext = meetingContext;
    record.source = source;
    record.copiedToClipboard = copied;

    QList<ObjectionRecord> log = m_objectionLog;
    log.prepend(std::move(record));
    if (log.size() > objectionLogLimit)
        log.resize(objectionLogLimit);
    setObjectionLog(std::move(log));
    saveObjectionLog();

    setShowingObjectionToast(true);
    QTimer::singleShot(m_objectionToastDuration, this, [this] { setShowingObjectionToast(false); });
}

void AppState::recordObjectionFromView(const QString& botName, const QString& sourceRawValue)
{
    recordObjectionFromView(botName, QString(), sourceRawValue);
}

void AppState::recordObjectionFromView(
    const QString& botName, const QString& meetingContext, const QString& sourceRawValue)
{
    std::optional<DetectionSource> source;
    if (!sourceRawValue.isEmpty()) {
        source = fromRawValue<DetectionSource>(sourceRawValue);
        if (!source)
            VeyraLog::appState().error(u"Objection filed with an unknown source; filed without one"_s);
    }
    recordObjection(std::nullopt, noneIfEmpty(botName), noneIfEmpty(meetingContext), source);
}

bool AppState::speakObjection(ObjectionTemplate objectionTemplate)
{
    SpeechSynthesizer& synthesizer = m_services.speech;
    if (!synthesizer.isAvailable()) {
        VeyraLog::appState().notice(u"No speech engine is available; the objection is not spoken"_s);
        return false;
    }
    if (synthesizer.isSpeaking())
        synthesizer.stopSpeaking();

    SpeechUtterance utterance;
    utterance.text = objectionTemplateTexts(objectionTemplate).spokenText;

    QList<SpeechVoice> english;
    for (const SpeechVoice& voice : synthesizer.voices()) {
        if (voice.language.startsWith(u"en"_s))
            english.append(voice);
    }
    std::stable_sort(english.begin(), english.end(),
        [](const SpeechVoice& a, const SpeechVoice& b) { return a.quality > b.quality; });
    if (!english.isEmpty()) {
        utterance.voiceIdentifier = english.first().identifier;
    } else if (const std::optional<SpeechVoice> fallback = synthesizer.voiceForLanguage(u"en-US"_s)) {
        utterance.voiceIdentifier = fallback->identifier;
    }

    utterance.rate = objectionSpeechRate;
    utterance.volume = objectionSpeechVolume;
    utterance.pitchMultiplier = objectionSpeechPitch;
    synthesizer.speak(utterance);
    return true;
}

void AppState::wireSpeech()
{
    // The synthesizer logs why.
    connect(&m_services.speech, &SpeechSynthesizer::speechFailed, this,
        [this](const QString&) { setObjectionOutcome(false, m_objectionCopied); });
}

void AppState::setObjectionOutcome(bool spoken, bool copied)
{
    m_objectionSpoken = spoken;
    m_objectionCopied = copied;
    Q_EMIT objectionToastSubtitleChanged(objectionToastSubtitle());
}

QString AppState::objectionToastSubtitle() const
{
    if (m_objectionSpoken && m_objectionCopied)
        return u"Statement spoken \u00b7 full text copied to clipboard"_s;
    if (m_objectionSpoken)
        return u"Statement spoken \u00b7 copy to clipboard failed"_s;
    if (m_objectionCopied)
        return u"Statement not spoken \u00b7 full text copied to clipboard"_s;
    return u"Statement not spoken \u00b7 copy to clipboard failed"_s;
}

void AppState::handleObjectAction(const QString& notificationIdentifier)
{
    recordObjection(std::nullopt,
        NotificationManager::botNameForIdentifier(
            notificationIdentifier, m_detectedBots, m_calendarDetections, m_participantBotDetections));
    // No Veyra window is open to show the toast: the failed copy is told where the user is looking.
    if (!m_objectionCopied && m_notificationManager)
        m_notificationManager->notifyObjectionNotCopied();
}
