#pragma once

// Raw access to snapshot files for the backup tests: a snapshot is crafted
// or inspected with its own SQLite connection, never through the library.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qv::test {

// Runs the statements of `sql` on the SQLite file at `path`.
void execOnFile(const QString& path, const QString& sql);
// The first column of each row of `sql` on the file, as text.
QStringList columnOnFile(const QString& path, const QString& sql);
// The single integer `sql` gives on the file.
qint64 scalarOnFile(const QString& path, const QString& sql);
// The whole file.
QByteArray bytesOf(const QString& path);

}  // namespace qv::test
