/*
 * Purges songs from a seeded library and checks what is left: notes marked as deleted or removed,
 * receipts in the settings, file rows, files on disk and art tokens. SetUp seeds three songs and
 * four notes, and the counts in the tests rest on those numbers. A test builds a repository
 * through songs() with the owner it wants, runs the purge to its end with runTask, then mostly
 * reads the tables directly. The last two tests cover a purge that fails half way and one whose
 * list is too long for a single statement.
 */
#include "art/song_art_repository.h"
#include "core/file_system.h"
#include "core/plain_value.h"
#include "db/sqlite_errors.h"
#include "fakes/library_fixture.h"
#include "repositories/song_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>

using namespace qv;
using namespace qv::test;

namespace {

const QString kOwner = QStringLiteral("U");
constexpr qint64 kSyncedAt = 1'600'000'000;

class SongPurgeTest : public LibraryFixture {
 protected:
  // The notes cover the cases a purge tells apart: the owner's synced note, another member's
  // synced note, a note that was never synced, and an unsynced one on song 2 that a purge of song
  // 1 must not touch.
  void SetUp() override {
    LibraryFixture::SetUp();
    seedSongs(kSyncedBand, 2);
    seedSongs(kLocalBand, 1);
    addNote(QStringLiteral("n-own"), kOwner, kSyncedAt);
    addNote(QStringLiteral("n-other"), QStringLiteral("V"), kSyncedAt);
    addNote(QStringLiteral("n-unsynced"), kOwner, std::nullopt);
    addNote(QStringLiteral("n-kept"), kOwner, std::nullopt, seeded(2));
  }

  // The repository gets the owner as a callback. The lambda holds its own copy, so it stays valid
  // after this call returns, and std::nullopt means there is no owner.
  DriftSongRepository songs(std::optional<QString> owner) {
    return DriftSongRepository(db(), [owner] { return owner; });
  }
  // Rebuilds the ids that seedSongs gives its rows, such as seed-band-synced-1 for song 1 of the
  // synced band.
  static QString seeded(int n, const QString& bandId = kSyncedBand) {
    return QStringLiteral("seed-%1-%2").arg(bandId).arg(n);
  }
  void addNote(const QString& id, const QString& member, std::optional<qint64> syncedAt,
               const QString& songId = seeded(1)) {
    // pending_sync starts at 0 and updated_at at 5, so a 1 or a current time found later must come
    // from the purge. An absent syncedAt is bound as NULL, which marks the note as never synced.
    exec(QStringLiteral("INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, "
                        "updated_by, pending_sync, synced_at) VALUES (?, ?, ?, ?, 'band', 'b', 5, 'x', 0, ?)"),
         {id, kSyncedBand, songId, member, syncedAt ? SqlValue(*syncedAt) : SqlValue()}, {QStringLiteral("notes")});
  }
  SqlValue note(const QString& id, const char16_t* column) {
    return row(QStringLiteral("notes"), id).at(QStringView(column).toString());
  }
  // Receipts are a JSON object under one settings key per band, with song ids as its keys. The
  // values are ignored here, and a missing setting gives an empty list just as an empty object
  // would.
  QStringList receiptIds(const QString& bandId) {
    const std::optional<QString> text = storedSetting(QStringLiteral("sync.purged.") + bandId);
    QStringList ids;
    if (!text) return ids;
    const Value receipts = parseJson(*text);
    for (const auto& [id, at] : receipts.toMap()) ids << id;
    return ids;
  }
};

TEST_F(SongPurgeTest, TheOwnersSyncedNoteIsPushedAsDeletedOthersAreOnlyHidden) {
  runTask(songs(kOwner).purge(seeded(1)));

  EXPECT_EQ(note(QStringLiteral("n-own"), u"deleted"), SqlValue(1));
  EXPECT_EQ(note(QStringLiteral("n-own"), u"pending_sync"), SqlValue(1));
  EXPECT_EQ(note(QStringLiteral("n-own"), u"updated_at"), SqlValue(secs(now())));
  // Another member's note is hidden and gets a new time, but pending_sync stays 0, so this device
  // does not queue its deletion.
  EXPECT_EQ(note(QStringLiteral("n-other"), u"deleted"), SqlValue(1));
  EXPECT_EQ(note(QStringLiteral("n-other"), u"pending_sync"), SqlValue(0));
  EXPECT_EQ(note(QStringLiteral("n-other"), u"updated_at"), SqlValue(secs(now())));
  // A note that was never synced keeps no deleted marker: its row is removed outright.
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("id = 'n-unsynced'")), 0);
  EXPECT_EQ(note(QStringLiteral("n-kept"), u"deleted"), SqlValue(0));
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("id = 'seed-band-synced-1'")), 0);
}

TEST_F(SongPurgeTest, WithoutAnOwnerEverySyncedNoteBecomesAPendingDeletion) {
  runTask(songs(std::nullopt).purge(seeded(1)));

  // With no owner to compare against, n-other is treated like n-own and gets pending_sync = 1,
  // where the test above expects 0.
  for (const QString& id : {QStringLiteral("n-own"), QStringLiteral("n-other")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(note(id, u"deleted"), SqlValue(1));
    EXPECT_EQ(note(id, u"pending_sync"), SqlValue(1));
    EXPECT_EQ(note(id, u"updated_at"), SqlValue(secs(now())));
  }
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("id = 'n-unsynced'")), 0);
}

