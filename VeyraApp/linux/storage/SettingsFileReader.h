#pragma once

#include <QByteArray>
#include <QString>

// Reads a settings file at start without ever blocking on it: only a regular file (a link is followed to one) of
// at most `limit` bytes is read; a FIFO, a device, a folder or a larger file is refused with the reason.
struct SettingsFileRead {
    enum class Outcome { read, missing, refused, failed };
    Outcome outcome = Outcome::missing;
    QByteArray contents;
    QString error; // why it was refused or could not be read
};

SettingsFileRead readSettingsFile(const QString& path, qint64 limit);
