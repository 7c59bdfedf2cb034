#pragma once

#include <QByteArray>
#include <QString>

// Whole files as a test sets them up and reads them back, outside the code under test.
namespace FileContents {
// The file's bytes; empty when it cannot be read.
QByteArray read(const QString& path);
// Creates the file's folder when missing and replaces the file with `contents`; false unless every byte was written.
bool write(const QString& path, const QByteArray& contents);
} // namespace FileContents
