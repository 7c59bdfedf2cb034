#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// One desktop notification to post.
struct NotificationRequest {
    QString identifier; // a later request with the same identifier replaces this one
    QString title;
    QString body;
    QString categoryIdentifier; // empty = no actions
    bool playsSound = true;
};

// The desktop's notification service: posts, replaces and removes notifications and reports the user's answers.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    enum class AuthorizationStatus { notDetermined, denied, authorized };
    using QObject::QObject;

    virtual void add(const NotificationRequest& request) = 0;
    virtual void removeDeliveredNotifications(const QStringList& identifiers) = 0;
    // Answers later, on the main thread, through `authorizationStatusReceived`.
    virtual void requestNotificationSettings() = 0;

Q_SIGNALS:
    // The answer to requestNotificationSettings.
    void authorizationStatusReceived(NotificationCenter::AuthorizationStatus status);
    // The user chose an action ("OBJECT_ACTION", "DISMISS_ACTION") of a notification this process posted.
    void actionInvoked(const QString& identifier, const QString& actionIdentifier);
};
