/*
 * Moves an old development database by copying first and renaming last, so the old files keep
 * their names until the copy has passed its size check. The main file and its companions share one
 * suffix list, which drives both the copy and the rename. Errors end here as log lines, and the
 * caller continues either way.
 */
#include "db/legacy_dev_database.h"

#include "core/errors.h"
#include "core/file_system.h"
#include "core/log.h"
#include "db/data_directory.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace qv {
namespace {

// The empty suffix stands for the main file itself, so it is copied and renamed first.
const QStringList& companionSuffixes() {
  static const QStringList suffixes{QString(), QStringLiteral("-wal"), QStringLiteral("-shm")};
  return suffixes;
}

void renameMovedFiles(const QString& legacyFile, const QString& newFile, const DataDirectoryProviders& providers) {
  for (const QString& suffix : companionSuffixes()) {
    const QString file = legacyFile + suffix;
    if (!QFileInfo::exists(file)) continue;
    try {
      providers.renameFileProvider(file, file + QStringLiteral(".pre1243"));
    } catch (...) {
      debugLog(QStringLiteral("Quorvella: could not rename old dev database file ") + file +
               QStringLiteral(" after migration (") + describeException(std::current_exception()) +
               QStringLiteral(") - leaving it in place, the new copy at ") + newFile +
               QStringLiteral(" is unaffected."));
    }
  }
}

}  // namespace

void migrateLegacyDevDatabase(const QString& appSupportDirectory, const DataDirectoryProviders& providers) {
  const QString fileName = QStringView(kDatabaseFileName).toString();
  const QString newFile = joinPath(appSupportDirectory, fileName);
  const QString legacyFolder = joinPath(QFileInfo(appSupportDirectory).path(), QStringLiteral("Quorvella"));
  const QString legacyFile = joinPath(legacyFolder, fileName);
  // Also covers an appSupportDirectory that is itself the old folder: both paths are then equal,
  // and one of the two tests returns. After a success the new file stops later runs here.
  if (QFileInfo::exists(newFile) || !QFileInfo::exists(legacyFile)) return;

  QStringList copies;
  try {
    createFolder(appSupportDirectory);
    for (const QString& suffix : companionSuffixes()) {
      if (!QFileInfo::exists(legacyFile + suffix)) continue;
      providers.copyFileProvider(legacyFile + suffix, newFile + suffix);
      copies << newFile + suffix;
    }
    const qint64 oldLength = QFileInfo(legacyFile).size();
    // A missing copy counts as -1, which no file size equals, so it fails the check even when the
    // old file has 0 bytes.
    const qint64 newLength = QFileInfo::exists(newFile) ? QFileInfo(newFile).size() : -1;
    if (oldLength != newLength) {
      throw FileSystemError(
          QStringLiteral("copied database size mismatch (old %1 bytes, new %2 bytes)").arg(oldLength).arg(newLength));
    }
    // Rename failures are caught inside, one file at a time. If one escaped to the handler below,
    // that would delete copies already found complete.
    renameMovedFiles(legacyFile, newFile, providers);
    debugLog(QStringLiteral("Quorvella: migrated dev database from ") + legacyFile + QStringLiteral(" to ") + newFile +
             QStringLiteral(" (issue #1243); originals renamed to ") + QFileInfo(legacyFile).fileName() +
             QStringLiteral(".pre1243 (and sidecars) alongside them. If this machine ran a non-portable prod install "
                            "from this path, restore by renaming quorvella.sqlite.pre1243 back to quorvella.sqlite."));
  } catch (...) {
    for (const QString& copy : copies) QFile::remove(copy);  // a failing delete is ignored
    debugLog(QStringLiteral("Quorvella: dev database migration failed (") +
             describeException(std::current_exception()) + QStringLiteral(") - leaving the existing data at ") +
             legacyFile + QStringLiteral(" untouched."));
  }
}

}  // namespace qv
