#pragma once

#include "platform/SpeechSynthesizer.h"

// Installed voices a test chooses; records what was spoken and stopped. Speech "runs" until the test ends it.
class FakeSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT
public:
    using SpeechSynthesizer::SpeechSynthesizer;

    bool isAvailable() const override { return m_available; }
    bool isSpeaking() const override { return m_speaking; }
    QList<SpeechVoice> voices() const override { return m_voices; }
    std::optional<SpeechVoice> voiceForLanguage(const QString& language) const override
    {
        if (m_languageVoice && m_languageVoice->language == language)
            return m_languageVoice;
        return std::nullopt;
    }
    void stopSpeaking() override
    {
        ++m_stopCount;
        finishSpeaking();
    }
    void speak(const SpeechUtterance& utterance) override
    {
        m_spoken.append(utterance);
        m_speaking = true;
        Q_EMIT speakingChanged(true);
    }

    void setAvailable(bool available) { m_available = available; }
    void setVoices(const QList<SpeechVoice>& voices) { m_voices = voices; }
    // The one voice the language lookup finds (the installed list need not hold it).
    void setLanguageVoice(std::optional<SpeechVoice> voice) { m_languageVoice = std::move(voice); }
    void finishSpeaking()
    {
        if (!m_speaking)
            return;
        m_speaking = false;
        Q_EMIT speakingChanged(false);
    }
    // The engine reports that the statement could not be played, as a broken audio stream does.
    void failSpeaking(const QString& message)
    {
        Q_EMIT speechFailed(message);
        finishSpeaking();
    }
    const QList<SpeechUtterance>& spoken() const { return m_spoken; }
    int stopCount() const { return m_stopCount; }

private:
    bool m_available = true;
    bool m_speaking = false;
    QList<SpeechVoice> m_voices;
    std::optional<SpeechVoice> m_languageVoice;
    QList<SpeechUtterance> m_spoken;
    int m_stopCount = 0;
};
