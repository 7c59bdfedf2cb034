#pragma once

#include "integration/support/FileContents.h"
#include "integration/support/VeyraAppRun.h"
#include "model/ObjectionRecord.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <optional>
#include <sys/mount.h>

// What tests of the running program read and do from outside it: the rig's notification server, the logs it
// stores, the folders it is given.
namespace AppReadings {
inline const QString notificationServer = QStringLiteral("org.freedesktop.Notifications");
inline const QString notificationControl = QStringLiteral("com.orvane.VeyraTest.NotificationServer");

// The rig's notification server: the id it gave the newest notification with an "Object Now" action.
inline uint newestObjectNotification()
{
    const QDBusReply<QString> calls = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        notificationServer, QStringLiteral("/control"), notificationControl, QStringLiteral("Calls")));
    uint id = 0;
    for (const QJsonValue& call : QJsonDocument::fromJson(calls.value().toUtf8()).array()) {
        const QJsonObject object = call.toObject();
        if (object.value(u"method").toString() == u"Notify" && object.value(u"app_name").toString() == u"Veyra"
            && object.value(u"actions").toArray().contains(QStringLiteral("OBJECT_ACTION")))
            id = uint(object.value(u"id").toInt());
    }
    return id;
}

// "Object Now" chosen on that notification.
inline void chooseObjectNow(uint id)
{
    QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(notificationServer, QStringLiteral("/control"),
                                           notificationControl, QStringLiteral("EmitActionInvoked"))
        << id << QStringLiteral("OBJECT_ACTION"));
}

// The objection log in the program's stored settings; none while it holds none.
inline std::optional<QList<ObjectionRecord>> storedObjections(const VeyraAppRun& app)
{
    QFile file(app.defaultsPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonObject entry = QJsonDocument::fromJson(file.readAll()).object().value(u"objectionLog").toObject();
    if (entry.isEmpty())
        return std::nullopt;
    return ObjectionRecord::decode(QByteArray::fromBase64(entry.value(u"value").toString().toLatin1()));
}

// The program started, with its participant monitoring on.
inline bool startMonitoring(VeyraAppRun& app)
{
    return app.start()
        && QTest::qWaitFor(
            [&] { return FileContents::read(app.logPath()).contains("Started participant list monitoring"); }, 20000);
}

// A file system mounted for a test, unmounted when the test ends.
class Unmount {
public:
    explicit Unmount(QString path)
        : m_path(std::move(path))
    { }
    ~Unmount() { ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH); }
    Unmount(const Unmount&) = delete;
    Unmount& operator=(const Unmount&) = delete;

private:
    QString m_path;
};
} // namespace AppReadings
