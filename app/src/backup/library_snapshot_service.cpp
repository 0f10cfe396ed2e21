#include "backup/library_snapshot_service.h"

#include "art/pdf_chart_repository.h"
#include "art/pdf_chart_store.h"
#include "art/song_art_repository.h"
#include "art/song_art_store.h"
#include "backup/snapshot_files.h"
#include "backup/staged_files.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/worker_run.h"
#include "db/app_database.h"
#include "db/exit_guard.h"

#include <qcoro/qcorofuture.h>
#include <QDir>
#include <QFileInfo>

namespace qv {

namespace {

const QString kSongArt = QStringLiteral("song_art");
const QString kPdfCharts = QStringLiteral("pdf_charts");
const QString kSettings = QStringLiteral("settings");
const QString kSongs = QStringLiteral("songs");
const QString kLocalAudio = QStringLiteral("local_audio_refs");
const QString kPayloadTable = QStringLiteral("snapshot_file_payloads");
const QString kPdfKind = QStringLiteral("pdf_chart");
// Payload files are read, inserted and written a batch at a time: up to
// this many files or bytes (at least one file), whichever comes first. A hop
// between threads per file made a backup of thousands of small files take
// seconds; a batch bounds the bytes in memory.
constexpr qsizetype kPayloadBatchFiles = 256;
constexpr qint64 kPayloadBatchBytes = 1024 * 1024;
const QString kArtKind = QStringLiteral("song_art");
// The page cache of a snapshot being written, in SQLite's units (negative:
// KiB): the copy is written once and never read back.
constexpr qint64 kCopyCacheSize = -1024;

// Every name spliced into SQL passes "^[a-z_]+$".
bool isSafeIdentifier(const QString& name) {
  if (name.isEmpty()) return false;
  for (const QChar c : name) {
    if (!((c >= u'a' && c <= u'z') || c == u'_')) return false;
  }
  return true;
}

const QString& safeTable(const QString& name) {
  if (!isSafeIdentifier(name)) throw StateError(QStringLiteral("Unsafe table name: ") + name);
  return name;
}

const QString& safeColumn(const QString& name) {
  if (!isSafeIdentifier(name)) throw StateError(QStringLiteral("Unsafe column name: ") + name);
  return name;
}

// The payload kind's table, or a StateError for any other kind.
QString tableOfKind(const QString& kind) {
  if (kind == kPdfKind) return kPdfCharts;
  if (kind == kArtKind) return kSongArt;
  throw StateError(QStringLiteral("Unknown file payload kind: ") + kind);
}

// The query layer's calls take braced defaults, which an await expression
// cannot hold (docs/coroutines.md): these make the task in a statement.
QCoro::Task<> execute(const QueryExecutor& on, QString sql, SqlArgs args = SqlArgs(),
                      QStringList writes = QStringList()) {
  auto running = on.customStatement(std::move(sql), std::move(args), std::move(writes));
  co_await std::move(running);
}

QCoro::Task<QList<ResultRow>> rowsOf(const QueryExecutor& on, QString sql, SqlArgs args = SqlArgs()) {
  auto reading = on.select(std::move(sql), std::move(args));
  QList<ResultRow> rows = co_await std::move(reading);
  co_return rows;
}

QCoro::Task<> detachQuietly(AppDatabase& database, QString alias, bool failing) {
  try {
    co_await execute(database, QStringLiteral("DETACH DATABASE ") + alias);
  } catch (...) {
    // A detach that fails after another failure must not hide it.
    if (!failing) throw;
  }
}

QCoro::Task<QStringList> columnsOf(const QueryExecutor& on, QString schema, QString table) {
  const QList<ResultRow> rows =
      co_await rowsOf(on, QStringLiteral("PRAGMA ") + schema + QStringLiteral(".table_info(") + table + u')');
  QStringList names;
  for (const ResultRow& row : rows) names << safeColumn(row.at(QStringLiteral("name")).toText());
  co_return names;
}

// The copy of one table inside the restore's transaction.
QCoro::Task<> copyTable(Transaction transaction, QString table) {
  safeTable(table);
  const QStringList writes(table);
  co_await execute(transaction, QStringLiteral("DELETE FROM main.") + table, SqlArgs(), writes);
  const QStringList live = co_await columnsOf(transaction, QStringLiteral("main"), table);
  const QStringList snapshot = co_await columnsOf(transaction, QStringLiteral("restore_snapshot"), table);
  QStringList common;
  for (const QString& column : live) {
    if (!snapshot.contains(column)) continue;
    // The publication in flight belongs to this device's sync, never to a
    // snapshot: the live default stands.
    if (table == kSongArt && column == QStringLiteral("publishing_art_rev")) continue;
    common << column;
  }
  const QString columns = common.join(QStringLiteral(", "));
  QString sql = QStringLiteral("INSERT INTO main.") + table + QStringLiteral(" (") + columns +
                QStringLiteral(") SELECT ") + columns + QStringLiteral(" FROM restore_snapshot.") + table;
  if (table == kSongArt) {
    const bool hasRev = common.contains(QStringLiteral("synced_art_rev"));
    const bool hasRemoval = common.contains(QStringLiteral("pending_removal"));
    if (hasRev) sql += QStringLiteral(" WHERE (synced_art_rev IS NULL OR synced_art_rev >= 0)");
    if (hasRemoval)
      sql += hasRev ? QStringLiteral(" AND pending_removal = 0") : QStringLiteral(" WHERE pending_removal = 0");
  }
  co_await execute(transaction, sql, SqlArgs(), writes);
}

// Removes the song's artwork row inside its serialised mutation, then its
// file once the removal is committed.
QCoro::Task<> reclaimArtwork(std::shared_ptr<DriftSongArtRepository> artwork, const SongArtStore& store,
                             QString songId) {
  SongScopedFileStore files = store;
  std::function<QCoro::Task<bool>(Transaction&)> removal = [artwork, files,
                                                            songId](Transaction& transaction) -> QCoro::Task<bool> {
    auto clearing = artwork->clear(transaction, songId);
    co_await std::move(clearing);
    Transaction::AfterCommit deleting = [files, songId]() { return files.deleteFileOnly(songId); };
    transaction.afterCommit(std::move(deleting));
    co_return true;
  };
  auto removing = artwork->mutate<bool>(songId, std::move(removal));
  co_await std::move(removing);
}

}  // namespace

const QStringList& snapshotAllTables() {
  static const QStringList tables{QStringLiteral("bands"),
                                  QStringLiteral("memberships"),
                                  QStringLiteral("songs"),
                                  QStringLiteral("setlists"),
                                  QStringLiteral("notes"),
                                  kLocalAudio,
                                  kPdfCharts,
                                  kSongArt,
                                  QStringLiteral("spotify_o_embed_cache"),
                                  kSettings};
  return tables;
}

const QStringList& snapshotCloudTables() {
  static const QStringList tables = snapshotAllTables().mid(0, 5);
  return tables;
}

const QStringList& snapshotDeviceLocalTables() {
  static const QStringList tables = snapshotAllTables().mid(5);
  return tables;
}

const QStringList& preservedDeviceSettingKeys() {
  static const QStringList keys{QStringLiteral("cloud_backup_device_id"), QStringLiteral("cloud_backup_device_name"),
                                QStringLiteral("sync.cloud_trash_cutoff")};
  return keys;
}

QString backupFilenameFor(const QDateTime& now) {
  return QStringLiteral("quorvella-backup-") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")) +
         QStringLiteral(".sqlite");
}

QString safetyCopyFilenameFor(const QDateTime& now) {
  return QStringLiteral("quorvella-pre-restore-") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmsszzz")) +
         QStringLiteral(".sqlite");
}

LibrarySnapshotService::LibrarySnapshotService(AppDatabase& database)
    : database_(database),
      artwork_(DriftSongArtRepository::of(database)),
      pdfCharts_(std::make_unique<PdfChartStore>(DriftPdfChartRepository(database))),
      songArt_(std::make_unique<SongArtStore>(artwork_)) {}

LibrarySnapshotService::~LibrarySnapshotService() = default;

const SongScopedFileStore& LibrarySnapshotService::storeOfKind(const QString& kind) const {
  if (kind == kPdfKind) return *pdfCharts_;
  if (kind == kArtKind) return *songArt_;
  throw StateError(QStringLiteral("Unknown file payload kind: ") + kind);
}

QString LibrarySnapshotService::suggestedBackupFilename() const { return backupFilenameFor(appClock().nowUtc()); }

QCoro::Task<> LibrarySnapshotService::backupCloudScopeTo(QString path) {
  co_await backupTo(std::move(path), snapshotDeviceLocalTables());
}

QCoro::Task<LibraryRestoreResult> LibrarySnapshotService::restoreCloudScopeFrom(QString path) {
  auto restoring = restoreFrom(std::move(path), snapshotCloudTables());
  LibraryRestoreResult result = co_await std::move(restoring);
  co_return result;
}

QCoro::Task<> LibrarySnapshotService::backupTo(QString path, QStringList excludeTables) {
  checkDatabaseOpenAllowed();
  auto preparing = runOnWorker([path] { prepareTarget(path); });
  co_await std::move(preparing);
  checkDatabaseOpenAllowed();
  const SqlArgs target{path};
  // VACUUM INTO gives its output a page cache as large as the library's own,
  // which would fill with the whole copy: the library's cache is small while
  // it runs and then as before. The copy takes 64 KiB pages (the library's
  // page size applies from its next VACUUM only, so it is put back too): a
  // snapshot carries files of megabytes, which small pages cut into
  // hundreds of reads and writes each.
  const QList<ResultRow> cache = co_await rowsOf(database_, QStringLiteral("PRAGMA main.cache_size"));
  const qint64 cacheSize = cache.isEmpty() ? kCopyCacheSize : cache.front().values().front().toInt();
  const QList<ResultRow> page = co_await rowsOf(database_, QStringLiteral("PRAGMA main.page_size"));
  const qint64 pageSize = page.isEmpty() ? 4096 : page.front().values().front().toInt();
  co_await execute(database_, QStringLiteral("PRAGMA main.cache_size = ") + QString::number(kCopyCacheSize));
  co_await execute(database_, QStringLiteral("PRAGMA main.page_size = 65536"));
  std::exception_ptr failure;
  try {
    co_await execute(database_, QStringLiteral("VACUUM INTO ?"), target);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await execute(database_, QStringLiteral("PRAGMA main.page_size = ") + QString::number(pageSize));
    co_await execute(database_, QStringLiteral("PRAGMA main.cache_size = ") + QString::number(cacheSize));
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  if (!excludeTables.isEmpty()) co_await scrubTables(path, excludeTables);
  if (!excludeTables.contains(kSongArt)) co_await scrubArtTombstones(path);
  co_await embedPayloads(path, excludeTables);
  // VACUUM INTO never flushes its output and the steps after it write the
  // snapshot without syncs: one flush makes the whole file durable.
  auto flushing = runOnWorker([path] { flushFile(path); });
  co_await std::move(flushing);
}

QCoro::Task<> LibrarySnapshotService::scrubTables(QString path, QStringList tables) {
  checkDatabaseOpenAllowed();
  const SqlArgs target{path};
  co_await execute(database_, QStringLiteral("ATTACH DATABASE ? AS scrub_target"), target);
  std::exception_ptr failure;
  try {
    co_await execute(database_, QStringLiteral("PRAGMA scrub_target.secure_delete = ON"));
    co_await execute(database_, QStringLiteral("PRAGMA scrub_target.synchronous = OFF"));
    for (const QString& table : tables)
      co_await execute(database_, QStringLiteral("DELETE FROM scrub_target.") + safeTable(table));
    checkDatabaseOpenAllowed();
    co_await execute(database_, QStringLiteral("VACUUM scrub_target"));
  } catch (...) {
    failure = std::current_exception();
  }
  co_await detachQuietly(database_, QStringLiteral("scrub_target"), bool(failure));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> LibrarySnapshotService::scrubArtTombstones(QString path) {
  checkDatabaseOpenAllowed();
  const SqlArgs target{path};
  co_await execute(database_, QStringLiteral("ATTACH DATABASE ? AS art_snapshot"), target);
  std::exception_ptr failure;
  try {
    co_await execute(database_, QStringLiteral("PRAGMA art_snapshot.secure_delete = ON"));
    co_await execute(database_, QStringLiteral("PRAGMA art_snapshot.synchronous = OFF"));
    auto deleting = database_.customStatement(
        QStringLiteral("DELETE FROM art_snapshot.song_art WHERE synced_art_rev < 0 OR pending_removal = 1"));
    const StatementResult deleted = co_await std::move(deleting);
    auto clearing = database_.customStatement(QStringLiteral(
        "UPDATE art_snapshot.song_art SET publishing_art_rev = NULL WHERE publishing_art_rev IS NOT NULL"));
    const StatementResult cleared = co_await std::move(clearing);
    // Secure deletion already zeroed what went; the vacuum gives the freed
    // pages back. A snapshot with nothing to scrub is the VACUUM INTO output
    // as it stands, and rewriting it whole would double the backup's writes.
    if (deleted.changes > 0 || cleared.changes > 0) co_await execute(database_, QStringLiteral("VACUUM art_snapshot"));
  } catch (...) {
    failure = std::current_exception();
  }
  co_await detachQuietly(database_, QStringLiteral("art_snapshot"), bool(failure));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> LibrarySnapshotService::embedPayloads(QString path, QStringList excludeTables) {
  QStringList kinds;
  for (const QString& kind : {kPdfKind, kArtKind}) {
    if (!excludeTables.contains(tableOfKind(kind))) kinds << kind;
  }
  if (kinds.isEmpty()) co_return;
  checkDatabaseOpenAllowed();
  const SqlArgs target{path};
  co_await execute(database_, QStringLiteral("ATTACH DATABASE ? AS payload_target"), target);
  std::exception_ptr failure;
  try {
    // The file is flushed once it is complete (backupTo).
    co_await execute(database_, QStringLiteral("PRAGMA payload_target.synchronous = OFF"));
    co_await execute(database_,
                     QStringLiteral("PRAGMA payload_target.cache_size = ") + QString::number(kCopyCacheSize));
    co_await execute(database_, QStringLiteral("CREATE TABLE payload_target.") + kPayloadTable +
                                    QStringLiteral(" (kind TEXT NOT NULL, song_id TEXT NOT NULL, bytes BLOB NOT "
                                                   "NULL, PRIMARY KEY (kind, song_id))"));
    for (const QString& kind : kinds) {
      const QString table = tableOfKind(kind);
      const SongScopedFileStore& store = storeOfKind(kind);
      const QList<ResultRow> rows =
          co_await rowsOf(database_, QStringLiteral("SELECT song_id FROM payload_target.") + safeTable(table));
      const QString directory = co_await store.storeDirectory();
      QStringList songIds;
      QStringList paths;
      for (const ResultRow& row : rows) {
        const QString songId = row.at(QStringLiteral("song_id")).toText();
        if (!isSongFileKey(songId)) continue;
        songIds << songId;
        paths << store.fileIn(directory, songId);
      }
      if (songIds.isEmpty()) continue;
      const auto readFrom = [songIds, paths](qsizetype from) {
        auto read = [songIds, paths, from] {
          return readSongFiles(songIds, paths, from, kPayloadBatchBytes, kPayloadBatchFiles);
        };
        return runOnWorker(std::move(read));
      };
      // The next batch is read while this one is inserted.
      QFuture<SongFileBatch> reading = readFrom(0);
      bool more = true;
      while (more) {
        const SongFileBatch batch = co_await reading;
        more = batch.next < songIds.size();
        if (more) reading = readFrom(batch.next);
        checkDatabaseOpenAllowed();
        if (batch.keys.isEmpty()) continue;
        // One statement for the batch's rows.
        QString sql =
            QStringLiteral("INSERT INTO payload_target.snapshot_file_payloads (kind, song_id, bytes) VALUES (?, ?, ?)");
        SqlArgs payload{kind, batch.keys.front(), batch.bytes.front()};
        for (qsizetype i = 1; i < batch.keys.size(); ++i) {
          sql += QStringLiteral(", (?, ?, ?)");
          payload << kind << batch.keys[i] << batch.bytes[i];
        }
        co_await execute(database_, sql, payload);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  co_await detachQuietly(database_, QStringLiteral("payload_target"), bool(failure));
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<QString> LibrarySnapshotService::writeSafetyCopy() {
  const QString databasePath = co_await AppDatabase::databasePath();
  const QString folder = QFileInfo(databasePath).absolutePath();
  const QString name = safetyCopyFilenameFor(appClock().nowUtc());
  auto naming = runOnWorker([folder, name] { return unusedPathFor(folder, name); });
  const QString path = co_await std::move(naming);
  co_await backupTo(path);
  co_return path;
}

QCoro::Task<LibraryRestoreResult> LibrarySnapshotService::restoreFrom(QString path, QStringList tables) {
  checkDatabaseOpenAllowed();
  auto looking = runOnWorker([path] { return QFileInfo(path).isFile(); });
  const bool exists = co_await std::move(looking);
  if (!exists) throw StateError(QStringLiteral("Backup file not found: ") + path);

  QHash<QString, QString> preserved;
  if (tables.contains(kSettings)) {
    const SqlArgs keys{preservedDeviceSettingKeys()[0], preservedDeviceSettingKeys()[1],
                       preservedDeviceSettingKeys()[2]};
    const QList<ResultRow> rows =
        co_await rowsOf(database_, QStringLiteral("SELECT key, value FROM main.settings WHERE key IN (?, ?, ?)"), keys);
    for (const ResultRow& row : rows) {
      const SqlValue& value = row.at(QStringLiteral("value"));
      if (!value.isNull()) preserved.insert(row.at(QStringLiteral("key")).toText(), value.toText());
    }
  }

  LibraryRestoreResult result;
  result.safetyCopyPath = co_await writeSafetyCopy();

  checkDatabaseOpenAllowed();
  // A picked file or a download may be crafted: its schema's functions and
  // views must not run with this connection's trust.
  const QList<ResultRow> trust = co_await rowsOf(database_, QStringLiteral("PRAGMA trusted_schema"));
  const qint64 trusted = trust.isEmpty() ? 1 : trust.front().values().front().toInt();
  co_await execute(database_, QStringLiteral("PRAGMA trusted_schema = OFF"));
  std::exception_ptr failure;
  bool attached = false;
  try {
    const SqlArgs target{path};
    co_await execute(database_, QStringLiteral("ATTACH DATABASE ? AS restore_snapshot"), target);
    attached = true;
  } catch (...) {
    failure = std::current_exception();
  }
  QStringList restoring;
  QStringList snapshotTables;
  bool hasPayloads = false;
  if (attached) {
    try {
      co_await execute(database_, QStringLiteral("PRAGMA foreign_keys = OFF"));
      try {
        const QList<ResultRow> names = co_await rowsOf(
            database_, QStringLiteral("SELECT name FROM restore_snapshot.sqlite_master WHERE type = 'table'"));
        for (const ResultRow& row : names) snapshotTables << row.at(QStringLiteral("name")).toText();
        for (const QString& table : tables) {
          if (snapshotTables.contains(table)) restoring << safeTable(table);
        }
        hasPayloads = snapshotTables.contains(kPayloadTable);
        if (!hasPayloads) {
          for (const QString& table : {kPdfCharts, kSongArt}) {
            if (!restoring.contains(table)) continue;
            const QList<ResultRow> any =
                co_await rowsOf(database_, QStringLiteral("SELECT 1 FROM restore_snapshot.") + table + " LIMIT 1");
            if (!any.isEmpty()) result.missingFilePayloads = true;
          }
        }
        auto copy = [restoring](Transaction& transaction) -> QCoro::Task<> {
          for (const QString& table : restoring) co_await copyTable(transaction, table);
        };
        auto copying = database_.transaction(std::move(copy));
        co_await std::move(copying);
      } catch (...) {
        failure = std::current_exception();
      }
      // Foreign keys come back on at every way out, a failure included.
      try {
        co_await execute(database_, QStringLiteral("PRAGMA foreign_keys = ON"));
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      if (failure) std::rethrow_exception(failure);
      if (hasPayloads) co_await writePayloads();
      if (restoring.contains(kSongs)) co_await reclaimVanishedSongs(snapshotTables);
      if (restoring.contains(kSettings)) co_await putBackPreservedSettings(preserved);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    co_await detachQuietly(database_, QStringLiteral("restore_snapshot"), bool(failure));
  }
  try {
    co_await execute(database_, QStringLiteral("PRAGMA trusted_schema = ") + QString::number(trusted ? 1 : 0));
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<> LibrarySnapshotService::writePayloads() {
  // The keys and sizes first, then the bytes of one batch of consecutive
  // keys at a time. Only rows of the two kinds with a text id are read; any
  // other row is skipped, as is one whose file cannot be written.
  const QString rowsOfTheKinds =
      QStringLiteral(" FROM restore_snapshot.snapshot_file_payloads WHERE kind IN (?, ?) AND typeof(song_id) = 'text'");
  const SqlArgs kinds{kPdfKind, kArtKind};
  const QList<ResultRow> keys =
      co_await rowsOf(database_,
                      QStringLiteral("SELECT kind, song_id, IFNULL(length(bytes), 0) AS size") + rowsOfTheKinds +
                          QStringLiteral(" ORDER BY kind, song_id"),
                      kinds);
  if (keys.isEmpty()) co_return;
  const QString pdfFolder = co_await pdfCharts_->storeDirectory();
  const QString artFolder = co_await songArt_->storeDirectory();
  // Written aside unflushed, then flushed and put in place together: each
  // file is still its old self or the whole new one after a crash, with one
  // flush for all instead of one each.
  QList<StagedFile> staged;
  std::exception_ptr failure;
  try {
    // Consecutive keys up to the batch's files or bytes (at least one).
    QList<std::pair<qsizetype, qsizetype>> batches;
    for (qsizetype at = 0; at < keys.size();) {
      qsizetype end = at;
      qint64 bytesInBatch = 0;
      do {
        bytesInBatch += keys[end].at(QStringLiteral("size")).toInt();
        ++end;
      } while (end < keys.size() && end - at < kPayloadBatchFiles && bytesInBatch < kPayloadBatchBytes);
      batches.append({at, end});
      at = end;
    }
    const QString batchSql = QStringLiteral("SELECT kind, song_id, bytes") + rowsOfTheKinds +
                             QStringLiteral(" AND (kind, song_id) BETWEEN (?, ?) AND (?, ?) ORDER BY kind, song_id");
    const auto fetch = [this, &keys, &kinds, &batchSql](std::pair<qsizetype, qsizetype> batch) {
      const ResultRow& first = keys[batch.first];
      const ResultRow& last = keys[batch.second - 1];
      SqlArgs range = kinds;
      range << first.at(QStringLiteral("kind")) << first.at(QStringLiteral("song_id"))
            << last.at(QStringLiteral("kind")) << last.at(QStringLiteral("song_id"));
      return rowsOf(database_, batchSql, range);
    };
    // The next batch is read out of the snapshot while this one is written.
    checkDatabaseOpenAllowed();
    std::optional<QCoro::Task<QList<ResultRow>>> fetching;
    fetching.emplace(fetch(batches.front()));
    for (qsizetype b = 0; b < batches.size(); ++b) {
      const QList<ResultRow> rows = co_await std::move(*fetching);
      checkDatabaseOpenAllowed();
      if (b + 1 < batches.size()) fetching.emplace(fetch(batches[b + 1]));
      QStringList targets;
      QList<QByteArray> contents;
      for (const ResultRow& row : rows) {
        try {
          const QString kind = row.at(QStringLiteral("kind")).toText();
          const QString songId = row.at(QStringLiteral("song_id")).toText();
          tableOfKind(kind);
          // An id naming anything but one file of the folder is never written.
          if (!isSongFileKey(songId)) continue;
          const QByteArray& bytes = row.at(QStringLiteral("bytes")).toBlob();
          targets << storeOfKind(kind).fileIn(kind == kPdfKind ? pdfFolder : artFolder, songId);
          contents << bytes;
        } catch (const QvError&) {
          // A payload that cannot be placed is skipped; its row stays.
        }
      }
      auto writing = runOnWorker([targets, contents] {
        QList<StagedFile> written;
        for (qsizetype i = 0; i < targets.size(); ++i) {
          try {
            if (std::optional<StagedFile> file = stageFile(targets[i], contents[i])) written << *file;
          } catch (const QvError&) {
            // Skipped, as above.
          }
        }
        return written;
      });
      staged << co_await std::move(writing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    auto discarding = runOnWorker([staged] { discardStagedFiles(staged); });
    co_await std::move(discarding);
    std::rethrow_exception(failure);
  }
  auto committing = runOnWorker([staged] { commitStagedFiles(staged); });
  co_await std::move(committing);
}

QCoro::Task<> LibrarySnapshotService::reclaimVanishedSongs(QStringList snapshotTables) {
  const QString vanished = QStringLiteral(" WHERE song_id NOT IN (SELECT id FROM main.songs)");
  if (snapshotTables.contains(kSongArt)) {
    const QList<ResultRow> rows =
        co_await rowsOf(database_, QStringLiteral("SELECT song_id FROM main.song_art") + vanished);
    for (const ResultRow& row : rows)
      co_await reclaimArtwork(artwork_, *songArt_, row.at(QStringLiteral("song_id")).toText());
  }
  if (snapshotTables.contains(kPdfCharts)) {
    const QList<ResultRow> rows =
        co_await rowsOf(database_, QStringLiteral("SELECT song_id FROM main.pdf_charts") + vanished);
    for (const ResultRow& row : rows) co_await pdfCharts_->remove(row.at(QStringLiteral("song_id")).toText());
  }
  if (snapshotTables.contains(kLocalAudio)) {
    const QList<ResultRow> rows =
        co_await rowsOf(database_, QStringLiteral("SELECT 1 FROM main.local_audio_refs") + vanished + " LIMIT 1");
    if (!rows.isEmpty()) {
      const QStringList writes{kLocalAudio, kSongArt, kPdfCharts};
      co_await execute(database_, QStringLiteral("DELETE FROM main.local_audio_refs") + vanished, SqlArgs(), writes);
    }
  }
}

QCoro::Task<> LibrarySnapshotService::putBackPreservedSettings(QHash<QString, QString> preserved) {
  const QStringList writes(kSettings);
  for (const QString& key : preservedDeviceSettingKeys()) {
    if (preserved.contains(key)) {
      const SqlArgs entry{key, preserved.value(key)};
      co_await execute(database_, QStringLiteral("INSERT OR REPLACE INTO main.settings (key, value) VALUES (?, ?)"),
                       entry, writes);
    } else {
      const SqlArgs entry{key};
      co_await execute(database_, QStringLiteral("DELETE FROM main.settings WHERE key = ?"), entry, writes);
    }
  }
}

}  // namespace qv
