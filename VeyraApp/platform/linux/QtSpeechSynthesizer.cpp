#include "platform/linux/QtSpeechSynthesizer.h"

#include "logging/VeyraLog.h"

#include <QTextToSpeech>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
QString languageCode(const QLocale& locale)
{
    return locale.name().replace(u'_', u'-');
}
} // namespace

QtSpeechSynthesizer::QtSpeechSynthesizer(const QString& engine, QObject* parent)
    : SpeechSynthesizer(parent)
{
    if (QTextToSpeech::availableEngines().isEmpty()) {
        VeyraLog::appState().notice(u"No text-to-speech engine is installed"_s);
        return;
    }
    m_engine = engine.isEmpty() ? new QTextToSpeech(this) : new QTextToSpeech(engine, this);
    connect(m_engine, &QTextToSpeech::stateChanged, this,
        [this](QTextToSpeech::State state) { onEngineState(int(state)); });
    connect(m_engine, &QTextToSpeech::errorOccurred, this, [this](QTextToSpeech::ErrorReason, const QString& message) {
        VeyraLog::appState().error(u"Speech failed: "_s + message);
        Q_EMIT speechFailed(message);
    });
    m_started = m_engine->state() != QTextToSpeech::Error;
    if (!m_started)
        VeyraLog::appState().notice(u"The text-to-speech engine did not start: "_s + m_engine->errorString());
}

QtSpeechSynthesizer::~QtSpeechSynthesizer() = default;

void QtSpeechSynthesizer::onEngineState(int state)
{
    const bool speaking = state == QTextToSpeech::Speaking;
    if (!speaking && m_stopPending) {
        m_stopPending = false;
        if (m_waiting) {
            const SpeechUtterance waiting = *std::exchange(m_waiting, std::nullopt);
            QTimer::singleShot(0, this, [this, waiting] { speak(waiting); });
        }
    }
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    Q_EMIT speakingChanged(speaking);
}

bool QtSpeechSynthesizer::isAvailable() const
{
    // A statement that failed to play leaves the engine in its error state; the next one may well play.
    return m_engine && m_started;
}

bool QtSpeechSynthesizer::isSpeaking() const
{
    return m_engine && m_engine->state() == QTextToSpeech::Speaking;
}

void QtSpeechSynthesizer::loadVoices() const
{
    if (m_voices)
        return;
    m_voices.emplace();
    if (!isAvailable())
        return;
    // The engine lists the voices of its current locale only: walk them all, then put the locale back.
    const QLocale current = m_engine->locale();
    const QVoice currentVoice = m_engine->voice();
    for (const QLocale& locale : m_engine->availableLocales()) {
        m_engine->setLocale(locale);
        for (const QVoice& voice : m_engine->availableVoices()) {
            const QString code = languageCode(voice.locale() == QLocale::c() ? locale : voice.locale());
            m_voices->append({ { code + u'/' + voice.name(), voice.name(), code, 0 }, locale, voice });
        }
    }
    m_engine->setLocale(current);
    m_engine->setVoice(currentVoice);
}

QList<SpeechVoice> QtSpeechSynthesizer::voices() const
{
    loadVoices();
    QList<SpeechVoice> voices;
    for (const InstalledVoice& installed : *m_voices)
        voices.append(installed.voice);
    return voices;
}

std::optional<SpeechVoice> QtSpeechSynthesizer::voiceForLanguage(const QString& language) const
{
    loadVoices();
    for (const InstalledVoice& installed : *m_voices) {
        if (installed.voice.language == language)
            return installed.voice;
    }
    return std::nullopt;
}

void QtSpeechSynthesizer::stopSpeaking()
{
    if (!m_engine)
        return;
    m_waiting.reset();
    const QTextToSpeech::State state = m_engine->state();
    if (m_stopPending || (state != QTextToSpeech::Speaking && state != QTextToSpeech::Paused))
        return;
    m_stopPending = true;
    const qint64 since = m_sinceSay.isValid() ? m_sinceSay.elapsed() : synthesisGuardMilliseconds;
    if (since >= synthesisGuardMilliseconds)
        stopEngine();
    else
        QTimer::singleShot(int(synthesisGuardMilliseconds - since), this, &QtSpeechSynthesizer::stopEngine);
}

void QtSpeechSynthesizer::stopEngine()
{
    m_engine->stop(QTextToSpeech::BoundaryHint::Immediate);
    // An engine that never reports the stop does not hold the next statement back for long.
    QTimer::singleShot(1000, this, [this] {
        if (m_stopPending)
            onEngineState(int(QTextToSpeech::Ready));
    });
}

double QtSpeechSynthesizer::engineRate(double rate)
{
    return std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
}

double QtSpeechSynthesizer::enginePitch(double pitchMultiplier)
{
    if (!(pitchMultiplier > 0))
        return 0.0;
    return std::clamp(std::log2(pitchMultiplier), -1.0, 1.0);
}

void QtSpeechSynthesizer::speak(const SpeechUtterance& utterance)
{
    if (!isAvailable())
        return;
    if (m_stopPending) {
        m_waiting = utterance;
        return;
    }
    sayNow(utterance);
}

void QtSpeechSynthesizer::sayNow(const SpeechUtterance& utterance)
{
    if (utterance.voiceIdentifier) {
        loadVoices();
        const auto found = std::find_if(m_voices->cbegin(), m_voices->cend(),
            [&](const InstalledVoice& installed) { return installed.voice.identifier == *utterance.voiceIdentifier; });
        if (found != m_voices->cend()) {
            if (m_engine->locale() != found->locale)
                m_engine->setLocale(found->locale);
            m_engine->setVoice(found->engineVoice);
        }
    }
    m_engine->setRate(engineRate(utterance.rate));
    m_engine->setVolume(std::clamp(utterance.volume, 0.0, 1.0));
    m_engine->setPitch(enginePitch(utterance.pitchMultiplier));
    m_sinceSay.start();
    m_engine->say(utterance.text);
}