TEST_F(SongPurgeTest, FileRowsGoWhileEntriesAudioAndFilesStay) {
  const QString id = seeded(1);
  // A table name cannot be bound as a parameter, so it is put into the SQL text while the song id
  // is still bound.
  for (const char16_t* table : {u"pdf_charts", u"song_art"}) {
    exec(QStringLiteral("INSERT INTO %1 (song_id, file_name, byte_size, updated_at) VALUES (?, 'f', 1, 1)")
             .arg(QStringView(table).toString()),
         {id});
  }
  exec(QStringLiteral(
           "INSERT INTO local_audio_refs (song_id, file_path, file_name, updated_at) VALUES (?, '/a', 'a', 1)"),
       {id});
  // The setlist names the song about to be purged, to show that its entry is left in place rather
  // than edited out.
  exec(QStringLiteral("INSERT INTO setlists (id, band_id, name, entries_json, updated_at, updated_by) "
                      "VALUES ('set1', ?, 'Set', ?, 1, 'u')"),
       {kSyncedBand, QStringLiteral("[{\"songId\":\"%1\",\"order\":0}]").arg(id)});
  const QString dataDir = runTask(AppDatabase::dataDirectory());
  const QStringList files{dataDir + QStringLiteral("/song_art/") + id + QStringLiteral(".jpg"),
                          dataDir + QStringLiteral("/pdf_charts/") + id + QStringLiteral(".pdf")};
  for (const QString& path : files) {
    // The folder has to exist first, since opening a QFile for writing does not create missing
    // parent folders. The file closes at the end of each pass, so its bytes are written before the
    // purge runs.
    createFolder(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("bytes");
  }

  runTask(songs(kOwner).purge(id));

  EXPECT_EQ(count(QStringLiteral("pdf_charts")), 0);
  EXPECT_EQ(count(QStringLiteral("song_art")), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM local_audio_refs")), 1);
  EXPECT_TRUE(
      row(QStringLiteral("setlists"), QStringLiteral("set1")).at(QStringLiteral("entries_json")).toText().contains(id));
  for (const QString& path : files) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(SongPurgeTest, ReceiptsGoUnderEachSongsOwnBand) {
  // The third id has no song row. It must neither fail the purge nor leave a receipt, and the one
  // song left at the end is number 2 of the synced band.
  runTask(songs(kOwner).purgeMany({seeded(1), seeded(1, kLocalBand), QStringLiteral("never stored")}));
  EXPECT_EQ(receiptIds(kSyncedBand), QStringList{seeded(1)});
  EXPECT_EQ(receiptIds(kLocalBand), QStringList{seeded(1, kLocalBand)});
  EXPECT_EQ(count(QStringLiteral("songs")), 1);
}

TEST_F(SongPurgeTest, TokensTakenBeforeThePurgeAreNoLongerCurrentNorTheSource) {
  // Song 2 is never retained, so its source token shows that a purge outdates tokens even for a
  // song nobody holds.
  const auto art = DriftSongArtRepository::of(db());
  const ArtToken held = art->retain(seeded(1));
  const ArtToken source = art->source(seeded(1));
  const ArtToken unheldSource = art->source(seeded(2));

  runTask(songs(kOwner).purgeMany({seeded(1), seeded(2)}));

  EXPECT_FALSE(art->isCurrent(seeded(1), held));
  EXPECT_FALSE(art->isSource(seeded(1), source));
  EXPECT_FALSE(art->isSource(seeded(2), unheldSource));
  // Balances the retain above, which the purge does not release.
  art->release(seeded(1));
}

TEST_F(SongPurgeTest, AFailingDeleteUndoesTheReceiptsAndTheNotes) {
  // ABORT undoes just the failing statement and leaves the transaction open. Receipts and note
  // changes written before it disappear only if the purge rolls the whole transaction back.
  exec(
      QStringLiteral("CREATE TRIGGER refuse_song_delete BEFORE DELETE ON songs BEGIN "
                     "SELECT RAISE(ABORT, 'refused by test'); END"));

  EXPECT_THROW(runTask(songs(kOwner).purge(seeded(1))), SqliteError);

  EXPECT_EQ(storedSetting(QStringLiteral("sync.purged.") + kSyncedBand), std::nullopt);
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("deleted = 1")), 0);
  // All four notes are back, including n-unsynced, whose row a successful purge removes.
  EXPECT_EQ(count(QStringLiteral("notes")), 4);
  EXPECT_EQ(count(QStringLiteral("songs")), 3);
}

TEST_F(SongPurgeTest, ALongListBindsAtMost900IdsPerStatementInOneTransaction) {
  const QString big = QStringLiteral("band-big");
  addBand(big, QStringLiteral("LOCAL1"));
  seedSongs(big, 2000);
  QStringList ids;
  for (int n = 1; n <= 2000; ++n) ids << seeded(n, big);
  // Tracing starts after the seeding, so the single BEGIN counted below belongs to the purge.
  startTrace();

  runTask(songs(kOwner).purgeMany(ids));

  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("band_id = 'band-big'")), 0);
  EXPECT_EQ(receiptIds(big).size(), 2000);
  EXPECT_EQ(traced.filter(QStringLiteral("BEGIN")).size(), 1);
  qsizetype widest = 0;
  for (const SqlArgs& args : tracedArgs) {
    // Counts just the bound texts that look like song ids, so other arguments of a statement do
    // not add to its width.
    const auto ids = std::count_if(args.begin(), args.end(), [](const SqlValue& v) {
      return v.type() == SqlValue::Type::Text && v.toText().startsWith(QStringLiteral("seed-band-big-"));
    });
    widest = std::max<qsizetype>(widest, ids);
  }
  // 2000 ids are split into 900, 900 and 200, which gives a widest statement of 900 and three
  // deletes from songs.
  EXPECT_EQ(widest, 900);
  EXPECT_EQ(traced.filter(QStringLiteral("DELETE FROM \"songs\"")).size(), 3);
}

}  // namespace
