#pragma once

#include "platform/ProcessTable.h"
#include "platform/RunningApplications.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QThread>
#include <atomic>

// Running applications that a test adds and removes, with launch and termination notices on demand.
class FakeRunningApplications final : public RunningApplications {
    Q_OBJECT
public:
    using RunningApplications::RunningApplications;

    QList<RunningApplication> runningApplications() override
    {
        m_lastListingThread = QThread::currentThread();
        ++m_listings;
        return m_applications;
    }
    std::optional<QString> ownBundleIdentifier() const override { return m_ownBundleIdentifier; }
    qint32 ownProcessIdentifier() const override { return m_ownProcessIdentifier; }
    QObject* readerContext() override { return m_readerContext; }

    // Listings are to be made from this object's thread (none: the caller's).
    void setReaderContext(QObject* context) { m_readerContext = context; }
    // The thread of the last listing.
    QThread* lastListingThread() const { return m_lastListingThread; }
    // How many listings were made.
    int listings() const { return m_listings; }

    void addApplication(const RunningApplication& application) { m_applications.append(application); }
    void removeApplication(qint32 processIdentifier);
    void setOwn(qint32 processIdentifier, std::optional<QString> bundleIdentifier)
    {
        m_ownProcessIdentifier = processIdentifier;
        m_ownBundleIdentifier = std::move(bundleIdentifier);
    }
    void emitLaunch(const RunningApplication& application) { Q_EMIT applicationLaunched(application); }
    void emitTermination(const RunningApplication& application) { Q_EMIT applicationTerminated(application); }

private:
    QList<RunningApplication> m_applications;
    std::optional<QString> m_ownBundleIdentifier;
    qint32 m_ownProcessIdentifier = 1;
    QObject* m_readerContext = nullptr;
    std::atomic<QThread*> m_lastListingThread = nullptr;
    std::atomic<int> m_listings = 0;
};

// A process table that a test fills.
class FakeProcessTable final : public ProcessTable {
public:
    QList<qint32> allProcessIdentifiers() override { return m_readable ? m_paths.keys() : QList<qint32> {}; }
    std::optional<QString> executablePath(qint32 processIdentifier) override
    {
        const auto found = m_paths.constFind(processIdentifier);
        if (found == m_paths.constEnd() || !found->has_value())
            return std::nullopt;
        return **found;
    }
    std::optional<QString> processName(qint32 processIdentifier) override
    {
        return m_paths.contains(processIdentifier) ? m_names.value(processIdentifier) : std::nullopt;
    }
    bool isRunning(qint32 processIdentifier) override { return !m_ended.contains(processIdentifier); }

    // A process whose path cannot be read is added with std::nullopt.
    void addProcess(qint32 processIdentifier, std::optional<QString> path) { m_paths.insert(processIdentifier, path); }
    void removeProcess(qint32 processIdentifier) { m_paths.remove(processIdentifier); }
    void setReadable(bool readable) { m_readable = readable; }
    // The kernel's name of a process (none unless set).
    void setProcessName(qint32 processIdentifier, const QString& name) { m_names.insert(processIdentifier, name); }
    // A process that stays listed, with its path and name, after it ended.
    void setEnded(qint32 processIdentifier) { m_ended.insert(processIdentifier); }

private:
    QMap<qint32, std::optional<QString>> m_paths;
    QHash<qint32, std::optional<QString>> m_names;
    QSet<qint32> m_ended;
    bool m_readable = true;
};
