/*
 * Runs backups and restores against a seeded library database and files on disk. A typical test
 * writes a snapshot into a temporary folder, changes either the library or the snapshot file,
 * restores, and then compares rows and file bytes. The full scope carries rows together with the
 * bytes of charts and artwork, while the cloud scope carries the synced tables alone. A full
 * restore first puts a safety copy of the library in the data directory, so several tests also
 * look at which copies exist afterwards.
 */
#include "backup/library_snapshot_service.h"
#include "db/app_database.h"
#include "db/sqlite_errors.h"
#include "fakes/library_fixture.h"
#include "snapshot_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// These ids follow the pattern of the seeding helper: seed, the band id, then a number counted
// from 1. They name the first two of the three songs that SetUp adds.
const QString kSong = QStringLiteral("seed-band-local-1");
const QString kOtherSong = QStringLiteral("seed-band-local-2");

class SnapshotTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    seedSongs(kLocalBand, 3);
    service_ = std::make_unique<LibrarySnapshotService>(db());
    dataDir_ = runTask(AppDatabase::dataDirectory());
  }
  void TearDown() override {
    // The service was built on db(), so it is released before the base fixture tears down.
    service_.reset();
    LibraryFixture::TearDown();
  }

  LibrarySnapshotService& service() { return *service_; }
  // Files are found by song id, one folder for each kind. The file_name column plays no part in
  // the path: a chart row says c.pdf while its bytes lie under the song's id.
  QString songFile(const QString& folder, const QString& songId, const QString& extension) const {
    return dataDir_ + u'/' + folder + u'/' + songId + u'.' + extension;
  }
  QString pdfFile(const QString& songId) const { return songFile(QStringLiteral("pdf_charts"), songId, u"pdf"_s); }
  QString artFile(const QString& songId) const { return songFile(QStringLiteral("song_art"), songId, u"jpg"_s); }

  static void writeFile(const QString& path, const QByteArray& bytes) {
    // QFile does not create folders, and a fresh data directory may not have this one yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Passing no bytes gives a row whose file is absent. The byte_size column is 1 whatever the
  // content, so it must not be used to judge the file.
  void addPdf(const QString& songId, const std::optional<QByteArray>& bytes) {
    if (bytes) writeFile(pdfFile(songId), *bytes);
    exec(u"INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'c.pdf', 1, 1)"_s, {songId},
         {u"pdf_charts"_s});
  }
  // The defaults describe artwork that was never synced. A pending removal or a negative synced
  // revision turns the row into a tombstone, which backups leave out.
  void addArt(const QString& songId, const std::optional<QByteArray>& bytes, SqlValue syncedRev = nullptr,
              bool pendingRemoval = false, SqlValue publishingRev = nullptr) {
    if (bytes) writeFile(artFile(songId), *bytes);
    exec(
        u"INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev, pending_removal, "
        u"publishing_art_rev) VALUES (?, 'a.jpg', 1, 1, ?, ?, ?)"_s,
        {songId, syncedRev, pendingRemoval, publishingRev}, {u"song_art"_s});
  }
  void setSetting(const QString& key, const QString& value) {
    exec(u"INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"_s, {key, value}, {u"settings"_s});
  }
  QString snapshotPath(const QString& name = u"snap.sqlite"_s) const { return out_.file(name); }
  // Shows how many restores got as far as setting the library aside, including ones that failed
  // later.
  QStringList safetyCopies() const {
    return QDir(dataDir_).entryList({u"quorvella-pre-restore-*"_s}, QDir::Files, QDir::Name);
  }

  TempDir out_;
  QString dataDir_;
  std::unique_ptr<LibrarySnapshotService> service_;
};

