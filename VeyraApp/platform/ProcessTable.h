#pragma once

#include <QList>
#include <QString>
#include <optional>

// The kernel's list of processes.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every process id; empty when the list cannot be read.
    virtual QList<qint32> allProcessIdentifiers() = 0;
    // Executable path of a process; none when it cannot be read (gone, another user's, ...).
    virtual std::optional<QString> executablePath(qint32 processIdentifier) = 0;
};
