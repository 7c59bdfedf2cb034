#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// One installed voice.
struct SpeechVoice {
    QString identifier; // what `SpeechUtterance::voiceIdentifier` names
    QString name;
    QString language; // BCP 47 with a hyphen: "en-US", "en-GB"
    int quality = 0; // higher is better; engines that report none give 0
};

// One statement to speak. Rate and volume on a 0...1 scale (0.5 is the normal rate), pitch a multiplier.
struct SpeechUtterance {
    QString text;
    std::optional<QString> voiceIdentifier; // none: the engine's default voice
    double rate = 0.5;
    double volume = 1.0;
    double pitchMultiplier = 1.0;
};

// Speaks short statements aloud; speaking runs on after `speak` returns.
class SpeechSynthesizer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // False when no speech engine could be started.
    virtual bool isAvailable() const = 0;
    virtual bool isSpeaking() const = 0;
    // Every installed voice, in the engine's order.
    virtual QList<SpeechVoice> voices() const = 0;
    // The engine's voice for a language code such as "en-US", if it has one.
    virtual std::optional<SpeechVoice> voiceForLanguage(const QString& language) const = 0;
    // Stops whatever is being spoken at once, not at the end of a word.
    virtual void stopSpeaking() = 0;
    virtual void speak(const SpeechUtterance& utterance) = 0;

Q_SIGNALS:
    // Fires when speech starts and when it ends or is stopped.
    void speakingChanged(bool speaking);
    // Fires when a statement given to `speak` could not be spoken, or not to its end (no sound, a broken
    // stream); `message` says why. Speech taken back by `stopSpeaking` is no failure.
    void speechFailed(const QString& message);
};
