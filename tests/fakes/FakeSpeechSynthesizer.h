#pragma once

#include "platform/SpeechSynthesizer.h"

#include <QList>

// Records what it was asked to say.
class FakeSpeechSynthesizer final : public SpeechSynthesizer {
    Q_OBJECT
public:
    struct Utterance {
        QString text;
        double rate;
        double volume;
        double pitch;
    };
    using SpeechSynthesizer::SpeechSynthesizer;

    void stopSpeaking() override { ++m_stopCount; }
    void speak(const QString& text, double rate, double volume, double pitch) override
    {
        m_spoken.append({ text, rate, volume, pitch });
    }
    bool isAvailable() const override { return m_available; }

    void setAvailable(bool available) { m_available = available; }
    const QList<Utterance>& spoken() const { return m_spoken; }
    int stopCount() const { return m_stopCount; }

private:
    QList<Utterance> m_spoken;
    int m_stopCount = 0;
    bool m_available = true;
};
