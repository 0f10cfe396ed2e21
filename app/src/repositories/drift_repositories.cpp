#include "repositories/drift_repositories.h"

#include "art/song_art_repository.h"
#include "repositories/band_operations.h"

namespace qv {

DriftRepositories::DriftRepositories(AppDatabase& database)
    : DriftRepositories(DatabaseBinding(database), PdfChartStore(DriftPdfChartRepository(database)),
                        SongArtStore(DriftSongArtRepository::of(database)), DriftPdfChartRepository(database),
                        DriftSongSyncStore(DatabaseBinding(database), liveSyncOwnerUid), nullptr) {}

DriftRepositories::DriftRepositories(const DriftRepositories& parent, DatabaseBinding binding, Deletions deletions)
    : DriftRepositories(binding, parent.pdfChartStore_, parent.songArtStore_, parent.pdfCharts_,
                        parent.songSync_.boundTo(binding), std::move(deletions)) {}

DriftRepositories::DriftRepositories(DatabaseBinding binding, PdfChartStore pdfChartStore, SongArtStore songArtStore,
                                     DriftPdfChartRepository pdfCharts, DriftSongSyncStore songSync,
                                     Deletions deletions)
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
      noteSync_(binding_, liveSyncOwnerUid),
      deferredDeletions_(std::move(deletions)) {}

QCoro::Task<> DriftRepositories::runBound(const DriftRepositories* parent, DatabaseBinding binding, Deletions deletions,
                                          BoundAction action) {
  const DriftRepositories view(*parent, std::move(binding), std::move(deletions));
  co_await action(view);
}

QCoro::Task<> DriftRepositories::runBoundTransaction(BoundAction action) const {
  // Old files of re-homes inside go only once this transaction committed,
  // so that a rollback never leaves rows pointing at deleted files.
  auto deletions = std::make_shared<QList<detail::CarriedFile>>();
  auto running = binding_.transaction([this, deletions, action = std::move(action)](DatabaseBinding bound) {
    return runBound(this, std::move(bound), deletions, action);
  });
  co_await running;
  auto deleting = deleteAfterCommit(*deletions);
  co_await deleting;
}

QCoro::Task<> DriftRepositories::deleteAfterCommit(QList<detail::CarriedFile> files) const {
  if (deferredDeletions_) {
    deferredDeletions_->append(std::move(files));
    co_return;
  }
  auto deleting = detail::deleteCarriedFiles(std::move(files));
  co_await deleting;
}

QCoro::Task<QStringList> DriftRepositories::allBandIds() const {
  auto read = binding_.executor().select(QStringLiteral("SELECT id FROM bands"));
  const QList<ResultRow> rows = co_await read;
  QStringList ids;
  ids.reserve(rows.size());
  for (const ResultRow& row : rows) ids << row.at(QStringLiteral("id")).toText();
  co_return ids;
}

}  // namespace qv
