/*
 * Assembles the set of repositories and sync stores over one database binding, and builds a second
 * such set for work inside a transaction. The public constructor and the one for views both
 * delegate to a third, which creates the members; they differ in the binding and in which shared
 * stores they hand over. For a transaction, a bound view is built from the parent, passed to the
 * action and destroyed when the action ends.
 */
#include "repositories/drift_repositories.h"

#include "art/song_art_repository.h"

namespace qv {

DriftRepositories::DriftRepositories(AppDatabase& database)
    : DriftRepositories(DatabaseBinding(database), PdfChartStore(DriftPdfChartRepository(database)),
                        SongArtStore(DriftSongArtRepository::of(database)), DriftPdfChartRepository(database),
                        DriftSongSyncStore(DatabaseBinding(database), liveSyncOwnerUid)) {}

// The artwork and chart stores are copied from the parent, while the song sync store is derived
// from the parent's and tied to the new binding.
DriftRepositories::DriftRepositories(const DriftRepositories& parent, DatabaseBinding binding)
    : DriftRepositories(binding, parent.pdfChartStore_, parent.songArtStore_, parent.pdfCharts_,
                        parent.songSync_.boundTo(binding)) {}

// The binding is declared first and therefore initialised first. The members after it copy it from
// the field, because the parameter has been moved from by then.
DriftRepositories::DriftRepositories(DatabaseBinding binding, PdfChartStore pdfChartStore, SongArtStore songArtStore,
                                     DriftPdfChartRepository pdfCharts, DriftSongSyncStore songSync)
    : binding_(std::move(binding)),
      pdfChartStore_(std::move(pdfChartStore)),
      songArtStore_(std::move(songArtStore)),
      bands_(binding_),
      memberships_(binding_),
      songs_(binding_, liveSyncOwnerUid),
      setlists_(binding_),
      notes_(binding_),
      localAudio_(binding_),
      pdfCharts_(std::move(pdfCharts)),
      oembedCache_(binding_),
      settings_(binding_),
      songSync_(std::move(songSync)),
      setlistSync_(binding_),
      noteSync_(binding_, liveSyncOwnerUid) {}

QCoro::Task<> DriftRepositories::runBound(const DriftRepositories* parent, DatabaseBinding binding,
                                          BoundAction action) {
  // The view lives in this coroutine's frame, so it lasts across every suspension of the action
  // and no longer; the action must not keep a reference to it.
  const DriftRepositories view(*parent, std::move(binding));
  co_await action(view);
}

QCoro::Task<> DriftRepositories::runBoundTransaction(BoundAction action) const {
  // The parent is captured as a plain pointer, so this object has to stay alive until the
  // transaction has finished.
  auto running = binding_.transaction(
      [this, action = std::move(action)](DatabaseBinding bound) { return runBound(this, std::move(bound), action); });
  co_await running;
}

QCoro::Task<QStringList> DriftRepositories::allBandIds() const {
  // There is no filter on the deleted flag, so the ids of tombstoned bands are included.
  auto read = binding_.executor().select(QStringLiteral("SELECT id FROM bands"));
  const QList<ResultRow> rows = co_await read;
  QStringList ids;
  ids.reserve(rows.size());
  for (const ResultRow& row : rows) ids << row.at(QStringLiteral("id")).toText();
  co_return ids;
}

}  // namespace qv
