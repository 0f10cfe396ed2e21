// Moving a band's library into a fresh band under new ids: rows re-keyed in
// one transaction, song files copied to the new ids before the commit and
// their old copies deleted after it.

#include "art/song_art_repository.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/band_operations.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/json_codec.h"
#include "repositories/new_id.h"
#include "repositories/sql_batch.h"

#include <QHash>

namespace qv {
namespace {

// Stands in as the owner of notes whose member was the forgotten account.
const QString kLocalUserId = QStringLiteral("local-user");

// A song file whose old copy goes once the re-home has committed.
struct CarriedFile {
  // The old id, under which the file to delete is stored.
  QString songId;
  SongScopedFileStore store;
};

using CarriedFiles = std::shared_ptr<QList<CarriedFile>>;

// Old song id to new, in the order the songs were read.
struct SongIdMap {
  // The hash has no order of its own, so this list is what gets cut into chunks; each id in it has
  // an entry in the hash.
  QStringList oldIds;
  QHash<QString, QString> newIdOf;
};

// Binds the band id as the single argument, so the statement needs exactly one placeholder. The
// statements passed in here do not filter on the deleted flag, so trashed setlists and notes move
// as well.
QCoro::Task<QList<ResultRow>> rowsOf(DatabaseBinding tx, QString sql, QString bandId) {
  auto read = tx.executor().select(std::move(sql), SqlArgs{std::move(bandId)});
  co_return co_await read;
}

// Copies the store's file of the old id to the new id; a copied file's old
// copy is deleted after the commit.
QCoro::Task<> carrySongScopedFile(SongScopedFileStore store, QString oldId, QString newId, CarriedFiles carried) {
  // The target id comes first. When the answer is false nothing is listed, so the old file, if
  // there is one, is not deleted after the commit.
  auto copying = store.copyFileTo(newId, oldId);
  if (co_await copying) carried->append(CarriedFile{oldId, store});
}

// Moves the rows attached to songs whose own rows already have new ids; these rows still carry the
// old ones, so the chunk holds old ids. The hash is taken by reference and must outlive the
// coroutine, which holds because the caller keeps the map in its frame while it awaits.
QCoro::Task<> rekeyChunk(DatabaseBinding tx, QStringList chunk, const QHash<QString, QString>& newIdOf,
                         SongScopedFileStore pdfFiles, SongScopedFileStore artFiles, CarriedFiles carried) {
  const LibraryTables& t = libraryTables();
  const QueryExecutor& on = tx.executor();

  auto readCharts = selectRows(on, t.pdfCharts, RowQuery{t.pdfCharts.songId.isIn(chunk)});
  for (const PdfChart& chart : co_await readCharts) {
    // A lookup of an unknown id would give an empty string, but the rows were selected by ids from
    // the chunk, and each of those was entered in the map.
    const QString newId = newIdOf.value(chart.songId);
    PdfChartsCompanion rekeyed;
    rekeyed.songId = newId;
    // Only the song id is set, so the other chart columns keep their stored values.
    auto write = updateRows(on, t.pdfCharts, rekeyed, t.pdfCharts.songId.equals(chart.songId));
    co_await write;
    auto carry = carrySongScopedFile(pdfFiles, chart.songId, newId, carried);
    co_await carry;
  }

  auto readArt = selectRows(on, t.songArt, RowQuery{t.songArt.songId.isIn(chunk)});
  for (const SongArtData& art : co_await readArt) {
    // Built from the old id, so it serves both the removal and the re-key below.
    const Condition ofOld = t.songArt.songId.equals(art.songId);
    // Artwork on its way out does not follow the song.
    if (art.syncedArtRev.value_or(0) < 0 || art.pendingRemoval) {
      auto removal = deleteRows(on, t.songArt, ofOld);
      co_await removal;
      // Listed without a copy being made: the file goes after the commit and nothing appears under
      // the new id.
      carried->append(CarriedFile{art.songId, artFiles});
      continue;
    }
    const QString newId = newIdOf.value(art.songId);
    SongArtCompanion rekeyed;
    rekeyed.songId = newId;
    // An empty optional writes NULL, whereas a field that is not assigned leaves its column alone.
    // The artwork row thus starts under its new id with no synced or publishing revision from the
    // old one.
    rekeyed.syncedArtRev = std::optional<qint64>();
    rekeyed.pendingRemoval = false;
    rekeyed.publishingArtRev = std::optional<qint64>();
    auto write = updateRows(on, t.songArt, rekeyed, ofOld);
    co_await write;
    auto carry = carrySongScopedFile(artFiles, art.songId, newId, carried);
    co_await carry;
  }

  // The row points at the user's own audio file, which stays where it is.
  auto readAudio = selectRows(on, t.localAudioRefs, RowQuery{t.localAudioRefs.songId.isIn(chunk)});
  for (const LocalAudioRefData& audio : co_await readAudio) {
    LocalAudioRefsCompanion rekeyed;
    rekeyed.songId = newIdOf.value(audio.songId);
    auto write = updateRows(on, t.localAudioRefs, rekeyed, t.localAudioRefs.songId.equals(audio.songId));
    co_await write;
  }
}

// Has to run before the other re-key steps, which translate song ids through the map built here.
QCoro::Task<SongIdMap> rekeySongs(DatabaseBinding tx, QString sourceId, QString newBandId) {
  const SongsTable& t = libraryTables().songs;
  // Read before the loop, because each update takes a song out of the source band and the same
  // query would no longer find it.
  auto reading = detail::bandSongIds(tx, sourceId);
  SongIdMap map;
  map.oldIds = co_await reading;
  detail::renewArtworkTokens(tx.database(), map.oldIds);
  for (const QString& oldId : map.oldIds) {
    const QString newId = newRecordId();
    map.newIdOf.insert(oldId, newId);
    SongsCompanion moved;
    moved.id = newId;
    moved.bandId = newBandId;
    moved.artRev = std::optional<qint64>();
    // The song is marked for pushing, with no sync time and no sync base, so no sync state of the
    // old record is carried over to the new id.
    moved.pendingSync = true;
    moved.syncedAt = std::optional<QDateTime>();
    moved.syncBaseJson = std::optional<QString>();
    // The row is changed in place and found by its old id, so columns not set above, the deleted
    // flag among them, travel with the song.
    auto write = updateRows(tx.executor(), t, moved, t.id.equals(oldId));
    co_await write;
  }
  co_return map;
}

QCoro::Task<> rekeySetlists(DatabaseBinding tx, QString sourceId, QString newBandId, SongIdMap map) {
  const SetlistsTable& t = libraryTables().setlists;
  auto reading = rowsOf(tx, QStringLiteral("SELECT id, entries_json FROM setlists WHERE band_id = ?"), sourceId);
  for (const ResultRow& row : co_await reading) {
    SetlistsCompanion moved;
    moved.id = newRecordId();
    moved.bandId = newBandId;
    // The entries refer to songs by id inside the JSON, so they need the same translation as the
    // rows; otherwise the moved setlist would still name the old ids.
    moved.entriesJson = JsonCodec::remapEntrySongIds(row.at(QStringLiteral("entries_json")).toText(), map.newIdOf);
    moved.pendingSync = true;
    moved.syncedAt = std::optional<QDateTime>();
    moved.syncBaseJson = std::optional<QString>();
    auto write = updateRows(tx.executor(), t, moved, t.id.equals(row.at(QStringLiteral("id")).toText()));
    co_await write;
  }
}

QCoro::Task<> rekeyNotes(DatabaseBinding tx, QString sourceId, QString newBandId, SongIdMap map,
                         std::optional<QString> forgottenAccountId) {
  const NotesTable& t = libraryTables().notes;
  auto reading = rowsOf(tx, QStringLiteral("SELECT id, song_id, member_id FROM notes WHERE band_id = ?"), sourceId);
  for (const ResultRow& row : co_await reading) {
    const QString songId = row.at(QStringLiteral("song_id")).toText();
    const QString memberId = row.at(QStringLiteral("member_id")).toText();
    NotesCompanion moved;
    moved.id = newRecordId();
    moved.bandId = newBandId;
    // A song id that is not in the map is kept. With a map of a to x, a note on a moves to x,
    // while a note on b stays on b.
    moved.songId = map.newIdOf.value(songId, songId);
    // Without a forgotten account the comparison is false for every note and the owner stays. With
    // u1 forgotten, notes of u1 go to the local user and notes of u2 keep u2.
    moved.memberId = forgottenAccountId == memberId ? kLocalUserId : memberId;
    moved.pendingSync = true;
    moved.syncedAt = std::optional<QDateTime>();
    moved.syncBaseJson = std::optional<QString>();
    auto write = updateRows(tx.executor(), t, moved, t.id.equals(row.at(QStringLiteral("id")).toText()));
    co_await write;
  }
}

// Deletes each carried file's old copy, ignoring failures.
QCoro::Task<> deleteCarriedFiles(QList<CarriedFile> files) {
  // The list was passed by value, so this coroutine's frame owns it for as long as the deletions
  // run.
  for (const CarriedFile& file : files) {
    auto deletion = file.store.deleteFileOnly(file.songId);
    co_await deletion;
  }
}

QCoro::Task<Band> writeBandRehome(DatabaseBinding tx, BandRehome rehome, SongScopedFileStore pdfFiles,
                                  SongScopedFileStore artFiles) {
  // The old copies go only after the outermost commit, so that a rollback
  // never leaves rows pointing at deleted files.
  auto carried = std::make_shared<QList<CarriedFile>>();
  // Queued while the list is still empty. The callback shares the list and copies it only when it
  // runs, so it sees the files added by the steps below.
  tx.afterCommit([carried] { return deleteCarriedFiles(*carried); });
  const DriftBandRepository bands(tx);
  auto readSource = bands.getById(rehome.sourceBandId);
  const std::optional<Band> source = co_await readSource;
  // The lookup ignores the deleted flag, so a tombstoned source can still be re-homed; only a
  // missing row ends here, and the exception rolls the transaction back.
  if (!source) {
    throw StateError(QStringLiteral("re-home source ") + rehome.sourceBandId + QStringLiteral(" no longer exists"));
  }
  // Only the name comes from the source. No id is given, so the band gets a fresh one, and the
  // source's logo revisions are not carried over.
  auto creating =
      bands.create(NewBand{.bandCode = rehome.bandCode, .name = source->name, .updatedBy = rehome.actingUserId});
  const Band created = co_await creating;

  auto songs = rekeySongs(tx, rehome.sourceBandId, created.id);
  const SongIdMap map = co_await songs;
  auto setlists = rekeySetlists(tx, rehome.sourceBandId, created.id, map);
  co_await setlists;
  auto notes = rekeyNotes(tx, rehome.sourceBandId, created.id, map, rehome.forgottenAccountId);
  co_await notes;
  // Runs over the old ids, which the chart, artwork and audio rows still hold at this point.
  for (const QStringList& chunk : sqlIdChunks(map.oldIds)) {
    auto rekeying = rekeyChunk(tx, chunk, map.newIdOf, pdfFiles, artFiles, carried);
    co_await rekeying;
  }
  // The songs, setlists and notes have left the source band by now, trashed ones included, so the
  // cascade finds none of them and tombstones just the memberships and the band row. Run before
  // the re-key steps, it would mark the library itself as deleted.
  auto tombstones = detail::cascadeSoftDelete(tx, rehome.sourceBandId, rehome.actingUserId);
  co_await tombstones;
  co_return created;
}

}  // namespace

QCoro::Task<Band> DriftRepositories::rehomeBandLibrary(BandRehome rehome) const {
  // The file stores are made here and captured by value, so the work inside the transaction does
  // not reach back into this object for them.
  auto writing = binding_.transaction([rehome = std::move(rehome), pdfFiles = SongScopedFileStore(pdfChartStore_),
                                       artFiles = SongScopedFileStore(songArtStore_)](DatabaseBinding tx) {
    return writeBandRehome(std::move(tx), rehome, pdfFiles, artFiles);
  });
  co_return co_await writing;
}

}  // namespace qv
