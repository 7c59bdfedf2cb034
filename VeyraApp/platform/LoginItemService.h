#pragma once

#include <QString>

// Registers this application to start when the user logs in.
class LoginItemService {
public:
    enum class Status { notRegistered, enabled, requiresApproval, notFound };
    virtual ~LoginItemService() = default;
    virtual Status status() const = 0;
    // False with the reason in `error` when it could not be done.
    virtual bool registerApplication(QString& error) = 0;
    virtual bool unregisterApplication(QString& error) = 0;
};