// Files go a batch at a time (256 files or 1 MiB): several batches of each
// kind, a file larger than a batch among them, come back whole, each once;
// one already right is left as it is, one changed is replaced.
TEST_F(SnapshotTest, ManyFiles_GoInBatches_AndEveryOneComesBack) {
  seedSongs(kSyncedBand, 600);
  const auto songAt = [](int i) { return u"seed-"_s + kSyncedBand + u'-' + QString::number(i); };
  const auto artOf = [](int i) { return QByteArray("art ") + QByteArray::number(i); };
  // By the count limit, 600 small files make batches of 256, 256 and 88. Among the charts, the
  // second is 1.5 MiB and so is larger than a whole batch, with small ones before and after it.
  for (int i = 1; i <= 600; ++i) addArt(songAt(i), artOf(i), qint64(1));
  const QByteArray large(1536 * 1024, 'L');
  for (int i = 1; i <= 4; ++i) addPdf(songAt(i), i == 2 ? large : QByteArray("pdf ") + QByteArray::number(i));
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  // 600 artworks and 4 charts give 604 payload rows, so no file is lost or doubled where one batch
  // ends and the next begins.
  EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM snapshot_file_payloads"_s), 604);

  // The restore now meets each case: 300 odd-numbered artworks are gone, number 2 has other bytes,
  // and the remaining 299 are already right.
  for (int i = 1; i <= 600; i += 2) QFile::remove(artFile(songAt(i)));
  writeFile(artFile(songAt(2)), "changed");
  QFile::remove(pdfFile(songAt(2)));
  runTask(service().restoreFrom(path));

  for (int i = 1; i <= 600; ++i) ASSERT_EQ(bytesOf(artFile(songAt(i))), artOf(i)) << i;
  EXPECT_EQ(bytesOf(pdfFile(songAt(2))), large);
  EXPECT_EQ(bytesOf(pdfFile(songAt(4))), QByteArray("pdf 4"));
  // Counting the folder's entries also catches temporary or replaced files that a check of the
  // expected names would miss.
  EXPECT_EQ(QDir(dataDir_ + u"/song_art"_s).entryList(QDir::Files).size(), 600) << "nothing left aside";
}

// The snapshot is written with large pages and a small cache; the library
// keeps its own, also at its next vacuum.
TEST_F(SnapshotTest, ABackup_LeavesTheLibrarysPageAndCacheSizesAsTheyWere) {
  const qint64 pageSize = scalar(u"PRAGMA main.page_size"_s);
  const qint64 cacheSize = scalar(u"PRAGMA main.cache_size"_s);
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  EXPECT_EQ(scalarOnFile(path, u"PRAGMA page_size"_s), 65536);
  EXPECT_EQ(scalar(u"PRAGMA main.cache_size"_s), cacheSize);
  // In SQLite a new page size set on an existing database takes effect only when it is vacuumed,
  // so a setting leaked by the backup would stay hidden until this step.
  exec(u"VACUUM"_s);
  EXPECT_EQ(scalar(u"PRAGMA main.page_size"_s), pageSize);
}

TEST_F(SnapshotTest, LocalRoundTrip_BringsRowsAndEmbeddedFilesBack) {
  addPdf(kSong, QByteArray("%PDF-1.7 chart"));
  // The length is given because these bytes are not text: two bytes above 0x7f and four ASCII ones
  // make 6. They must come back unchanged, without any text conversion.
  addArt(kSong, QByteArray("\xff\xd8 art", 6), qint64(3));
  const QString path = snapshotPath();
  runTask(service().backupTo(path));

  EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM snapshot_file_payloads"_s), 2);
  exec(u"DELETE FROM songs"_s);
  exec(u"DELETE FROM pdf_charts"_s);
  QFile::remove(pdfFile(kSong));
  QFile::remove(artFile(kSong));

  const LibraryRestoreResult result = runTask(service().restoreFrom(path));

  EXPECT_FALSE(result.missingFilePayloads);
  EXPECT_EQ(count(u"songs"_s), 3);
  EXPECT_EQ(count(u"pdf_charts"_s), 1);
  EXPECT_EQ(bytesOf(pdfFile(kSong)), QByteArray("%PDF-1.7 chart"));
  EXPECT_EQ(bytesOf(artFile(kSong)), QByteArray("\xff\xd8 art", 6));
  EXPECT_TRUE(QFileInfo(result.safetyCopyPath).isFile());
  // The safety copy lies directly in the data directory, not in one of its folders or beside the
  // snapshot.
  EXPECT_EQ(QFileInfo(result.safetyCopyPath).absolutePath(), QFileInfo(dataDir_).absoluteFilePath());
}

