#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QString>
#include <optional>
#include <thread>

// Speech from the speech module (flite and Qt Multimedia), loaded at the first use rather than at start: the
// library and what it links are opened on a thread of its own, so that the main thread does not wait on the disk.
// Until the engine is there, a statement waits for it; a voice asked for by language is named by that language and
// picked from the engine's voices once it has loaded. A module that is missing or broken is logged once and gives
// no speech.
class LoadedSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT

public:
    // The module beside the program: `libveyra-speech.so` in its module folder.
    static QString defaultModulePath();

    explicit LoadedSpeechSynthesizer(const QString& modulePath = defaultModulePath(), QObject* parent = nullptr);
    ~LoadedSpeechSynthesizer() override;

    bool isAvailable() const override;
    bool isSpeaking() const override;
    QList<SpeechVoice> voices() const override;
    std::optional<SpeechVoice> voiceForLanguage(const QString& language) const override;
    void stopSpeaking() override;
    void speak(const SpeechUtterance& utterance) override;

    // Whether the engine has been made (for tests: nothing is loaded before the first use).
    bool hasLoaded() const { return m_engine != nullptr; }

private:
    enum class State { notLoaded, loading, loaded, failed };
    void startLoading() const;
    void finishLoading(const QString& error);
    void fail(const QString& reason);
    void speakWithEngine(SpeechUtterance utterance);

    QString m_modulePath;
    mutable State m_state = State::notLoaded;
    mutable std::thread m_loader;
    SpeechSynthesizer* m_engine = nullptr; // a child, made by the module
    // Made by the loading thread and set before it ends; taken once the thread has been joined.
    SpeechSynthesizer* m_made = nullptr;
    std::optional<SpeechUtterance> m_waiting;
};
