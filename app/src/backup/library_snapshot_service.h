#pragma once

// Self-contained snapshots of the library database: a copy made by SQLite's
// VACUUM INTO, optionally emptied of the device-local tables, with the PDF
// charts and artwork of its rows embedded in snapshot_file_payloads.

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace qv {

class AppDatabase;
class DriftSongArtRepository;
class PdfChartStore;
class SongArtStore;
class SongScopedFileStore;

// Every table of the library database, in the order snapshots treat them.
const QStringList& snapshotAllTables();
// The five tables the cloud scope carries.
const QStringList& snapshotCloudTables();
// snapshotAllTables without the cloud tables.
const QStringList& snapshotDeviceLocalTables();
// Settings keys a restore never takes from a snapshot.
const QStringList& preservedDeviceSettingKeys();

// What a restore did.
struct LibraryRestoreResult {
  // The full path of the safety copy written before the restore.
  QString safetyCopyPath;
  // True when the snapshot names PDF charts or artwork among its restored
  // rows but carries no embedded files for them.
  bool missingFilePayloads = false;
  friend bool operator==(const LibraryRestoreResult&, const LibraryRestoreResult&) = default;
};

// "quorvella-backup-YYYY-MM-DD.sqlite" for the local date of `now`.
QString backupFilenameFor(const QDateTime& now);
// "quorvella-pre-restore-YYYY-MM-DD-HHMMSSmmm.sqlite" for the local time of
// `now`.
QString safetyCopyFilenameFor(const QDateTime& now);

// Writes snapshots of the open library database and restores them into it,
// on the database's one connection (ATTACH and DETACH; no other connection
// is opened). Every step that touches the database first checks that the
// exit teardown has not begun. Backups and restores are not serialised
// against each other: callers start them one at a time.
//
// UI thread. The SQL runs on the database worker, file reads and writes on
// a worker of the global pool, one file at a time. The database must
// outlive the service.
class LibrarySnapshotService {
 public:
  explicit LibrarySnapshotService(AppDatabase& database);
  ~LibrarySnapshotService();
  LibrarySnapshotService(const LibrarySnapshotService&) = delete;
  LibrarySnapshotService& operator=(const LibrarySnapshotService&) = delete;

  // Writes a snapshot to `path` (its folder created, a file there replaced);
  // `excludeTables` are emptied (scrubbed with secure deletion and a vacuum).
  // Artwork removal markers are scrubbed unless song_art is excluded; the
  // files of the snapshot's own pdf_charts and song_art rows are embedded
  // unless their table is excluded. A failure leaves whatever was written.
  QCoro::Task<> backupTo(QString path, QStringList excludeTables = {});
  // backupTo with the device-local-only tables excluded.
  QCoro::Task<> backupCloudScopeTo(QString path);

  // Puts the listed tables of the snapshot at `path` into the live database
  // after writing a local safety copy beside the database file; tables the
  // snapshot lacks stay as they are, columns are matched by name. The copy
  // of all tables is one transaction: a failure before or inside it leaves
  // the live tables as they were. Then the embedded files are written, the
  // rows of vanished songs reclaimed and the preserved device settings put
  // back. Fails with StateError "Backup file not found: <path>" before
  // anything else when there is no file.
  QCoro::Task<LibraryRestoreResult> restoreFrom(QString path, QStringList tables = snapshotAllTables());
  // restoreFrom with the cloud tables.
  QCoro::Task<LibraryRestoreResult> restoreCloudScopeFrom(QString path);

  // The suggested name of a user's backup file for today (the app clock).
  QString suggestedBackupFilename() const;

 private:
  QCoro::Task<> scrubTables(QString path, QStringList tables);
  QCoro::Task<> scrubArtTombstones(QString path);
  QCoro::Task<> embedPayloads(QString path, QStringList excludeTables);
  QCoro::Task<QString> writeSafetyCopy();
  QCoro::Task<> writePayloads();
  QCoro::Task<> reclaimVanishedSongs(QStringList snapshotTables);
  QCoro::Task<> putBackPreservedSettings(QHash<QString, QString> preserved);
  // The store of a payload kind; StateError for any other kind.
  const SongScopedFileStore& storeOfKind(const QString& kind) const;

  AppDatabase& database_;
  std::shared_ptr<DriftSongArtRepository> artwork_;
  std::unique_ptr<PdfChartStore> pdfCharts_;
  std::unique_ptr<SongArtStore> songArt_;
};

// Built over the database.
using LibrarySnapshotServiceFactory = std::function<std::shared_ptr<LibrarySnapshotService>(AppDatabase& database)>;

}  // namespace qv
