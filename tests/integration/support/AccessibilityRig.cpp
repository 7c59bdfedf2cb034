#include "integration/support/AccessibilityRig.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <QtDebug>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace AccessibilityRig {

namespace {

constexpr int callTimeoutMs = 1000;

QDBusMessage callSession(const QString& method, const QVariantList& arguments, const QString& interface)
{
    auto message = QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, callTimeoutMs);
}

QDBusConnection accessibilityBus()
{
    const QString address = accessibilityBusAddress();
    if (address.isEmpty())
        return QDBusConnection(u"veyra-rig-none"_s);
    const QString name = u"veyra-rig-a11y-"_s + address;
    QDBusConnection connection(name);
    if (connection.isConnected())
        return connection;
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

} // namespace

bool setAccessibilityEnabled(bool enabled)
{
    const QDBusMessage reply
        = callSession(u"Set"_s, { u"org.a11y.Status"_s, u"IsEnabled"_s, QVariant::fromValue(QDBusVariant(enabled)) },
            u"org.freedesktop.DBus.Properties"_s);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning() << "AccessibilityRig: cannot set IsEnabled:" << reply.errorMessage();
        return false;
    }
    return true;
}

bool isAccessibilityEnabled()
{
    const QDBusMessage reply
        = callSession(u"Get"_s, { u"org.a11y.Status"_s, u"IsEnabled"_s }, u"org.freedesktop.DBus.Properties"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

QString accessibilityBusAddress()
{
    const QDBusMessage reply = callSession(u"GetAddress"_s, {}, u"org.a11y.Bus"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toString();
}

namespace {
// The applications registered on the accessibility bus now, by bus name, with their process ids (bus peer
// credentials) in the registry's order.
QList<std::pair<QString, qint64>> registeredApplications()
{
    QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected())
        return {};
    auto message = QDBusMessage::createMethodCall(u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s,
        u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
    const QDBusMessage reply = bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // a(so): read the bus names out of the structure list.
    QList<std::pair<QString, qint64>> applications;
    const QDBusArgument children = reply.arguments().first().value<QDBusArgument>();
    children.beginArray();
    while (!children.atEnd()) {
        QString busName;
        QDBusObjectPath path;
        children.beginStructure();
        children >> busName >> path;
        children.endStructure();
        auto pidCall = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
            u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
        pidCall.setArguments({ busName });
        const QDBusMessage pidReply = bus.call(pidCall, QDBus::Block, callTimeoutMs);
        if (pidReply.type() == QDBusMessage::ReplyMessage && !pidReply.arguments().isEmpty())
            applications.append({ busName, qint64(pidReply.arguments().first().toUInt()) });
    }
    children.endArray();
    return applications;
}
} // namespace

QList<qint64> registeredApplicationPids()
{
    QList<qint64> pids;
    for (const auto& [busName, pid] : registeredApplications())
        pids.append(pid);
    return pids;
}

QString registeredBusNameOf(qint64 pid)
{
    for (const auto& [busName, registered] : registeredApplications()) {
        if (registered == pid)
            return busName;
    }
    return {};
}

bool waitForRegistration(qint64 pid, int timeoutMs)
{
    return QTest::qWaitFor([pid] { return registeredApplicationPids().contains(pid); }, timeoutMs);
}

TestProgram::~TestProgram()
{
    stop();
    // Chromium's helpers may still be closing their files: what stays behind goes with the rig's scratch folder.
    if (m_scratch)
        QDir(m_scratch->path()).removeRecursively();
}

void TestProgram::suspend()
{
    if (isRunning())
        ::kill(static_cast<pid_t>(pid()), SIGSTOP);
}

void TestProgram::resume()
{
    if (isRunning())
        ::kill(static_cast<pid_t>(pid()), SIGCONT);
}

void TestProgram::stop()
{
    if (!isRunning())
        return;
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

namespace {

std::unique_ptr<TestProgram> started(std::unique_ptr<TestProgram> program, int timeoutMs)
{
    QProcess& process = program->process();
    if (!process.waitForStarted(timeoutMs)) {
        qWarning() << "AccessibilityRig: cannot start" << process.program() << process.errorString();
        return nullptr;
    }
    if (!waitForRegistration(program->pid(), timeoutMs)) {
        qWarning() << "AccessibilityRig:" << process.program() << "did not register on the accessibility bus";
        return nullptr;
    }
    return program;
}

} // namespace

bool TestProgram::command(const QString& line, int timeoutMs)
{
    if (!isRunning())
        return false;
    m_process.write(line.toUtf8() + '\n');
    if (!QTest::qWaitFor([this] { return m_process.canReadLine() || !isRunning(); }, timeoutMs)) {
        qWarning() << "AccessibilityRig: no answer to" << line;
        return false;
    }
    const QByteArray answer = m_process.readLine().trimmed();
    if (answer != "ok")
        qWarning() << "AccessibilityRig: answer to" << line << "was" << answer;
    return answer == "ok";
}

namespace {

std::unique_ptr<TestProgram> launchProgram(
    const QString& program, const QStringList& arguments, int timeoutMs, bool commanded)
{
    auto result = std::make_unique<TestProgram>();
    QProcess& process = result->process();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!commanded)
        process.setStandardOutputFile(QProcess::nullDevice());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    environment.insert(u"QT_ACCESSIBILITY"_s, u"1"_s);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    return started(std::move(result), timeoutMs);
}

} // namespace

std::unique_ptr<TestProgram> startProgram(const QString& program, const QStringList& arguments, int timeoutMs)
{
    return launchProgram(program, arguments, timeoutMs, false);
}

std::unique_ptr<TestProgram> startFixtureApp(const QString& name, const QStringList& arguments, int timeoutMs)
{
    return startProgram(QDir(QStringLiteral(VEYRA_TEST_APPS_DIR)).filePath(name), arguments, timeoutMs);
}

std::unique_ptr<TestProgram> startCommandedFixtureApp(const QString& name, const QStringList& arguments, int timeoutMs)
{
    return launchProgram(QDir(QStringLiteral(VEYRA_TEST_APPS_DIR)).filePath(name), arguments, timeoutMs, true);
}

QStringList chromiumArguments(const QString& userDataDir)
{
    QStringList arguments;
    if (::geteuid() == 0)
        arguments << u"--no-sandbox"_s;
    arguments << u"--user-data-dir="_s + userDataDir << u"--no-first-run"_s << u"--disable-gpu"_s
              << u"--disable-background-networking"_s << u"--disable-component-update"_s << u"--disable-sync"_s
              << u"--disable-default-apps"_s << u"--password-store=basic"_s << u"--force-renderer-accessibility"_s;
    return arguments;
}

std::unique_ptr<TestProgram> launchChromium(
    const QUrl& url, const QStringList& extraArguments, int timeoutMs, bool forceAccessibility);

std::unique_ptr<TestProgram> startChromium(const QUrl& url, const QStringList& extraArguments, int timeoutMs)
{
    return launchChromium(url, extraArguments, timeoutMs, true);
}

std::unique_ptr<TestProgram> startChromiumWithoutAccessibilityFlag(const QUrl& url, int timeoutMs)
{
    return launchChromium(url, {}, timeoutMs, false);
}

std::unique_ptr<TestProgram> launchChromium(
    const QUrl& url, const QStringList& extraArguments, int timeoutMs, bool forceAccessibility)
{
    auto result = std::make_unique<TestProgram>();
    result->m_scratch = std::make_unique<QTemporaryDir>();
    result->m_scratch->setAutoRemove(false);
    if (!result->m_scratch->isValid()) {
        qWarning() << "AccessibilityRig: no scratch folder for Chromium";
        return nullptr;
    }
    QString program = QStandardPaths::findExecutable(u"chromium"_s);
    if (program.isEmpty()) {
        qWarning() << "AccessibilityRig: chromium is not installed";
        return nullptr;
    }
    QProcess& process = result->process();
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardOutputFile(result->m_scratch->filePath(u"chromium.log"_s));
    process.setStandardErrorFile(result->m_scratch->filePath(u"chromium.log"_s), QIODevice::Append);
    QStringList arguments = chromiumArguments(result->m_scratch->filePath(u"profile"_s));
    if (!forceAccessibility)
        arguments.removeAll(u"--force-renderer-accessibility"_s);
    process.start(program, arguments + extraArguments + QStringList { url.toString(QUrl::FullyEncoded) });
    return started(std::move(result), timeoutMs);
}

QUrl webFixtureUrl(const QString& fileName, const QString& query)
{
    QUrl url = QUrl::fromLocalFile(QDir(QStringLiteral(VEYRA_TEST_DATA_DIR "/web")).filePath(fileName));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

} // namespace AccessibilityRig
