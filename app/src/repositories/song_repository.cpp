/*
 * Reads and writes songs through the songs table, with song_records turning rows into records and
 * back. Watches name that table, so they run again after commits to it, and the long lists are
 * decoded on a worker thread. An insert or update of the editable fields builds a full row first;
 * the other updates fill a SongsCompanion with just the columns to change. Creating and restoring
 * check the band's capacity inside the same transaction as their writes, before the first of them,
 * so a refusal leaves nothing half done. The free coroutines take a binding, transaction or
 * database pointer instead of the repository, which may be gone once they suspend.
 */
#include "repositories/song_repository.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/plain_value.h"
#include "core/stream_on_worker.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "db/upsert_sql.h"
#include "records/tag_colors.h"
#include "repositories/band_capacity.h"
#include "repositories/band_rows.h"
#include "repositories/live_aggregates.h"
#include "repositories/new_id.h"
#include "repositories/record_lists.h"
#include "repositories/row_columns.h"
#include "repositories/row_reads.h"
#include "repositories/song_records.h"
#include "repositories/sql_batch.h"
#include "repositories/sync_store_support.h"
#include "repositories/watch_on_worker.h"

namespace qv {
namespace {

// The ids once each, in their first order.
QStringList distinctIds(const QStringList& ids) {
  // restoreSongs depends on this: its songs are counted chunk by chunk, so with 900 ids to a chunk
  // an id at places 1 and 901 would count as two songs against the band's capacity.
  QStringList out;
  QSet<QString> seen;
  out.reserve(ids.size());
  for (const QString& id : ids) {
    if (!seen.contains(id)) {
      seen.insert(id);
      out << id;
    }
  }
  return out;
}

// The attribution that the trash and PDF writes stamp: now, by `updatedBy`
// on this device, chart time now, pending.
SongsCompanion claimedBy(const QString& updatedBy, const QDateTime& now) {
  // Fields not set here stay out of the UPDATE, so callers add just the column they change, such
  // as deleted or chartIsPdf.
  SongsCompanion c;
  c.updatedAt = now;
  c.updatedBy = updatedBy;
  c.updatedDevice = songDeviceName();
  c.chartUpdatedAt = now;
  c.pendingSync = true;
  return c;
}

QCoro::Task<Song> insertSong(AppDatabase* database, Transaction tx, NewSong song) {
  const QString id = song.id.value_or(newRecordId());
  // Must run inside the transaction that inserts, so that no other write can take the last free
  // place between check and insert.
  if (!song.conflictOf) {
    auto capacity = ensureCloudBandCapacity(*database, tx, song.bandId);
    co_await capacity;
  }
  // One reading serves creation, update and chart time, so the three are equal on a new song.
  const QDateTime now = wholeSecondNow();
  // A field over its limit throws here, before insertRow, and the exception ends the transaction.
  const CheckedFields checked =
      checkedSongFields(song.title, song.artist, song.tags, song.chordproBody, song.songKey, song.tempo);
  const std::optional<QString> device = songDeviceName();

  // Tag colours, PDF flag, deleted flag, sync time and chart parent hash are not named, so they
  // take Song's defaults. The author is stamped as creator as well.
  SongData row = songToRow(Song{
      .id = id,
      .bandId = song.bandId,
      .title = checked.title,
      .artist = checked.artist,
      .songKey = checked.songKey,
      .tempo = checked.tempo,
      .tags = song.tags,
      .durationSeconds = song.durationSeconds,
      .chordproBody = song.chordproBody,
      .spotifyUrl = song.spotifyUrl,
      .audioUrl = song.audioUrl,
      .youtubeUrl = song.youtubeUrl,
      .autoscrollSeconds = song.autoscrollSeconds,
      .updatedAt = now,
      .updatedBy = song.updatedBy,
      .createdAt = now,
      .createdBy = song.updatedBy,
      .createdDevice = device,
      .updatedDevice = device,
      .conflictOf = song.conflictOf,
      .chartUpdatedAt = now,
  });
  // Song has no pending flag, so songToRow cannot set it; without this line the new row would not
  // be marked for sync.
  row.pendingSync = true;
  auto insert = insertRow(tx, songs(), row.toCompanion());
  co_await insert;
  // Decoded from the row just written rather than read back, so the caller gets the values in
  // their stored form without a second query.
  co_return songFromRow(row);
}

QCoro::Task<Song> updateSong(DatabaseBinding binding, Song song) {
  const SongsTable& t = songs();
  const CheckedFields checked =
      checkedSongFields(song.title, song.artist, song.tags, song.chordproBody, song.songKey, song.tempo);
  // Key and tempo are wrapped so that an absent value still counts as given: when the checked
  // fields hold no key, the old one is cleared instead of being kept by copyWith.
  SongData row = songToRow(song.copyWith({
      .title = checked.title,
      .artist = checked.artist,
      .songKey = Clearable<QString>(std::in_place, checked.songKey),
      .tempo = Clearable<qint64>(std::in_place, checked.tempo),
      .updatedAt = wholeSecondNow(),
  }));
  row.pendingSync = true;
  // An edit writes only what an edit may change and its stamps: ids,
  // creation, conflict, colours, PDF flag, deletion and sync bookkeeping
  // stay as stored.
  const SongsCompanion changes =
      columnsOf(row, t.title, t.artist, t.songKey, t.tempo, t.capo, t.tagsJson, t.durationSeconds, t.autoscrollSeconds,
                t.chordproBody, t.spotifyUrl, t.audioUrl, t.youtubeUrl, t.pendingSync, t.updatedAt, t.updatedBy,
                t.updatedDevice, t.chartUpdatedAt, t.chartParentHash);
  auto write = updateRows(binding.executor(), t, changes, t.id.equals(row.id));
  co_await write;
  // Columns left out of `changes`, such as the deleted and PDF flags, come from the caller's song
  // here and can differ from what is stored.
  co_return songFromRow(row);
}

QCoro::Task<QList<Song>> readSongs(DatabaseBinding binding, QStringList ids) {
  // One transaction spans all chunks, so they see the same state: 950 ids take two statements, of
  // 900 and 50, and a commit between them cannot mix old and new songs.
  auto reads = binding.transaction([ids = std::move(ids)](DatabaseBinding tx) -> QCoro::Task<QList<Song>> {
    QList<Song> found;
    for (const QStringList& chunk : sqlIdChunks(ids)) {
      auto rows = selectRows(tx.executor(), songs(), RowQuery{songs().id.isIn(chunk)});
      const QList<SongData> chunkRows = co_await rows;
      found += songsFromRows(chunkRows);
    }
    co_return found;
  });
  co_return co_await reads;
}

QCoro::Task<std::optional<QString>> baseChart(DatabaseBinding binding, QString songId) {
  auto read = selectOne(binding.executor(), songs(), songs().id.equals(songId));
  const std::optional<SongData> row = co_await read;
  if (!row) co_return std::nullopt;
  const std::optional<ValueMap> base = sync_store::decodeSyncBase(songId, row->syncBaseJson);
  // Absent means there is no base to compare with; the empty text below means a base exists but
  // its chart is empty. Callers can tell the two apart.
  if (!base) co_return std::nullopt;
  const Value* chart = base->get(QStringLiteral("chordproBody"));
  if (!chart || chart->isNull()) co_return QString();
  // A value of another type is an error rather than an empty text, which would look like a chart
  // that had been cleared.
  if (!chart->isString()) {
    throw FormatError(QStringLiteral("The sync base of song %1 holds a chordproBody that is no text").arg(songId));
  }
  co_return chart->toString();
}

// The trashed songs among `ids` per band, in the order the bands are met.
QCoro::Task<OrderedMap<QString, qint64>> trashedPerBand(Transaction tx, QStringList ids) {
  OrderedMap<QString, qint64> perBand;
  const SongsTable& t = songs();
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    // Live songs are left out because restoring them adds nothing to the band, and ids without a
    // row match nothing.
    const Condition trashed = t.id.isIn(chunk) && t.deleted.equals(true);
    auto counting = tx.select(QStringLiteral("SELECT %1 AS band, COUNT(*) AS n FROM %2 WHERE %3 GROUP BY %1")
                                  .arg(t.bandId.column().qualifiedSql(), quoteIdentifier(t.sqlName()), trashed.sql()),
                              trashed.args());
    const QList<ResultRow> rows = co_await counting;
    for (const ResultRow& row : rows) {
      // Adds up over the chunks: a band with 900 trashed songs in the first chunk and 50 in the
      // second ends at 950.
      perBand[row.at(QStringLiteral("band")).toText()] += row.at(QStringLiteral("n")).toInt();
    }
  }
  co_return perBand;
}

QCoro::Task<> restoreSongs(AppDatabase* database, Transaction tx, QStringList ids, QString updatedBy) {
  auto counting = trashedPerBand(tx, ids);
  const OrderedMap<QString, qint64> perBand = co_await counting;
  // All bands are checked while their songs are still in the trash, so `count` is the number about
  // to be added. The updates start only after the last band has passed.
  for (const auto& [bandId, count] : perBand) {
    auto capacity = ensureCloudBandCapacity(*database, tx, bandId, count);
    co_await capacity;
  }
  // syncedAt is not set, so restored rows keep the time they were trashed with.
  SongsCompanion changes = claimedBy(updatedBy, wholeSecondNow());
  changes.deleted = false;
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    auto write = updateRows(tx, songs(), changes, songs().id.isIn(chunk));
    co_await write;
  }
}

}  // namespace

