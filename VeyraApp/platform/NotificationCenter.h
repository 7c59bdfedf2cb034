#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// One button of a notification.
struct NotificationAction {
    enum class Option { foreground, destructive };
    QString identifier;
    QString title;
    Option option = Option::foreground;
};

// A named set of buttons; a notification names its category to get them.
struct NotificationCategory {
    QString identifier;
    QList<NotificationAction> actions;
};

// One desktop notification to post.
struct NotificationRequest {
    QString identifier; // a later request with the same identifier replaces this one
    QString title;
    QString body; // plain text
    QString categoryIdentifier; // empty = no actions
    bool playsSound = true;
};

// The desktop's notification service: posts, replaces and removes notifications and reports the user's answers.
class NotificationCenter : public QObject {
    Q_OBJECT

public:
    enum class AuthorizationStatus { notDetermined, denied, authorized };
    using QObject::QObject;

    // Replaces the set of categories registered before.
    virtual void setNotificationCategories(const QList<NotificationCategory>& categories) = 0;
    // Fire and forget: a notification the desktop refuses is silently not shown.
    virtual void add(const NotificationRequest& request) = 0;
    // Removes the notifications with these identifiers, shown or still waiting to be shown.
    virtual void removeDeliveredNotifications(const QStringList& identifiers) = 0;
    // Drops the notifications with these identifiers that still wait to be shown; shown ones stay.
    virtual void withdrawPendingNotifications(const QStringList& identifiers) = 0;
    // Answers later, on the main thread, through `authorizationStatusReceived`.
    virtual void requestNotificationSettings() = 0;
    // Asks the user for permission; answers later through `authorizationRequestFinished`.
    virtual void requestAuthorization() = 0;

Q_SIGNALS:
    // The answer to requestNotificationSettings.
    void authorizationStatusReceived(NotificationCenter::AuthorizationStatus status);
    // The answer to requestAuthorization; `errorDescription` is empty unless the request failed.
    void authorizationRequestFinished(bool granted, const QString& errorDescription);
    // The user answered a notification this process posted: an action's identifier ("OBJECT_ACTION",
    // "DISMISS_ACTION") or anything else for a click on the notification itself.
    void actionInvoked(const QString& identifier, const QString& actionIdentifier);
};