TEST_F(SnapshotTest, ArtworkRowWithoutFile_KeepsTheRowWithoutPayload_AndRestoresNoFile) {
  addArt(kSong, std::nullopt, qint64(2));
  const QString path = snapshotPath();
  runTask(service().backupTo(path));

  EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM song_art"_s), 1);
  // A missing file does not stop the backup. The row travels without a payload, and the restore
  // must not create an empty file in its place.
  EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM snapshot_file_payloads"_s), 0);
  runTask(service().restoreFrom(path));
  EXPECT_EQ(count(u"song_art"_s), 1);
  EXPECT_FALSE(QFile::exists(artFile(kSong)));
}

TEST_F(SnapshotTest, ArtworkTombstones_AreNeitherSnapshottedNorRestored_AndPublishingRevisionNeverComesBack) {
  // Three states side by side: live artwork that is being published, artwork pending removal whose
  // file still exists, and a row with a negative synced revision. The last two are tombstones, so
  // only the first may reach the snapshot, and its publishing revision is cleared on the way.
  addArt(kSong, QByteArray("art"), qint64(4), false, qint64(5));
  addArt(kOtherSong, QByteArray("gone"), qint64(2), true);
  addArt(u"seed-band-local-3"_s, std::nullopt, qint64(-3));
  const QString path = snapshotPath();
  runTask(service().backupTo(path));

  EXPECT_EQ(columnOnFile(path, u"SELECT song_id FROM song_art"_s), QStringList{kSong});
  EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM song_art WHERE publishing_art_rev IS NOT NULL"_s), 0);
  EXPECT_EQ(columnOnFile(path, u"SELECT song_id FROM snapshot_file_payloads WHERE kind = 'song_art'"_s),
            QStringList{kSong});

  // An older snapshot that still holds them.
  execOnFile(path,
             u"INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev, "
             u"pending_removal, publishing_art_rev) VALUES ('seed-band-local-2', 'a.jpg', 1, 1, 2, 1, NULL), "
             u"('seed-band-local-3', 'a.jpg', 1, 1, -3, 0, NULL); "
             u"UPDATE song_art SET publishing_art_rev = 9"_s);
  // The restore has to filter by itself, since the file now holds both tombstones and a publishing
  // revision of 9 on each row.
  runTask(service().restoreFrom(path));

  // One row is left, so the tombstones that the library itself held before the restore are gone as
  // well.
  EXPECT_EQ(count(u"song_art"_s), 1);
  EXPECT_EQ(count(u"song_art"_s, u"song_id = 'seed-band-local-1' AND publishing_art_rev IS NULL"_s), 1);
}

TEST_F(SnapshotTest, CloudScope_CarriesOnlyTheSyncedTablesAndNoFiles) {
  addPdf(kSong, QByteArray("%PDF"));
  addArt(kSong, QByteArray("art"), qint64(1));
  exec(u"INSERT INTO local_audio_refs (song_id, file_path, file_name, updated_at) VALUES (?, '/a.mp3', 'a.mp3', 1)"_s,
       {kSong});
  exec(u"INSERT INTO spotify_o_embed_cache (url, fetched_at) VALUES ('https://x', 1)"_s);
  setSetting(u"theme"_s, u"dark"_s);
  const QString path = snapshotPath();
  runTask(service().backupCloudScopeTo(path));

  // The device-local tables come out empty, whereas the payload table is not created at all, which
  // the lookup in sqlite_master below confirms.
  for (const QString& table : snapshotDeviceLocalTables())
    EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM "_s + table), 0) << table.toStdString();
  EXPECT_EQ(scalarOnFile(path, u"SELECT COUNT(*) FROM songs"_s), 3);
  EXPECT_TRUE(columnOnFile(path, u"SELECT name FROM sqlite_master WHERE name = 'snapshot_file_payloads'"_s).isEmpty());
}

