#include "linux/speech/QtSpeechSynthesizer.h"

#include "logging/VeyraLog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QLibrary>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

extern "C" {
#include <flite/flite.h>
}

using namespace Qt::StringLiterals;

namespace {
const char* const durationStretchFeature = "duration_stretch";
const char* const pitchFeature = "int_f0_target_mean";
// After the last sample has been handed over, the audio server still plays what it holds.
constexpr int tailMilliseconds = 500;

QStringList libraryDirectories()
{
    QStringList directories = qEnvironmentVariable("LD_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts);
    directories << u"/usr/lib/x86_64-linux-gnu"_s << u"/usr/lib/aarch64-linux-gnu"_s << u"/usr/lib64"_s << u"/usr/lib"_s
                << u"/usr/local/lib"_s;
    directories.removeDuplicates();
    return directories;
}
} // namespace

// Makes whole waves with flite on a thread of its own; flite's voices are used by no other thread meanwhile.
class FliteWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE void synthesize(quint64 generation, void* voice, const QString& text, double stretch, double pitch)
    {
        // The first statement connects Qt's audio to the sound server here, off the main thread, which then only
        // opens the stream.
        static const bool audioConnected = !QMediaDevices::defaultAudioOutput().isNull();
        Q_UNUSED(audioConnected);
        auto* engineVoice = static_cast<cst_voice*>(voice);
        feat_set_float(engineVoice->features, durationStretchFeature, float(stretch));
        if (pitch > 0)
            feat_set_float(engineVoice->features, pitchFeature, float(pitch));
        cst_wave* wave = flite_text_to_wave(text.toUtf8().constData(), engineVoice);
        QAudioFormat format;
        QByteArray samples;
        if (wave && cst_wave_num_samples(wave) > 0) {
            format.setSampleFormat(QAudioFormat::Int16);
            format.setSampleRate(cst_wave_sample_rate(wave));
            format.setChannelCount(cst_wave_num_channels(wave));
            samples = QByteArray(reinterpret_cast<const char*>(cst_wave_samples(wave)),
                qsizetype(cst_wave_num_samples(wave)) * cst_wave_num_channels(wave) * qsizetype(sizeof(short)));
        }
        if (wave)
            delete_wave(wave);
        Q_EMIT synthesized(generation, format, samples);
    }

Q_SIGNALS:
    // The statement's number, the wave's format and its samples; no samples when flite made no sound of the text.
    void synthesized(quint64, const QAudioFormat&, const QByteArray&);
};

QtSpeechSynthesizer::QtSpeechSynthesizer(QObject* parent)
    : SpeechSynthesizer(parent)
{
    flite_init();
    loadVoices();
    if (m_voices.isEmpty()) {
        VeyraLog::appState().notice(u"No flite voice is installed; objections are not spoken"_s);
        return;
    }
    m_worker = new FliteWorker;
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &FliteWorker::synthesized, this, &QtSpeechSynthesizer::play);
    m_thread.setObjectName(u"speech"_s);
    m_thread.start();
}

QtSpeechSynthesizer::~QtSpeechSynthesizer()
{
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    releaseSink();
    for (const InstalledVoice& installed : std::as_const(m_voices))
        installed.unregister(installed.engineVoice);
}

void QtSpeechSynthesizer::loadVoices()
{
    // The voices flite installs as libraries, libflite_cmu_us_<name>.so.1, each with its register function.
    static const QRegularExpression pattern(u"^libflite_cmu_us_([a-z0-9]+)\\.so\\.1$"_s);
    QStringList seen;
    for (const QString& directory : libraryDirectories()) {
        const QStringList files = QDir(directory).entryList({ u"libflite_cmu_us_*.so.1"_s }, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const QRegularExpressionMatch match = pattern.match(file);
            if (!match.hasMatch() || seen.contains(match.captured(1)))
                continue;
            const QString name = match.captured(1);
            auto library = std::make_shared<QLibrary>(QDir(directory).filePath(file));
            using Register = cst_voice* (*)(const char*);
            using Unregister = void (*)(cst_voice*);
            const auto registerVoice
                = reinterpret_cast<Register>(library->resolve(QByteArray("register_cmu_us_" + name.toLatin1())));
            const auto unregisterVoice
                = reinterpret_cast<Unregister>(library->resolve(QByteArray("unregister_cmu_us_" + name.toLatin1())));
            if (!registerVoice || !unregisterVoice) {
                VeyraLog::appState().notice(
                    u"The flite voice "_s + file + u" did not load: "_s + library->errorString());
                continue;
            }
            cst_voice* voice = registerVoice(nullptr);
            if (!voice)
                continue;
            seen.append(name);
            InstalledVoice installed;
            installed.voice = { u"en-US/"_s + name, name, u"en-US"_s, 0 };
            installed.engineVoice = voice;
            installed.unregister = unregisterVoice;
            installed.library = std::move(library);
            if (feat_present(voice->features, pitchFeature))
                installed.defaultPitch = feat_float(voice->features, pitchFeature);
            m_voices.append(std::move(installed));
        }
    }
}

