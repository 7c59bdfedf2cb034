#include "linux/modules/LoadedSpeechSynthesizer.h"

#include "logging/VeyraLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <dlfcn.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
const auto languagePrefix = u"language:"_s;
using CreateFunction = SpeechSynthesizer* (*)(QObject*);
} // namespace

QString LoadedSpeechSynthesizer::defaultModulePath()
{
    // Only the program's own folder: never a path from the environment or the current directory.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(VEYRA_MODULE_DIR_FROM_BIN))
        + u"/libveyra-speech.so"_s;
}

LoadedSpeechSynthesizer::LoadedSpeechSynthesizer(const QString& modulePath, QObject* parent)
    : SpeechSynthesizer(parent)
    , m_modulePath(QDir::cleanPath(modulePath))
{ }

LoadedSpeechSynthesizer::~LoadedSpeechSynthesizer()
{
    // The engine goes first: its thread and sink before the library is left (which stays open for the process).
    delete m_engine;
    m_engine = nullptr;
    if (m_loader.joinable())
        m_loader.join();
    // An engine made after this object stopped waiting for it (its hand-over was queued to a gone receiver).
    delete m_made;
    m_made = nullptr;
}

void LoadedSpeechSynthesizer::startLoading() const
{
    if (m_state != State::notLoaded)
        return;
    m_state = State::loading;
    auto* self = const_cast<LoadedSpeechSynthesizer*>(this);
    const QByteArray path = QFile::encodeName(m_modulePath);
    const bool absolute = QFileInfo(m_modulePath).isAbsolute();
    QThread* mainThread = thread();
    m_loader = std::thread([self, path, absolute, mainThread] {
        QString error;
        SpeechSynthesizer* engine = nullptr;
        if (!absolute) {
            error = u"its path is not absolute"_s;
        } else if (void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL); !handle) {
            error = QString::fromLocal8Bit(dlerror());
        } else if (auto create = reinterpret_cast<CreateFunction>(dlsym(handle, "veyra_speech_create")); !create) {
            error = u"it has no speech engine"_s;
        } else {
            // The engine reads its voices as it is made, which takes a while: made here, then handed to the
            // thread this object lives on, so that the main thread never waits on it.
            engine = create(nullptr);
            engine->moveToThread(mainThread);
        }
        self->m_made = engine;
        QMetaObject::invokeMethod(
            self, [self, error] { self->finishLoading(error); }, Qt::QueuedConnection);
    });
}

void LoadedSpeechSynthesizer::finishLoading(const QString& error)
{
    if (m_loader.joinable())
        m_loader.join();
    SpeechSynthesizer* engine = std::exchange(m_made, nullptr);
    if (!engine) {
        fail(error);
        return;
    }
    engine->setParent(this);
    m_engine = engine;
    m_state = State::loaded;
    connect(m_engine, &SpeechSynthesizer::speakingChanged, this, &SpeechSynthesizer::speakingChanged);
    connect(m_engine, &SpeechSynthesizer::speechFailed, this, &SpeechSynthesizer::speechFailed);
    if (std::optional<SpeechUtterance> waiting = std::exchange(m_waiting, std::nullopt))
        speakWithEngine(*waiting);
}

void LoadedSpeechSynthesizer::fail(const QString& reason)
{
    m_state = State::failed;
    const QString message
        = u"The speech module %1 could not be loaded (%2); objections are not spoken"_s.arg(m_modulePath, reason);
    VeyraLog::appState().error(message);
    if (m_waiting) {
        m_waiting.reset();
        Q_EMIT speechFailed(message);
    }
}

bool LoadedSpeechSynthesizer::isAvailable() const
{
    startLoading();
    switch (m_state) {
    case State::loaded:
        return m_engine->isAvailable();
    case State::failed:
        return false;
    case State::notLoaded:
    case State::loading:
        break;
    }
    // Said before the module has loaded: a statement then waits for it, and a failure to load is told as a failed
    // statement.
    return true;
}

bool LoadedSpeechSynthesizer::isSpeaking() const
{
    return m_waiting.has_value() || (m_engine && m_engine->isSpeaking());
}

QList<SpeechVoice> LoadedSpeechSynthesizer::voices() const
{
    startLoading();
    return m_engine ? m_engine->voices() : QList<SpeechVoice> {};
}

std::optional<SpeechVoice> LoadedSpeechSynthesizer::voiceForLanguage(const QString& language) const
{
    startLoading();
    if (m_engine)
        return m_engine->voiceForLanguage(language);
    if (m_state == State::failed)
        return std::nullopt;
    return SpeechVoice { languagePrefix + language, language, language, 0 };
}

void LoadedSpeechSynthesizer::stopSpeaking()
{
    m_waiting.reset();
    if (m_engine)
        m_engine->stopSpeaking();
}

void LoadedSpeechSynthesizer::speak(const SpeechUtterance& utterance)
{
    startLoading();
    switch (m_state) {
    case State::loaded:
        speakWithEngine(utterance);
        return;
    case State::failed:
        Q_EMIT speechFailed(u"No speech engine is available"_s);
        return;
    case State::notLoaded:
    case State::loading:
        break;
    }
    // The engine tells when it starts speaking.
    m_waiting = utterance;
}

void LoadedSpeechSynthesizer::speakWithEngine(SpeechUtterance utterance)
{
    // A voice named by its language while the engine was loading is the engine's voice for that language.
    if (utterance.voiceIdentifier && utterance.voiceIdentifier->startsWith(languagePrefix)) {
        const std::optional<SpeechVoice> voice
            = m_engine->voiceForLanguage(utterance.voiceIdentifier->mid(languagePrefix.size()));
        utterance.voiceIdentifier = voice ? std::optional(voice->identifier) : std::nullopt;
    }
    m_engine->speak(utterance);
}
