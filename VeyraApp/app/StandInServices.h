#pragma once

#include "logging/VeyraLog.h"
#include "platform/LoginItemService.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/SpeechSynthesizer.h"
#include "platform/Workspace.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

// Services whose desktop implementations are not part of the build yet: each does the least that is true.
namespace StandIn {

class Notifications final : public NotificationCenter {
public:
    using NotificationCenter::NotificationCenter;
    void add(const NotificationRequest& request) override
    {
        VeyraLog::notification().info(QStringLiteral("Notification (no notification service yet): ") + request.title);
    }
    void removeDeliveredNotifications(const QStringList&) override { }
    void requestNotificationSettings() override { Q_EMIT authorizationStatusReceived(AuthorizationStatus::denied); }
};

class Speech final : public SpeechSynthesizer {
public:
    using SpeechSynthesizer::SpeechSynthesizer;
    void stopSpeaking() override { }
    void speak(const QString&, double, double, double) override { }
    bool isAvailable() const override { return false; }
};

class Clipboard final : public Pasteboard {
public:
    void setString(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

class LoginItems final : public LoginItemService {
public:
    Status status() const override { return Status::notRegistered; }
    bool registerApplication(QString& error) override
    {
        error = QStringLiteral("starting at login is not available in this build");
        return false;
    }
    bool unregisterApplication(QString&) override { return true; }
};

class DesktopWorkspace final : public Workspace {
public:
    bool openURL(const QString& url) override
    {
        const QUrl parsed(url);
        if (parsed.scheme() != QStringLiteral("https") && parsed.scheme() != QStringLiteral("http"))
            return false;
        return QDesktopServices::openUrl(parsed);
    }
};

} // namespace StandIn