TEST_F(SnapshotTest, CloudScopeRestore_ReplacesTheSyncedTables_KeepsDeviceRows_ThenReclaimsVanishedSongs) {
  const QString path = snapshotPath();
  runTask(service().backupCloudScopeTo(path));
  // After the backup: a new song with files, and device rows of an old one.
  exec(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
      u"VALUES ('new-song', ?, 'New', '', 1, 'u', 0)"_s,
      {kLocalBand});
  addPdf(u"new-song"_s, QByteArray("%PDF"));
  addArt(u"new-song"_s, QByteArray("art"), qint64(1));
  exec(u"INSERT INTO local_audio_refs (song_id, file_path, file_name, updated_at) VALUES ('new-song', '/a', 'a', 1)"_s);
  addPdf(kSong, QByteArray("%PDF kept"));
  addArt(kSong, QByteArray("kept"), qint64(1));
  setSetting(u"theme"_s, u"dark"_s);

  // The snapshot does not know new-song, so replacing the songs table removes it. Its chart,
  // artwork and audio rows then belong to no song and are cleared along with the files, while the
  // rows and files of kSong stay because that song is in the snapshot.
  const LibraryRestoreResult result = runTask(service().restoreCloudScopeFrom(path));

  // A cloud snapshot has no payloads by design, so their absence is not reported as a loss here.
  EXPECT_FALSE(result.missingFilePayloads);
  EXPECT_EQ(count(u"songs"_s), 3);
  EXPECT_EQ(count(u"pdf_charts"_s), 1);
  EXPECT_EQ(count(u"song_art"_s), 1);
  EXPECT_EQ(count(u"local_audio_refs"_s), 0);
  EXPECT_EQ(storedSetting(u"theme"_s), u"dark"_s);
  EXPECT_FALSE(QFile::exists(pdfFile(u"new-song"_s)));
  EXPECT_FALSE(QFile::exists(artFile(u"new-song"_s)));
  EXPECT_EQ(bytesOf(pdfFile(kSong)), QByteArray("%PDF kept"));
}

TEST_F(SnapshotTest, OlderSnapshotWithoutPayloads_ReportsMissingFiles) {
  addPdf(kSong, QByteArray("%PDF"));
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  // Without this table the chart row is restored but its bytes cannot be, and the flag lets the
  // caller tell the user so.
  execOnFile(path, u"DROP TABLE snapshot_file_payloads"_s);

  EXPECT_TRUE(runTask(service().restoreFrom(path)).missingFilePayloads);
}

TEST_F(SnapshotTest, PartialSnapshot_LeavesMissingTablesAlone_AndIgnoresExtraColumns) {
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  execOnFile(path, u"DROP TABLE spotify_o_embed_cache; ALTER TABLE songs ADD COLUMN mood TEXT DEFAULT 'calm'"_s);
  // Added after the backup, so it survives only if a table that the snapshot lacks is not cleared.
  exec(u"INSERT INTO spotify_o_embed_cache (url, fetched_at) VALUES ('https://kept', 1)"_s);
  exec(u"DELETE FROM songs"_s);

  runTask(service().restoreFrom(path));

  EXPECT_EQ(count(u"spotify_o_embed_cache"_s), 1);
  // The three songs return although the snapshot's table has one column more: the extra column is
  // left out of the copy.
  EXPECT_EQ(count(u"songs"_s), 3);
}

