#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// One launched program of this user.
struct RunningApplication {
    qint32 processIdentifier = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> localizedName;
    std::optional<QString> executablePath;
};

// The user's running applications, with launch and termination notices.
class RunningApplications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // In the order the system lists them.
    virtual QList<RunningApplication> runningApplications() = 0;
    // This program's own identifier, when it has one.
    virtual std::optional<QString> ownBundleIdentifier() const = 0;
    virtual qint32 ownProcessIdentifier() const = 0;
    // An object living on the thread every listing must then be made from (and every read of the process table
    // the listings share), when the implementation lists on a thread of its own; null when the caller's thread
    // lists. The notices are sent from that thread.
    virtual QObject* readerContext() { return nullptr; }

Q_SIGNALS:
    // An application was launched.
    void applicationLaunched(const RunningApplication& application);
    // An application ended.
    void applicationTerminated(const RunningApplication& application);
};
