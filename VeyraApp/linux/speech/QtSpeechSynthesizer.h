#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QByteArray>
#include <QList>
#include <QThread>
#include <memory>
#include <optional>

class QAudioFormat;
class QAudioSink;
class QBuffer;
class QLibrary;
class FliteWorker;
struct cst_voice_struct;

// Speech synthesized by flite with its installed voices and played through Qt Multimedia's default audio output.
// Qt 6.4's own flite engine streams each chunk flite gives and takes the empty last chunk flite often gives for a
// write failure, so it stops the sound and loses the rest of the statement: this class has flite make the whole
// wave, then plays it. One per process: flite's voices are shared by the whole process.
class QtSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT

public:
    explicit QtSpeechSynthesizer(QObject* parent = nullptr);
    ~QtSpeechSynthesizer() override;

    bool isAvailable() const override;
    bool isSpeaking() const override;
    QList<SpeechVoice> voices() const override;
    std::optional<SpeechVoice> voiceForLanguage(const QString& language) const override;
    void stopSpeaking() override;
    void speak(const SpeechUtterance& utterance) override;

    // flite's duration stretch for the 0...1 rate (0.5 normal): 3 at the slowest, 1 at normal, 3/7 at the fastest.
    static double durationStretch(double rate);

private:
    struct InstalledVoice {
        SpeechVoice voice;
        cst_voice_struct* engineVoice = nullptr;
        void (*unregister)(cst_voice_struct*) = nullptr;
        std::shared_ptr<QLibrary> library;
        std::optional<double> defaultPitch; // the voice's own mean pitch in Hz, where it sets one
    };
    void loadVoices();
    void play(quint64 generation, const QAudioFormat& format, const QByteArray& samples);
    void onSinkState(quint64 generation, int state);
    void fail(const QString& message);
    void setSpeaking(bool speaking);
    void releaseSink();

    QList<InstalledVoice> m_voices;
    QThread m_thread;
    FliteWorker* m_worker = nullptr; // lives on m_thread
    // Each statement gets the next number; a wave or sink state of an earlier one is ignored.
    quint64 m_generation = 0;
    bool m_speaking = false;
    double m_volume = 1.0;
    QAudioSink* m_sink = nullptr;
    QBuffer* m_wave = nullptr;
};
