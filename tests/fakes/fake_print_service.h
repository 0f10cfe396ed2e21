#pragma once

// A print service under the test's control: it records every
// rasterisation and print job, yields page images on demand (or at once),
// fails when told, and answers the print dialog with a chosen paper.

#include "screens/print/print_service.h"

#include <QFuture>
#include <QPromise>
#include <QSize>
#include <memory>
#include <optional>
#include <vector>

namespace qv::test {

// The page count written into a fake document's bytes ("pages=3").
QByteArray fakePrintBytes(int pages);

class FakePrintService final : public PrintService {
 public:
  struct Raster {
    QByteArray pdf;
    double dpi = 0;
    int yielded = 0;
    bool cancelled = false;
    bool finished = false;
  };
  struct Job {
    QString name;
    PrintPageFormat format;
    // What the layout callback answered (none until it did, or when it
    // failed).
    std::optional<QByteArray> printed;
  };

  bool canRasterize() const override { return rasterizes; }
  std::unique_ptr<PageRasterSequence> rasterize(QByteArray pdf, double dpi) override;
  QCoro::Task<bool> printPdf(QString jobName, PrintPageFormat format, PrintLayoutCallback layout) override;

  // Lets one held page through, on every held rasterisation.
  void releasePage();
  int heldPages() const;

  bool rasterizes = true;
  // Each page waits for releasePage().
  bool holdPages = false;
  // The next page fails with this text.
  std::optional<QString> failure;
  // Every page's pixel size; the count comes from fakePrintBytes (1 for
  // other bytes).
  QSize pageSize{85, 110};
  // The paper the print dialog chooses; none cancels it.
  std::optional<PrintPageFormat> chosenPaper;
  // The layout callback fails the job with this text instead of printing.
  std::optional<QString> printFailure;

  std::vector<std::shared_ptr<Raster>> rasters;
  std::vector<std::shared_ptr<Job>> jobs;

 private:
  std::shared_ptr<std::vector<std::shared_ptr<QPromise<void>>>> held_ =
      std::make_shared<std::vector<std::shared_ptr<QPromise<void>>>>();
};

}  // namespace qv::test
