/*
 * Seeds the test library with plain SQL, so a test can start from states such as tombstoned,
 * pending or already synced. The repositories are built over the base fixture's database, which
 * ties their lifetime to it: made after the base SetUp, dropped before the base TearDown. Fixed
 * column values serve as markers that tests later look for, kept or cleared.
 */
#include "aggregate_fixture.h"

namespace qv::test {

void AggregateFixture::SetUp() {
  LibraryFixture::SetUp();
  repositories_ = std::make_unique<DriftRepositories>(db());
}

void AggregateFixture::TearDown() {
  // The repositories were built on db(), so they go before the base fixture takes the database
  // down.
  repositories_.reset();
  LibraryFixture::TearDown();
}

void AggregateFixture::addSong(const QString& id, const QString& bandId, bool deleted, bool pending, qint64 stamp) {
  // The id is bound twice, the second time to make the title "Song <id>", by which a test can find
  // the song after its id has changed. The stamp is also bound twice, for the row and for its
  // chart. The values 50, '{}' and 4 make the song look synced.
  exec(QStringLiteral("INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, created_by, "
                      "chart_updated_at, deleted, pending_sync, synced_at, sync_base_json, art_rev) "
                      "VALUES (?, ?, 'Song ' || ?, '', ?, 'author', 'creator', ?, ?, ?, 50, '{}', 4)"),
       {id, bandId, id, stamp, stamp, deleted, pending}, {QStringLiteral("songs")});
}

void AggregateFixture::addSetlist(const QString& id, const QString& bandId, const QString& entriesJson, bool deleted,
                                  bool pending) {
  exec(
      QStringLiteral("INSERT INTO setlists (id, band_id, name, entries_json, updated_at, updated_by, deleted, "
                     "pending_sync, synced_at, sync_base_json) VALUES (?, ?, 'Set', ?, 100, 'author', ?, ?, 50, '{}')"),
      {id, bandId, entriesJson, deleted, pending}, {QStringLiteral("setlists")});
}

void AggregateFixture::addNote(const QString& id, const QString& bandId, const QString& songId, const QString& memberId,
                               bool deleted, bool pending) {
  exec(QStringLiteral("INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, "
                      "updated_by, deleted, pending_sync, synced_at, sync_base_json) "
                      "VALUES (?, ?, ?, ?, 'band', 'b', 100, 'author', ?, ?, 50, '{}')"),
       {id, bandId, songId, memberId, deleted, pending}, {QStringLiteral("notes")});
}

void AggregateFixture::addMembership(const QString& id, const QString& bandId, const QString& userId) {
  // The deleted and sync columns are not named, so they take their schema defaults.
  exec(QStringLiteral("INSERT INTO memberships (id, band_id, user_id, display_name, role, updated_at, updated_by) "
                      "VALUES (?, ?, ?, 'Member', 'member', 100, 'author')"),
       {id, bandId, userId}, {QStringLiteral("memberships")});
}

void AggregateFixture::addPdfChart(const QString& songId) {
  // This adds the row alone; a test that needs the file has to write it.
  exec(QStringLiteral("INSERT INTO pdf_charts (song_id, file_name, byte_size, updated_at) VALUES (?, 'c.pdf', 3, 100)"),
       {songId}, {QStringLiteral("pdf_charts")});
}

void AggregateFixture::addSongArt(const QString& songId, std::optional<qint64> syncedArtRev, bool pendingRemoval) {
  // Without a revision the column is bound to an empty SqlValue. The 9 in publishing_art_rev lets
  // a test see that column cleared.
  exec(QStringLiteral("INSERT INTO song_art (song_id, file_name, byte_size, updated_at, synced_art_rev, "
                      "pending_removal, publishing_art_rev) VALUES (?, 'a.jpg', 3, 100, ?, ?, 9)"),
       {songId, syncedArtRev ? SqlValue(*syncedArtRev) : SqlValue(), pendingRemoval}, {QStringLiteral("song_art")});
}

void AggregateFixture::addLocalAudio(const QString& songId) {
  exec(QStringLiteral("INSERT INTO local_audio_refs (song_id, file_path, file_name, updated_at) "
                      "VALUES (?, '/music/take.mp3', 'take.mp3', 100)"),
       {songId}, {QStringLiteral("local_audio_refs")});
}

void AggregateFixture::refuseUpdates(const QString& table) {
  // SQL cannot bind a table name, so it is spliced in at both places and must be a plain
  // identifier. The trigger runs per row, so an update that matches no row still succeeds.
  exec(QStringLiteral("CREATE TRIGGER refuse_update_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'refused by "
                      "test'); END")
           .arg(table));
}

SqlValue AggregateFixture::column(const QString& table, const QString& id, const QString& name) {
  return row(table, id).at(name);
}

qint64 AggregateFixture::changesSince(qint64 before) {
  // SQLite's total_changes() counts from the opening of the connection, so take `before` right
  // ahead of the step to be measured.
  return scalar(QStringLiteral("SELECT total_changes()")) - before;
}

}  // namespace qv::test