// Not a coroutine itself: it hands on the task of the list form, which owns its arguments by
// value, so nothing here has to outlive the call.
QCoro::Task<> SongRepository::softDelete(QString songId, QString updatedBy) const {
  return softDeleteMany({std::move(songId)}, std::move(updatedBy));
}

QCoro::Task<> SongRepository::restore(QString songId, QString updatedBy) const {
  return restoreMany({std::move(songId)}, std::move(updatedBy));
}

QCoro::Task<> SongRepository::purge(QString songId) const { return purgeMany({std::move(songId)}); }

DriftSongRepository::DriftSongRepository(DatabaseBinding binding, SyncOwner syncOwner)
    : binding_(std::move(binding)), syncOwner_(std::move(syncOwner)) {}

Stream<QList<SongSummary>> DriftSongRepository::watchAllSummaries(QString bandId) const {
  // distinct() stands before the mapping, so a re-run with equal cells is dropped as raw rows and
  // costs no JSON decoding.
  detail::Statement statement = songSummariesStatement(bandId);
  // A band's thousands of rows become records off the UI thread.
  return mapOnWorker(binding_.database()
                         .watch(std::move(statement.sql), std::move(statement.args), QStringList(songs().sqlName()))
                         .distinct(),
                     summariesFromRows);
}

