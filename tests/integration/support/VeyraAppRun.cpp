#include "integration/support/VeyraAppRun.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

VeyraAppRun::VeyraAppRun(QObject* parent)
    : QObject(parent)
    , m_environment(QProcessEnvironment::systemEnvironment())
{
    m_environment.insert(u"XDG_CONFIG_HOME"_s, configDir());
    m_environment.insert(u"XDG_STATE_HOME"_s, stateDir());
    // Sound clients find the server in the session's runtime folder, which the program no longer shares.
    const QString pulse = qEnvironmentVariable("XDG_RUNTIME_DIR") + u"/pulse/native"_s;
    if (!m_environment.contains(u"PULSE_SERVER"_s) && QFile::exists(pulse))
        m_environment.insert(u"PULSE_SERVER"_s, u"unix:"_s + pulse);
    m_environment.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir());
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    connect(&m_process, &QProcess::readyRead, this, [this] {
        const QByteArray chunk = m_process.readAll();
        m_output += chunk;
        // Kept on the test's own console too, so that a failure shows what the program said.
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stderr);
    });
}

VeyraAppRun::~VeyraAppRun()
{
    for (QProcess* process : { &m_process, &m_focusListener }) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(3000);
        }
    }
}

QString VeyraAppRun::binary()
{
#ifdef VEYRA_APP_BINARY
    return QStringLiteral(VEYRA_APP_BINARY);
#else
    return {};
#endif
}

QString VeyraAppRun::configDir() const
{
    return home() + u"/config"_s;
}
QString VeyraAppRun::stateDir() const
{
    return home() + u"/state"_s;
}
QString VeyraAppRun::runtimeDir() const
{
    return home() + u"/runtime"_s;
}
QString VeyraAppRun::defaultsPath() const
{
    return configDir() + u"/Veyra/defaults.json"_s;
}
QString VeyraAppRun::logPath() const
{
    return stateDir() + u"/Veyra/Logs/veyra.log"_s;
}

void VeyraAppRun::writeDefaults(const QByteArray& json) const
{
    QDir().mkpath(configDir() + u"/Veyra"_s);
    QFile file(defaultsPath());
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(json);
}

void VeyraAppRun::writeOnboardingDone() const
{
    writeDefaults(R"({"hasCompletedOnboarding": {"type": "bool", "value": true}})");
}

bool VeyraAppRun::start(const QStringList& arguments)
{
#ifdef VEYRA_TEST_FOCUS_LISTENER
    if (m_focusListener.state() == QProcess::NotRunning && qEnvironmentVariableIsSet("VEYRA_RIG")) {
        connect(&m_focusListener, &QProcess::readyReadStandardOutput, this,
            [this] { m_focusOutput += m_focusListener.readAllStandardOutput(); });
        m_focusListener.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_focusListener.start(QStringLiteral(VEYRA_TEST_FOCUS_LISTENER), {});
        // Registered before the program starts, so that its bridge sends focus events from its first window on.
        if (!QTest::qWaitFor(
                [this] {
                    return m_focusOutput.startsWith("listening\n") || m_focusListener.state() == QProcess::NotRunning;
                },
                5000))
            std::fputs("VeyraAppRun: the focus listener did not start\n", stderr);
    }
#endif
    m_process.setProcessEnvironment(m_environment);
    m_sinceStart.start();
    m_process.start(binary(), arguments);
    return m_process.waitForStarted(5000);
}

QStringList VeyraAppRun::focusChanges() const
{
    QStringList changes;
    for (const QByteArray& line : m_focusOutput.split('\n'))
        if (line.startsWith("focused "))
            changes.append(QString::fromUtf8(line.mid(8)));
    return changes;
}

QString VeyraAppRun::strayFocus(qsizetype from) const
{
    const QStringList changes = focusChanges().mid(from);
    for (const QString& change : changes) {
        const QStringList fields = change.split(u'\t');
        if (fields.size() < 3 || fields.at(1).trimmed().isEmpty() || fields.at(2) != u"showing"_s)
            return change + u" (of: "_s + changes.join(u"; "_s) + u")"_s;
    }
    return {};
}

bool VeyraAppRun::waitForOutput(const QRegularExpression& pattern, int timeoutMs)
{
    return QTest::qWaitFor([&] { return pattern.match(output()).hasMatch(); }, timeoutMs);
}

bool VeyraAppRun::waitForOutput(const QString& text, int timeoutMs)
{
    return QTest::qWaitFor([&] { return output().contains(text); }, timeoutMs);
}

int VeyraAppRun::outputCount(const QString& text) const
{
    return int(output().count(text));
}

QString VeyraAppRun::sessionBusName() const
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!bus || !isRunning())
        return {};
    // The program has more than one connection (the calendar library keeps one of its own): the one meant is the
    // main thread's, which offers the tray icon.
    const QString trayName = u"org.kde.StatusNotifierItem-%1-1"_s.arg(pid());
    const QString owner = bus->serviceOwner(trayName).value();
    if (!owner.isEmpty() && bus->servicePid(owner).value() == uint(pid()))
        return owner;
    return {};
}

bool VeyraAppRun::waitForExit(int timeoutMs)
{
    if (!isRunning())
        return true;
    return QTest::qWaitFor([&] { return !isRunning(); }, timeoutMs);
}

bool VeyraAppRun::stop(int timeoutMs)
{
    if (isRunning()) {
        m_process.terminate();
        if (!waitForExit(timeoutMs)) {
            m_process.kill();
            m_process.waitForFinished(3000);
            return false;
        }
    }
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}