TEST_F(SnapshotTest, MissingNotNullColumnWithoutDefault_RollsBackTheWholeCopy) {
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  // Emptying bands in the snapshot makes a partial copy visible: it would clear the library's
  // bands before the songs fail for want of a title.
  execOnFile(path, u"DELETE FROM bands; ALTER TABLE songs DROP COLUMN title"_s);

  EXPECT_THROW(runTask(service().restoreFrom(path)), SqliteError);

  // bands came before songs in the copy and is back as it was.
  EXPECT_EQ(count(u"bands"_s), 2);
  EXPECT_EQ(count(u"songs"_s), 3);
  // The safety copy is made before the rows are copied and lies outside the transaction, so the
  // rollback leaves it in place.
  EXPECT_EQ(safetyCopies().size(), 1);
}

TEST_F(SnapshotTest, PreservedDeviceKeys_StayThisDevicesOwn) {
  setSetting(u"cloud_backup_device_id"_s, u"snapshot-device"_s);
  setSetting(u"cloud_backup_device_name"_s, u"Other"_s);
  setSetting(u"sync.cloud_trash_cutoff"_s, u"100"_s);
  setSetting(u"theme"_s, u"from-snapshot"_s);
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  // From here the library plays a second device, with its own id and cutoff but no name.
  exec(u"DELETE FROM settings"_s);
  setSetting(u"cloud_backup_device_id"_s, u"this-device"_s);
  setSetting(u"sync.cloud_trash_cutoff"_s, u"200"_s);

  runTask(service().restoreFrom(path));

  EXPECT_EQ(storedSetting(u"cloud_backup_device_id"_s), u"this-device"_s);
  EXPECT_EQ(storedSetting(u"sync.cloud_trash_cutoff"_s), u"200"_s);
  // This device had no name: the snapshot's is not taken either.
  EXPECT_EQ(storedSetting(u"cloud_backup_device_name"_s), std::nullopt);
  // An ordinary setting does come from the snapshot; only the preserved keys are held back.
  EXPECT_EQ(storedSetting(u"theme"_s), u"from-snapshot"_s);
}

TEST_F(SnapshotTest, Names_FollowTheLocalClock_AndSafetyCopiesNeverCollide) {
  clock.set(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 5, 7), Qt::UTC));
  // The names use local time while the clock gives UTC. Converting in the same way here keeps the
  // test valid in any time zone.
  const QDateTime local = clock.nowUtc().toLocalTime();
  EXPECT_EQ(service().suggestedBackupFilename(),
            u"quorvella-backup-"_s + local.toString(u"yyyy-MM-dd"_s) + u".sqlite"_s);
  // The milliseconds follow the seconds directly and are padded to three digits, so 9:30:05.007
  // UTC ends in 05007 wherever the zone offset is in whole minutes.
  EXPECT_EQ(safetyCopyFilenameFor(clock.nowUtc()),
            u"quorvella-pre-restore-"_s + local.toString(u"yyyy-MM-dd-HHmmss"_s) + u"007.sqlite"_s);

  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  const QString first = runTask(service().restoreFrom(path)).safetyCopyPath;
  // One millisecond is enough for a new name, ending in 008. The third restore below runs at that
  // same instant and gets 008-1.
  clock.set(clock.nowUtc().addMSecs(1));
  const QString second = runTask(service().restoreFrom(path)).safetyCopyPath;
  // The same instant again gets a counter rather than replacing a copy.
  const QString third = runTask(service().restoreFrom(path)).safetyCopyPath;

  EXPECT_TRUE(first.endsWith(u"007.sqlite"_s));
  EXPECT_TRUE(second.endsWith(u"008.sqlite"_s));
  EXPECT_TRUE(third.endsWith(u"008-1.sqlite"_s));
  EXPECT_EQ(safetyCopies().size(), 3);
}

TEST_F(SnapshotTest, MissingFile_FailsBeforeAnySafetyCopy) {
  const QString missing = snapshotPath(u"none.sqlite"_s);
  try {
    runTask(service().restoreFrom(missing));
    FAIL() << "restored a missing file";
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"Backup file not found: "_s + missing);
  }
  // The file is looked for before anything is copied, so a mistyped path leaves no stray copy of
  // the library.
  EXPECT_TRUE(safetyCopies().isEmpty());
}