bool QtSpeechSynthesizer::isAvailable() const
{
    return !m_voices.isEmpty();
}

bool QtSpeechSynthesizer::isSpeaking() const
{
    return m_speaking;
}

QList<SpeechVoice> QtSpeechSynthesizer::voices() const
{
    QList<SpeechVoice> voices;
    for (const InstalledVoice& installed : m_voices)
        voices.append(installed.voice);
    return voices;
}

std::optional<SpeechVoice> QtSpeechSynthesizer::voiceForLanguage(const QString& language) const
{
    for (const InstalledVoice& installed : m_voices) {
        if (installed.voice.language == language)
            return installed.voice;
    }
    return std::nullopt;
}

double QtSpeechSynthesizer::durationStretch(double rate)
{
    const double engineRate = std::clamp((rate - 0.5) * 2.0, -1.0, 1.0);
    if (engineRate < 0)
        return 1.0 - engineRate * 2.0;
    return 1.0 - engineRate * (100.0 / 175.0);
}

void QtSpeechSynthesizer::speak(const SpeechUtterance& utterance)
{
    if (!isAvailable())
        return;
    stopSpeaking();
    const InstalledVoice* chosen = &m_voices.first();
    if (utterance.voiceIdentifier) {
        const auto found = std::find_if(m_voices.cbegin(), m_voices.cend(),
            [&](const InstalledVoice& installed) { return installed.voice.identifier == *utterance.voiceIdentifier; });
        if (found != m_voices.cend())
            chosen = &*found;
    }
    double pitch = 0;
    if (chosen->defaultPitch && utterance.pitchMultiplier > 0)
        pitch = *chosen->defaultPitch * std::clamp(utterance.pitchMultiplier, 0.5, 2.0);
    m_volume = std::clamp(utterance.volume, 0.0, 1.0);
    setSpeaking(true);
    QMetaObject::invokeMethod(m_worker, "synthesize", Qt::QueuedConnection, Q_ARG(quint64, ++m_generation),
        Q_ARG(void*, chosen->engineVoice), Q_ARG(QString, utterance.text),
        Q_ARG(double, durationStretch(utterance.rate)), Q_ARG(double, pitch));
}

void QtSpeechSynthesizer::stopSpeaking()
{
    ++m_generation;
    releaseSink();
    setSpeaking(false);
}

void QtSpeechSynthesizer::play(quint64 generation, const QAudioFormat& format, const QByteArray& samples)
{
    if (generation != m_generation)
        return;
    if (samples.isEmpty()) {
        fail(u"The speech engine made no sound of the statement."_s);
        return;
    }
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        fail(u"No audio output device."_s);
        return;
    }
    releaseSink();
    m_wave = new QBuffer(this);
    m_wave->setData(samples);
    m_wave->open(QIODevice::ReadOnly);
    m_sink = new QAudioSink(device, format, this);
    m_sink->setVolume(m_volume);
    connect(m_sink, &QAudioSink::stateChanged, this,
        [this, generation](QAudio::State state) { onSinkState(generation, int(state)); });
    m_sink->start(m_wave);
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError)
        fail(u"The audio output did not open."_s);
}

void QtSpeechSynthesizer::onSinkState(quint64 generation, int state)
{
    if (generation != m_generation || !m_sink)
        return;
    const QAudio::Error error = m_sink->error();
    if (state == QAudio::IdleState && m_wave && m_wave->atEnd()) {
        // Every sample was handed over: the statement ends once the server has played its buffer.
        QTimer::singleShot(tailMilliseconds, this, [this, generation] {
            if (generation != m_generation)
                return;
            releaseSink();
            setSpeaking(false);
        });
    } else if (state == QAudio::StoppedState && error != QAudio::NoError) {
        fail(u"The audio stream failed (error "_s + QString::number(int(error)) + u")."_s);
    }
}

void QtSpeechSynthesizer::fail(const QString& message)
{
    ++m_generation;
    releaseSink();
    VeyraLog::appState().error(u"Speech failed: "_s + message);
    Q_EMIT speechFailed(message);
    setSpeaking(false);
}

void QtSpeechSynthesizer::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    Q_EMIT speakingChanged(speaking);
}

void QtSpeechSynthesizer::releaseSink()
{
    if (m_sink) {
        m_sink->disconnect(this);
        m_sink->stop();
        delete std::exchange(m_sink, nullptr);
    }
    delete std::exchange(m_wave, nullptr);
}

#include "QtSpeechSynthesizer.moc"
