// The song purge: removing songs for good, with their notes, file rows and
// purge receipts, in one transaction.

#include "art/pdf_chart_repository.h"
#include "art/song_art_repository.h"
#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "db/upsert_sql.h"
#include "repositories/purge_receipts.h"
#include "repositories/settings_repository.h"
#include "repositories/song_repository.h"
#include "repositories/sql_batch.h"

namespace qv {
namespace {

// The listed songs that exist, grouped under their band in the order met.
QCoro::Task<OrderedMap<QString, QStringList>> songsPerBand(Transaction tx, QStringList ids) {
  const SongsTable& t = libraryTables().songs;
  OrderedMap<QString, QStringList> perBand;
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    const Condition listed = t.id.isIn(chunk);
    auto read = tx.select(QStringLiteral("SELECT %1 AS id, %2 AS band FROM %3 WHERE %4")
                              .arg(t.id.column().qualifiedSql(), t.bandId.column().qualifiedSql(),
                                   quoteIdentifier(t.sqlName()), listed.sql()),
                          listed.args());
    const QList<ResultRow> rows = co_await read;
    for (const ResultRow& row : rows) {
      perBand[row.at(QStringLiteral("band")).toText()] << row.at(QStringLiteral("id")).toText();
    }
  }
  co_return perBand;
}

// The notes of purged songs. A synced note of the owner (or of anyone when
// no owner is known) becomes a pending deletion marker for the note sync to
// push; another member's synced note is only hidden on this device, since
// nothing may be pushed for it; a note never synced just goes.
QCoro::Task<> cascadeNotes(Transaction tx, QStringList chunk, std::optional<QString> owner, QDateTime now) {
  const NotesTable& t = libraryTables().notes;
  const Condition syncedLive = t.songId.isIn(chunk) && t.syncedAt.isNotNull() && t.deleted.equals(false);

  NotesCompanion marker;
  marker.deleted = true;
  marker.pendingSync = true;
  marker.updatedAt = now;
  auto markers = updateRows(tx, t, marker, owner ? syncedLive && t.memberId.equals(*owner) : syncedLive);
  co_await markers;

  if (owner) {
    NotesCompanion hidden;
    hidden.deleted = true;
    hidden.pendingSync = false;
    hidden.updatedAt = now;
    auto others = updateRows(tx, t, hidden, syncedLive && t.memberId.notEquals(*owner));
    co_await others;
  }

  auto unsynced = deleteRows(tx, t, t.songId.isIn(chunk) && t.syncedAt.isNull());
  co_await unsynced;
}

QCoro::Task<> purgeSongs(AppDatabase* database, Transaction tx, QStringList ids, std::optional<QString> owner) {
  // Artwork work under way for these songs must discard its result.
  const std::shared_ptr<DriftSongArtRepository> art = DriftSongArtRepository::of(*database);
  for (const QString& id : ids) {
    art->renewSource(id);
    art->invalidate(id);
  }

  auto grouping = songsPerBand(tx, ids);
  const OrderedMap<QString, QStringList> perBand = co_await grouping;
  const DriftSettingsRepository settings(DatabaseBinding(*database, tx));
  for (const auto& [bandId, bandSongIds] : perBand) {
    auto receipts = recordPurgeReceipts(settings, bandId, bandSongIds);
    co_await receipts;
  }

  const QDateTime now = wholeSecondNow();
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    auto notes = cascadeNotes(tx, chunk, owner, now);
    co_await notes;
  }

  const DriftPdfChartRepository pdfCharts(*database);
  const SongsTable& t = libraryTables().songs;
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    auto charts = pdfCharts.deleteRows(tx, chunk);
    co_await charts;
  }
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    auto artwork = art->deleteRows(tx, chunk);
    co_await artwork;
  }
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    auto rows = deleteRows(tx, t, t.id.isIn(chunk));
    co_await rows;
  }
}

}  // namespace

QCoro::Task<> DriftSongRepository::purgeMany(QStringList songIds) const {
  if (songIds.isEmpty()) co_return;
  songIds.removeDuplicates();
  AppDatabase* database = &binding_.database();
  auto purging = binding_.executor().transaction([database, ids = std::move(songIds), owner = syncOwner_()](
                                                     Transaction& tx) { return purgeSongs(database, tx, ids, owner); });
  co_await purging;
}

}  // namespace qv
