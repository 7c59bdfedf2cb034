#pragma once

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

// The kernel's process list as /proc shows it; a fixture folder of the same shape can stand in for /proc.
class ProcfsProcessTable final : public ProcessTable {
public:
    explicit ProcfsProcessTable(const QString& procRoot = QStringLiteral("/proc"));
    ~ProcfsProcessTable() override;
    ProcfsProcessTable(const ProcfsProcessTable&) = delete;
    ProcfsProcessTable& operator=(const ProcfsProcessTable&) = delete;

    // The numeric entries, in the order the folder lists them.
    QList<qint32> allProcessIdentifiers() override;
    // The target of <pid>/exe without " (deleted)"; none when it cannot be read or is longer than a page.
    std::optional<QString> executablePath(qint32 processIdentifier) override;

    // Up to `limit` bytes of <pid>/<name>; none when it cannot be read.
    std::optional<QByteArray> readEntry(qint32 processIdentifier, const char* name, qsizetype limit) const;
    // The owner of <pid>; none when the entry is gone.
    std::optional<uid_t> ownerOf(qint32 processIdentifier) const;

private:
    int m_root = -1;
};
