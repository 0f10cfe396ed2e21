#pragma once

#include "art/pdf_chart_repository.h"
#include "art/song_scoped_file_store.h"

namespace qv {

// Yields the data directory that PdfChartStore keeps its folder in, asked
// at every operation: AppDatabase::dataDirectory until replaced (tests point
// it at a folder of their own); the process state reset puts it back. UI
// thread.
SongScopedFileStore::DirectoryProvider& pdfChartDataDirectoryProvider();

// The imported PDF charts of songs: <data directory>/pdf_charts/<song id>.pdf.
// Holds a pdf_charts repository of its own. UI thread; see
// SongScopedFileStore for the file operations.
class PdfChartStore final : public SongScopedFileStore {
 public:
  explicit PdfChartStore(DriftPdfChartRepository repository);

  const DriftPdfChartRepository& repository() const { return repository_; }

  // Stores `bytes` as the song's PDF chart (attachFile on the database) and
  // yields its row. Fails with the file or database failure, and with a
  // StateError when the row is missing afterwards. The store may be a
  // temporary.
  QCoro::Task<PdfChartRef> attach(QByteArray bytes, QString fileName, QString songId, bool preEncoded = false) const;
  // Clears the song's row, then deletes its file (file failures ignored).
  QCoro::Task<> remove(QString songId) const;

 protected:
  QCoro::Task<> upsertRow(const QueryExecutor& on, qint64 byteSize, QString fileName, QString songId) const override;
  QCoro::Task<> clearRow(const QueryExecutor& on, QString songId) const override;

 private:
  DriftPdfChartRepository repository_;
};

}  // namespace qv
