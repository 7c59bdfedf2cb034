#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QHash>
#include <QLocale>
#include <QVoice>
#include <optional>

class QTextToSpeech;

// Speech through Qt's text-to-speech engines (flite by default, speech-dispatcher where installed).
class QtSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT

public:
    // The engine's default when `engine` is empty.
    explicit QtSpeechSynthesizer(const QString& engine = QString(), QObject* parent = nullptr);
    ~QtSpeechSynthesizer() override;

    bool isAvailable() const override;
    bool isSpeaking() const override;
    QList<SpeechVoice> voices() const override;
    std::optional<SpeechVoice> voiceForLanguage(const QString& language) const override;
    void stopSpeaking() override;
    void speak(const SpeechUtterance& utterance) override;

    // The 0...1 rate (0.5 normal) and the pitch multiplier on Qt's -1...1 scales, where 0 is normal.
    static double engineRate(double rate);
    static double enginePitch(double pitchMultiplier);

private:
    struct InstalledVoice {
        SpeechVoice voice;
        QLocale locale;
        QVoice engineVoice;
    };
    void loadVoices() const;

    QTextToSpeech* m_engine = nullptr;
    bool m_speaking = false;
    mutable std::optional<QList<InstalledVoice>> m_voices;
};