// Title is the sole sort key, so songs with the same title have no fixed order among themselves.
Stream<QList<Song>> DriftSongRepository::watchAll(QString bandId) const {
  // A band's thousands of songs, their bodies above all, are read off the UI
  // thread.
  return watchRecordsOnWorker(binding_.database(), songs(),
                              RowQuery{liveRowsOf(songs(), bandId), {songs().title.ascending()}}, songsFromRows);
}

Stream<QList<Song>> DriftSongRepository::watchDeleted(QString bandId) const {
  // softDeleteMany stamps a whole batch with one time, so ties on updatedAt are common; title and
  // then id keep the order of such songs stable.
  const SongsTable& t = songs();
  // A trash of thousands of songs, their tags JSON above all, is read off
  // the UI thread.
  return watchRecordsOnWorker(
      binding_.database(), t,
      RowQuery{trashedRowsOf(songs(), bandId), {t.updatedAt.descending(), t.title.ascending(), t.id.ascending()}},
      songsFromRows);
}

Stream<std::optional<Song>> DriftSongRepository::watchById(QString songId) const {
  return watchRows(binding_.database(), songs(), RowQuery{songs().id.equals(songId)})
      .map([](const QList<SongData>& rows) { return firstRecordFrom(rows, songFromRow); });
}

Stream<QList<SongChartFacts>> DriftSongRepository::watchChartFacts(QSet<QString> songIds) const {
  QStringList ids(songIds.begin(), songIds.end());
  // A QSet has no fixed order, so sorting makes equal sets give the same statement argument.
  ids.sort();
  detail::Statement statement = songChartFactsStatement(ids);
  return binding_.database()
      .watch(std::move(statement.sql), std::move(statement.args), QStringList(songs().sqlName()))
      .distinct()
      .map(chartFactsFromRows);
}

Stream<qint64> DriftSongRepository::watchActiveCount(QString bandId) const {
  return watchRowCount(binding_.database(), songs(), songs().id.column(), liveRowsOf(songs(), bandId));
}

Stream<qint64> DriftSongRepository::watchDeletedCount(QString bandId) const {
  return watchRowCount(binding_.database(), songs(), songs().id.column(), trashedRowsOf(songs(), bandId));
}

// Can move backwards: with live songs updated at 10:00 and 11:00, trashing the later one makes the
// value 10:00.
Stream<std::optional<QDateTime>> DriftSongRepository::watchLatestUpdatedAt(QString bandId) const {
  return watchLatestTime(binding_.database(), songs(), songs().updatedAt.column(), liveRowsOf(songs(), bandId));
}

QCoro::Task<std::optional<Song>> DriftSongRepository::getById(QString songId) const {
  auto read = selectRows(binding_.executor(), songs(), RowQuery{songs().id.equals(songId)});
  const QList<SongData> rows = co_await read;
  co_return firstRecordFrom(rows, songFromRow);
}

