// The speech module's one entry: the program loads this library at the first objection it speaks.
#include "linux/speech/QtSpeechSynthesizer.h"

extern "C" __attribute__((visibility("default"))) SpeechSynthesizer* veyra_speech_create(QObject* parent)
{
    return new QtSpeechSynthesizer(parent);
}
