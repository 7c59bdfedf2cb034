#pragma once

#include <QObject>
#include <QString>

// Speaks short statements aloud.
class SpeechSynthesizer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Stops whatever is being spoken at once.
    virtual void stopSpeaking() = 0;
    // rate and volume on a 0...1 scale, pitch as a multiplier (1 = normal).
    virtual void speak(const QString& text, double rate, double volume, double pitch) = 0;
    virtual bool isAvailable() const = 0;
};
