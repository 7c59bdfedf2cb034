#pragma once

#include <QList>
#include <QString>
#include <optional>

// The kernel's list of processes.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every process id; empty when the list cannot be read. A listing may still hold a process that ended since the
    // one before: isRunning tells.
    virtual QList<qint32> allProcessIdentifiers() = 0;
    // Whether a process of the last listing is still there (until it is reaped, an ended one is).
    virtual bool isRunning(qint32 processIdentifier)
    {
        Q_UNUSED(processIdentifier);
        return true;
    }
    // Executable path of a process; none when it cannot be read (gone, another user's, ...).
    virtual std::optional<QString> executablePath(qint32 processIdentifier) = 0;
    // The name the kernel gives a process that runs an executable, also when its path cannot be read
    // (a path longer than a page, another user's process); none for kernel threads and ended processes.
    virtual std::optional<QString> processName(qint32 processIdentifier)
    {
        Q_UNUSED(processIdentifier);
        return std::nullopt;
    }
};
