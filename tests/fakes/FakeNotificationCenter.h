#pragma once

#include "platform/NotificationCenter.h"

// Records what was posted and removed; the test answers the settings and permission questions and plays the user.
class FakeNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;

    void setNotificationCategories(const QList<NotificationCategory>& categories) override
    {
        m_categories = categories;
    }
    void add(const NotificationRequest& request) override { m_added.append(request); }
    void removeDeliveredNotifications(const QStringList& identifiers) override { m_removed.append(identifiers); }
    void withdrawPendingNotifications(const QStringList& identifiers) override { m_withdrawn.append(identifiers); }
    void requestNotificationSettings() override { ++m_settingsRequestCount; }
    void requestAuthorization() override { ++m_authorizationRequestCount; }

    const QList<NotificationCategory>& categories() const { return m_categories; }
    const QList<NotificationRequest>& added() const { return m_added; }
    const QStringList& removed() const { return m_removed; }
    const QStringList& withdrawn() const { return m_withdrawn; }
    int settingsRequestCount() const { return m_settingsRequestCount; }
    int authorizationRequestCount() const { return m_authorizationRequestCount; }
    void clear()
    {
        m_added.clear();
        m_removed.clear();
        m_withdrawn.clear();
    }

    void answerSettings(AuthorizationStatus status) { Q_EMIT authorizationStatusReceived(status); }
    void answerAuthorization(bool granted, const QString& errorDescription = {})
    {
        Q_EMIT authorizationRequestFinished(granted, errorDescription);
    }
    // The user chose an action of the notification with this identifier.
    void invokeAction(const QString& identifier, const QString& actionIdentifier)
    {
        Q_EMIT actionInvoked(identifier, actionIdentifier);
    }

private:
    QList<NotificationCategory> m_categories;
    QList<NotificationRequest> m_added;
    QStringList m_removed;
    QStringList m_withdrawn;
    int m_settingsRequestCount = 0;
    int m_authorizationRequestCount = 0;
};
