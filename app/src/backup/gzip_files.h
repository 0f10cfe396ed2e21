#pragma once

// gzip of whole files, streamed in chunks (never a whole file in memory).
// Worker threads; each throws FileSystemError for the disk and FormatError
// for data that is no valid gzip.

#include <QString>

namespace qv {

// Writes `source` gzip-compressed at `level` to `target`.
void gzipFile(const QString& source, const QString& target, int level = 6);

// Writes the inflated content of the gzip file `source` to `target`; more
// than `limit` inflated bytes fail as damaged data, so a crafted file cannot
// fill the disk.
void gunzipFile(const QString& source, const QString& target, qint64 limit);

// Whether the file begins with the gzip magic 0x1F 0x8B.
bool hasGzipMagic(const QString& path);

}  // namespace qv
