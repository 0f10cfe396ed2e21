#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// Writes `bytes` to `path` + ".tmp", flushed to disk, then renames it over
// `path`, so that the file is the old or the new text, never a part. The
// folder is created when missing. Throws FileSystemError; the old file then
// stays and no ".tmp" is left behind where it could be removed. Any thread.
void replaceFile(const QString& path, const QByteArray& bytes);

}  // namespace qv
