/*
 * Ties the file handling of the base class to the pdf_charts rows. The public calls pass a copy of
 * the store to a free coroutine, which uses the base class, and the overridden row methods pass
 * their part on to the repository.
 */
#include "art/pdf_chart_store.h"

#include "core/errors.h"
#include "core/process_state.h"
#include "db/app_database.h"

namespace qv {
namespace {

const ProcessStateReset kPdfChartDirectoryReset([] { pdfChartDataDirectoryProvider() = AppDatabase::dataDirectory; });

// The store is copied into the frame, so the caller's may be a temporary.
QCoro::Task<PdfChartRef> attachCopy(PdfChartStore store, QByteArray bytes, QString fileName, QString songId,
                                    bool preEncoded) {
  const QueryExecutor& db = store.repository().database();
  // songId is copied here, not moved, because the read below and the error text still need it.
  auto writing = store.attachFile(db, std::move(bytes), std::move(fileName), songId, preEncoded);
  co_await writing;
  // Read back because upsert picks the time stamp itself and does not return it.
  auto reading = store.repository().getForSong(songId);
  std::optional<PdfChartRef> ref = co_await reading;
  if (!ref) throw StateError(QStringLiteral("The PDF chart of song %1 has no row after it was attached").arg(songId));
  co_return *std::move(ref);
}

QCoro::Task<> removeCopy(PdfChartStore store, QString songId) {
  // The base class is named because PdfChartStore::remove hides the overload that takes an
  // executor.
  auto removing = store.SongScopedFileStore::remove(store.repository().database(), std::move(songId));
  co_await removing;
}

}  // namespace

SongScopedFileStore::DirectoryProvider& pdfChartDataDirectoryProvider() {
  // Made at the first call, so it is ready in whatever order static objects are initialised.
  static SongScopedFileStore::DirectoryProvider provider = AppDatabase::dataDirectory;
  return provider;
}

// The lambda looks the provider up at each call, so a provider replaced later also reaches stores
// made earlier.
PdfChartStore::PdfChartStore(DriftPdfChartRepository repository)
    : SongScopedFileStore(QStringLiteral("pdf_charts"), QStringLiteral("pdf"),
                          [] { return pdfChartDataDirectoryProvider()(); }),
      repository_(std::move(repository)) {}

QCoro::Task<PdfChartRef> PdfChartStore::attach(QByteArray bytes, QString fileName, QString songId,
                                               bool preEncoded) const {
  return attachCopy(*this, std::move(bytes), std::move(fileName), std::move(songId), preEncoded);
}

QCoro::Task<> PdfChartStore::remove(QString songId) const { return removeCopy(*this, std::move(songId)); }

QCoro::Task<> PdfChartStore::upsertRow(const QueryExecutor& on, qint64 byteSize, QString fileName,
                                       QString songId) const {
  return repository_.upsert(on, byteSize, std::move(fileName), std::move(songId));
}

QCoro::Task<> PdfChartStore::clearRow(const QueryExecutor& on, QString songId) const {
  return repository_.clear(on, std::move(songId));
}

}  // namespace qv
