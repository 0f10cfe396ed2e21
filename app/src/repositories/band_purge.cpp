// Erasing a band's library from the device: rows deleted outright, in one
// transaction, files left for the orphan clean-up.

#include "art/pdf_chart_repository.h"
#include "art/song_art_repository.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/band_operations.h"
#include "repositories/drift_repositories.h"
#include "repositories/purge_receipts.h"
#include "repositories/sql_batch.h"

namespace qv {
namespace detail {

// No filter on the deleted flag, so songs in the trash are returned too; the purge and the re-home
// both depend on that to reach the rows attached to trashed songs.
QCoro::Task<QStringList> bandSongIds(DatabaseBinding tx, QString bandId) {
  auto read = tx.executor().select(QStringLiteral("SELECT id FROM songs WHERE band_id = ?"), SqlArgs{bandId});
  const QList<ResultRow> rows = co_await read;
  QStringList ids;
  ids.reserve(rows.size());
  for (const ResultRow& row : rows) ids << row.at(QStringLiteral("id")).toText();
  co_return ids;
}

// Both callers run this before they change a row, with the ids the songs carry at that moment.
void renewArtworkTokens(AppDatabase& database, const QStringList& songIds) {
  const std::shared_ptr<DriftSongArtRepository> art = DriftSongArtRepository::of(database);
  for (const QString& id : songIds) {
    art->renewSource(id);
    art->invalidate(id);
  }
}

QCoro::Task<> purgeBandContent(DatabaseBinding tx, QString bandId) {
  const LibraryTables& t = libraryTables();
  const QueryExecutor& on = tx.executor();
  // The ids must be read first: charts, artwork and audio references are found by song id, and the
  // song rows that lead to them are deleted at the end.
  auto reading = bandSongIds(tx, bandId);
  const QStringList songIds = co_await reading;
  renewArtworkTokens(tx.database(), songIds);

  const DriftPdfChartRepository pdfCharts(tx.database());
  const std::shared_ptr<DriftSongArtRepository> art = DriftSongArtRepository::of(tx.database());
  // Working in chunks keeps each IN list bounded, however many songs the band has.
  for (const QStringList& chunk : sqlIdChunks(songIds)) {
    auto charts = pdfCharts.deleteRows(on, chunk);
    co_await charts;
    auto artwork = art->deleteRows(on, chunk);
    co_await artwork;
    auto audio = deleteRows(on, t.localAudioRefs, t.localAudioRefs.songId.isIn(chunk));
    co_await audio;
  }
  auto notes = deleteRows(on, t.notes, t.notes.bandId.equals(bandId));
  co_await notes;
  auto setlists = deleteRows(on, t.setlists, t.setlists.bandId.equals(bandId));
  co_await setlists;
  auto songs = deleteRows(on, t.songs, t.songs.bandId.equals(bandId));
  co_await songs;
}

}  // namespace detail

namespace {

// Goes further than the content purge: the memberships, the band row and the band's receipts entry
// in the settings go as well, in the same transaction.
QCoro::Task<> purgeBandIn(DatabaseBinding tx, QString bandId) {
  const LibraryTables& t = libraryTables();
  const QueryExecutor& on = tx.executor();
  auto content = detail::purgeBandContent(tx, bandId);
  co_await content;
  auto memberships = deleteRows(on, t.memberships, t.memberships.bandId.equals(bandId));
  co_await memberships;
  auto band = deleteRows(on, t.bands, t.bands.id.equals(bandId));
  co_await band;
  auto receipts = deleteRows(on, t.settings, t.settings.key.equals(purgeReceiptsKey(bandId)));
  co_await receipts;
}

}  // namespace

QCoro::Task<> DriftRepositories::purgeBandLocally(QString bandId) const {
  return binding_.transaction(
      [bandId = std::move(bandId)](DatabaseBinding tx) { return purgeBandIn(std::move(tx), bandId); });
}

// Keeps the band row, its memberships and its receipts entry, so the band stays known on the
// device with an empty library.
QCoro::Task<> DriftRepositories::purgeBandContentLocally(QString bandId) const {
  return binding_.transaction(
      [bandId = std::move(bandId)](DatabaseBinding tx) { return detail::purgeBandContent(std::move(tx), bandId); });
}

}  // namespace qv