QCoro::Task<QList<Song>> DriftSongRepository::getByIds(QSet<QString> songIds) const {
  // The set also guarantees that no id falls into two chunks, so readSongs cannot return a song
  // twice.
  if (songIds.isEmpty()) co_return QList<Song>();
  auto read = readSongs(binding_, QStringList(songIds.begin(), songIds.end()));
  co_return co_await read;
}

QCoro::Task<QHash<QString, QString>> DriftSongRepository::readLyricsBodies(QString bandId) const {
  const SongsTable& t = songs();
  // Filtering in SQL keeps the bodies of PDF and trashed songs from being loaded at all.
  const Condition readable =
      liveRowsOf(songs(), bandId) && t.chartIsPdf.equals(false) && t.chordproBody.notEquals(QString());
  auto read = binding_.executor().select(QStringLiteral("SELECT %1 AS id, %2 AS body FROM %3 WHERE %4")
                                             .arg(t.id.column().qualifiedSql(), t.chordproBody.column().qualifiedSql(),
                                                  quoteIdentifier(t.sqlName()), readable.sql()),
                                         readable.args());
  QHash<QString, QString> bodies;
  const QList<ResultRow> rows = co_await read;
  for (const ResultRow& row : rows) {
    bodies.insert(row.at(QStringLiteral("id")).toText(), row.at(QStringLiteral("body")).toText());
  }
  co_return bodies;
}

QCoro::Task<std::optional<QString>> DriftSongRepository::syncBaseChordproBody(QString songId) const {
  return baseChart(binding_, std::move(songId));
}

QCoro::Task<Song> DriftSongRepository::create(NewSong song) const {
  // The lambda captures the database pointer and not `this`, because the repository may be a
  // temporary. The database itself must outlive the task.
  AppDatabase* database = &binding_.database();
  return binding_.executor().transaction(
      [database, song = std::move(song)](Transaction& tx) { return insertSong(database, tx, song); });
}

QCoro::Task<Song> DriftSongRepository::update(Song song) const { return updateSong(binding_, std::move(song)); }

QCoro::Task<> DriftSongRepository::setTagColors(QString songId, TagColorMap colors) const {
  const QString text = encodeTagColorsJson(colors);
  // Filled by hand rather than with claimedBy, which would also stamp updatedBy, the device and
  // the chart time.
  SongsCompanion changes;
  changes.tagColorsJson = text;
  changes.updatedAt = wholeSecondNow();
  changes.pendingSync = true;
  // Comparing in the WHERE clause makes the check and the write one statement. When the canonical
  // text is already stored no row matches, so neither the time nor the pending flag changes.
  auto write = updateRows(binding_.executor(), songs(), changes,
                          songs().id.equals(songId) && songs().tagColorsJson.notEquals(text));
  co_await write;
}

QCoro::Task<> DriftSongRepository::setChartIsPdf(QString songId, QString updatedBy, bool chartIsPdf) const {
  // The stored flag is not compared, so setting the value it already has still stamps the song and
  // marks it pending.
  SongsCompanion changes = claimedBy(updatedBy, wholeSecondNow());
  changes.chartIsPdf = chartIsPdf;
  auto write = updateRows(binding_.executor(), songs(), changes, songs().id.equals(songId));
  co_await write;
}

QCoro::Task<> DriftSongRepository::softDeleteMany(QStringList songIds, QString updatedBy) const {
  if (songIds.isEmpty()) co_return;
  // Read once for the whole call, so all chunks share the same update, chart and sync time.
  const QDateTime now = wholeSecondNow();
  SongsCompanion changes = claimedBy(updatedBy, now);
  changes.deleted = true;
  changes.syncedAt = now;
  auto writes = binding_.transaction([ids = std::move(songIds), changes](DatabaseBinding tx) -> QCoro::Task<> {
    for (const QStringList& chunk : sqlIdChunks(ids)) {
      // The deleted test keeps songs trashed earlier from getting a new syncedAt, which would
      // restart their expiry. It also makes repeated ids harmless: a second match finds the row
      // already deleted.
      auto write = updateRows(tx.executor(), songs(), changes, songs().id.isIn(chunk) && songs().deleted.equals(false));
      co_await write;
    }
  });
  co_await writes;
}

QCoro::Task<> DriftSongRepository::restoreMany(QStringList songIds, QString updatedBy) const {
  if (songIds.isEmpty()) co_return;
  AppDatabase* database = &binding_.database();
  // The transaction covers all bands: if the songs belong to two bands and the second is full,
  // those of the first stay in the trash too.
  auto restoring =
      binding_.executor().transaction([database, ids = distinctIds(songIds), updatedBy = std::move(updatedBy)](
                                          Transaction& tx) { return restoreSongs(database, tx, ids, updatedBy); });
  co_await restoring;
}

}  // namespace qv
