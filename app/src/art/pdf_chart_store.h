#pragma once

#include "art/pdf_chart_repository.h"
#include "art/song_scoped_file_store.h"

namespace qv {

// The imported PDF charts of songs: <data directory>/pdf_charts/<song id>.pdf.
// Holds a pdf_charts repository of its own. UI thread; see
// SongScopedFileStore for the file operations.
class PdfChartStore final : public SongScopedFileStore {
 public:
  explicit PdfChartStore(DriftPdfChartRepository repository);

  const DriftPdfChartRepository& repository() const { return repository_; }

 private:
  DriftPdfChartRepository repository_;
};

}  // namespace qv
