#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

// Replaces a file with new contents all at once: a temporary file beside it takes the contents, is flushed to the
// disk and only then renamed over the old one. A write that fails at any step (a full disk, a file size limit, no
// descriptors left) removes the temporary and leaves the old file whole. A symbolic link in the file's place is
// replaced, never written through.
namespace AtomicFile {
// Empty on success, else why the file could not be written (the system's own words).
QString write(const QString& path, const QByteArray& contents, mode_t mode = 0600);
// Removes the temporaries that writes of `path` cut short left beside it (the program killed before the rename):
// this user's regular files named as write() names them. Only for a file that no other process is writing.
void removeLeftTemporaries(const QString& path);
} // namespace AtomicFile
