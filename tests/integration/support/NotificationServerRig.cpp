#include "integration/support/NotificationServerRig.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// A session bus with no service activation: nothing but the test's own server can take a name.
constexpr const char* busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
} // namespace

NotificationServerRig::NotificationServerRig()
{
    static int counter = 0;
    m_controlName = u"notification-rig-control-"_s + QString::number(++counter);
    if (!m_dir.isValid())
        return;
    QFile config(m_dir.filePath(u"bus.conf"_s));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(busConfig).arg(m_dir.path()).toUtf8());
    config.close();
    m_bus.start(u"dbus-daemon"_s,
        { u"--config-file="_s + config.fileName(), u"--nofork"_s, u"--nosyslog"_s, u"--print-address"_s });
    if (!m_bus.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(5000);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
}

NotificationServerRig::~NotificationServerRig()
{
    stopServer();
    QDBusConnection::disconnectFromBus(m_controlName);
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        if (!m_bus.waitForFinished(5000))
            m_bus.kill();
        m_bus.waitForFinished(1000);
    }
}

QDBusConnection NotificationServerRig::connect(const QString& name) const
{
    return QDBusConnection::connectToBus(m_address, name);
}

bool NotificationServerRig::startServer(const QStringList& capabilities)
{
    stopServer();
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server->start(QString::fromUtf8(VEYRA_TEST_NOTIFICATION_SERVER),
        { u"--address"_s, m_address, u"--capabilities"_s, capabilities.join(u',') });
    if (!m_server->waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    while (!m_server->canReadLine() && !deadline.hasExpired() && m_server->state() == QProcess::Running)
        m_server->waitForReadyRead(100);
    return m_server->readLine().trimmed() == "ready";
}

void NotificationServerRig::stopServer()
{
    if (!m_server)
        return;
    m_server->terminate();
    if (!m_server->waitForFinished(5000))
        m_server->kill();
    m_server->waitForFinished(1000);
    m_server.reset();
}

QDBusMessage NotificationServerRig::control(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        u"org.freedesktop.Notifications"_s, u"/control"_s, u"com.orvane.VeyraTest.NotificationServer"_s, method);
    message.setArguments(arguments);
    return connect(m_controlName).call(message, QDBus::Block, 5000);
}

QJsonArray NotificationServerRig::calls() const
{
    const QDBusMessage reply = control(u"Calls"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return QJsonDocument::fromJson(reply.arguments().first().toString().toUtf8()).array();
}

QList<QJsonObject> NotificationServerRig::calls(const QString& method) const
{
    QList<QJsonObject> found;
    for (const QJsonValue& call : calls()) {
        if (call.toObject().value(u"method"_s).toString() == method)
            found.append(call.toObject());
    }
    return found;
}

bool NotificationServerRig::waitForCalls(const QString& method, int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (calls(method).size() < count) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

void NotificationServerRig::setAnswering(bool answering) const
{
    control(u"SetAnswering"_s, { answering });
}

void NotificationServerRig::setAnswerDelay(int milliseconds) const
{
    control(u"SetAnswerDelay"_s, { milliseconds });
}

QStringList NotificationServerRig::heldCalls() const
{
    const QDBusMessage reply = control(u"Held"_s);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().toStringList();
}

void NotificationServerRig::emitActionInvoked(uint id, const QString& actionKey) const
{
    control(u"EmitActionInvoked"_s, { id, actionKey });
}

void NotificationServerRig::emitNotificationClosed(uint id, uint reason) const
{
    control(u"EmitNotificationClosed"_s, { id, reason });
}

void NotificationServerRig::emitForeignActionInvoked(
    uint id, const QString& actionKey, const QString& destination) const
{
    control(u"EmitForeignActionInvoked"_s, { id, actionKey, destination });
}
