#pragma once

#include "logging/VeyraLog.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/SpeechSynthesizer.h"

#include <QClipboard>
#include <QGuiApplication>

// Services whose desktop implementations are not part of the build yet: each does the least that is true.
namespace StandIn {

class Notifications final : public NotificationCenter {
public:
    using NotificationCenter::NotificationCenter;
    void setNotificationCategories(const QList<NotificationCategory>&) override { }
    void add(const NotificationRequest& request) override
    {
        VeyraLog::notification().info(QStringLiteral("Notification (no notification service yet): ") + request.title);
    }
    void removeDeliveredNotifications(const QStringList&) override { }
    void requestNotificationSettings() override { Q_EMIT authorizationStatusReceived(AuthorizationStatus::denied); }
    void requestAuthorization() override { Q_EMIT authorizationRequestFinished(false, QString()); }
};

class Speech final : public SpeechSynthesizer {
public:
    using SpeechSynthesizer::SpeechSynthesizer;
    bool isAvailable() const override { return false; }
    bool isSpeaking() const override { return false; }
    QList<SpeechVoice> voices() const override { return {}; }
    std::optional<SpeechVoice> voiceForLanguage(const QString&) const override { return std::nullopt; }
    void stopSpeaking() override { }
    void speak(const SpeechUtterance&) override { }
};

class Clipboard final : public Pasteboard {
public:
    void setString(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
};

} // namespace StandIn