TEST_F(SnapshotTest, ScrubbedRows_LeaveNoTraceInTheFile) {
  // The marker goes into a setting, a cache row and the file name of an artwork tombstone, so one
  // search covers all three.
  const QString marker = u"MARKER-7f3a91-do-not-leak"_s;
  setSetting(u"secret_note"_s, marker);
  exec(u"INSERT INTO spotify_o_embed_cache (url, title, fetched_at) VALUES ('https://x', ?, 1)"_s, {marker});
  addArt(kSong, std::nullopt, qint64(-1), true);
  exec(u"UPDATE song_art SET file_name = ?"_s, {marker + u".jpg"_s});
  const QString cloud = snapshotPath(u"cloud.sqlite"_s);
  const QString local = snapshotPath(u"local.sqlite"_s);

  runTask(service().backupCloudScopeTo(cloud));
  // A full backup rightly carries settings and cache rows, so these are deleted from the library
  // first. The tombstone stays, and the backup has to scrub that one itself.
  exec(u"DELETE FROM settings WHERE key = 'secret_note'"_s);
  exec(u"DELETE FROM spotify_o_embed_cache"_s);
  runTask(service().backupTo(local));

  // The raw bytes are searched because SQLite can leave deleted content in free pages, where a
  // query would no longer see it.
  EXPECT_FALSE(bytesOf(cloud).contains(marker.toUtf8()));
  EXPECT_FALSE(bytesOf(local).contains(marker.toUtf8()));
}

TEST_F(SnapshotTest, TheConnectionIsDefensive_SoNoSqlRewritesASchema) {
  exec(u"PRAGMA writable_schema = ON"_s);
  EXPECT_THROW(exec(u"UPDATE sqlite_master SET sql = 'CREATE TABLE songs (x)' WHERE name = 'songs'"_s), SqliteError);
}

TEST_F(SnapshotTest, CraftedSnapshot_NamesNoFileOutsideItsFolder_AndUnsafeNamesAreRefused) {
  const QString path = snapshotPath();
  runTask(service().backupTo(path));
  // Three song ids contain path parts or a separator, one row has an unknown kind, and the last is
  // valid with the single byte 0x42, the letter B.
  execOnFile(path,
             u"INSERT INTO snapshot_file_payloads (kind, song_id, bytes) VALUES "
             u"('pdf_chart', '../x', X'41'), ('pdf_chart', '..', X'41'), ('song_art', 'a\\b', X'41'), "
             u"('mystery', 'seed-band-local-1', X'41'), ('pdf_chart', 'seed-band-local-1', X'42')"_s);

  // Bad payload rows are skipped rather than failing the restore, so the valid one after them is
  // still written.
  runTask(service().restoreFrom(path));

  // Joined to the pdf_charts folder, the id ../x would have led to this path one level up.
  EXPECT_FALSE(QFile::exists(dataDir_ + u"/x.pdf"_s));
  EXPECT_FALSE(QFile::exists(dataDir_ + u"/pdf_charts/..pdf"_s));
  EXPECT_EQ(bytesOf(pdfFile(kSong)), QByteArray("B"));

  execOnFile(path, u"CREATE TABLE Odd (x); ALTER TABLE notes ADD COLUMN \"Bad-Col\" TEXT"_s);
  try {
    // The tables to restore are passed explicitly here. Table and column names become part of the
    // SQL text and cannot be bound as values, so an odd one is refused by an error that names it.
    runTask(service().restoreFrom(path, {u"Odd"_s}));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"Unsafe table name: Odd"_s);
  }
  try {
    runTask(service().restoreFrom(path, {u"notes"_s}));
    FAIL();
  } catch (const StateError& e) {
    EXPECT_EQ(e.message(), u"Unsafe column name: Bad-Col"_s);
  }
  // Neither refusal has cost the library its rows.
  EXPECT_EQ(count(u"songs"_s), 3);
}

}  // namespace
