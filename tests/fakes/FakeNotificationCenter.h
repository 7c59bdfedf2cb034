#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QStringList>

// Keeps what was posted and removed; the settings answer and the user's actions come when the test says.
class FakeNotificationCenter final : public NotificationCenter {
    Q_OBJECT
public:
    using NotificationCenter::NotificationCenter;

    void add(const NotificationRequest& request) override { m_added.append(request); }
    void removeDeliveredNotifications(const QStringList& identifiers) override { m_removed.append(identifiers); }
    void requestNotificationSettings() override { ++m_settingsRequestCount; }

    const QList<NotificationRequest>& added() const { return m_added; }
    const QStringList& removed() const { return m_removed; }
    int settingsRequestCount() const { return m_settingsRequestCount; }
    void clear()
    {
        m_added.clear();
        m_removed.clear();
    }

    // Answers the settings requests with this status.
    void answerSettings(AuthorizationStatus status) { Q_EMIT authorizationStatusReceived(status); }
    // The user chose an action of the notification with this identifier.
    void invokeAction(const QString& identifier, const QString& actionIdentifier)
    {
        Q_EMIT actionInvoked(identifier, actionIdentifier);
    }

private:
    QList<NotificationRequest> m_added;
    QStringList m_removed;
    int m_settingsRequestCount = 0;
};
