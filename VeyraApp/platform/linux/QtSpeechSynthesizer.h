#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QElapsedTimer>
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
    void sayNow(const SpeechUtterance& utterance);
    void onEngineState(int state);

    QTextToSpeech* m_engine = nullptr;
    bool m_started = false;
    bool m_speaking = false;
    // Qt 6.4's flite engine crashes when it is stopped while it is still synthesizing a statement, and when a
    // statement is queued behind a stop that has not taken effect: a stop waits until the statement has been
    // synthesizing for a while, and a statement given meanwhile waits for the engine to report the stop.
    static constexpr int synthesisGuardMilliseconds = 500;
    void stopEngine();
    bool m_stopPending = false;
    std::optional<SpeechUtterance> m_waiting;
    QElapsedTimer m_sinceSay;
    mutable std::optional<QList<InstalledVoice>> m_voices;
};
