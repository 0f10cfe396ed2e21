/*
 * Opens PDF files under a time limit, counts their pages and joins several into one document
 * through the process's PDF module. openPrintPdf is the gate for both users:
 * mergeChartDocumentsNow opens each piece through it before joining, and printDocumentOfPdf opens
 * one file just to count its pages. The two coroutines move that blocking work to a worker and
 * await it.
 */
#include "print/print_pdf_join.h"

#include "core/errors.h"
#include "core/worker_run.h"

#include <qcoro/qcorofuture.h>
#include <QThreadPool>
#include <condition_variable>
#include <mutex>

namespace qv {

PrintPdfPtr openPrintPdfWithQpdf(const QByteArray& bytes, const QString& description) {
  return processPdfModule().open(bytes, description);
}

PrintPdfPtr openPrintPdf(const QByteArray& bytes, const QString& title, const PrintPdfJoining& joining) {
  // Shared by the waiting caller and the opening job, each holding a reference, so it outlives
  // whichever leaves first. The mutex guards every other member.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    PrintPdfPtr pdf;
    std::exception_ptr error;
  };
  auto outcome = std::make_shared<Outcome>();
  // Not the global pool: the waiting build runs on it, and builds filling it
  // would keep their own opens from starting and time them out.
  static QThreadPool* const opens = new QThreadPool;  // lives as long as the process
  // Everything is captured by value because the job may still run after the caller has timed out
  // and its arguments are gone.
  opens->start([outcome, bytes, description = title + QStringLiteral(".pdf"), opener = joining.opener] {
    PrintPdfPtr pdf;
    std::exception_ptr error;
    try {
      pdf = opener(bytes, description);
    } catch (...) {
      // An exception cannot cross threads by itself, so it is stored here and rethrown in the
      // waiting caller.
      error = std::current_exception();
    }
    // The lock settles the race with the time limit: either the job sees abandoned and keeps the
    // document, or it publishes before the caller can give up.
    std::unique_lock lock(outcome->mutex);
    if (outcome->abandoned) {
      // Too late: nobody takes it, so it closes here, on its worker.
      lock.unlock();
      pdf.reset();
      return;
    }
    outcome->pdf = std::move(pdf);
    outcome->error = error;
    outcome->finished = true;
    outcome->done.notify_all();
  });
  std::unique_lock lock(outcome->mutex);
  // The predicate is checked again at the deadline, so an open that finished just in time still
  // counts, and a spurious wake-up does not end the wait.
  if (!outcome->done.wait_for(lock, joining.openLimit, [&] { return outcome->finished; })) {
    outcome->abandoned = true;
    // Milliseconds become seconds for the message: 20000 gives "20", 1500 gives "1.5".
    const QString seconds = QString::number(double(joining.openLimit.count()) / 1000.0);
    throw StateError(QStringLiteral("The PDF chart \"%1\" did not open within %2 seconds.").arg(title, seconds));
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(outcome->pdf);
}

int printPdfPageCount(const PrintPdf& pdf) { return pdf.pageCount(); }

QByteArray joinPrintPdfs(const std::vector<PrintPdfPtr>& documents) { return processPdfModule().join(documents); }

int printPdfLiveDocuments() { return processPdfModule().liveDocuments(); }

PrintDocument mergeChartDocumentsNow(const std::vector<PrintDocument>& pieces, const PrintPdfJoining& joining,
                                     const std::vector<QString>& titles) {
  // A single piece is returned without being opened, so it keeps all its fields and no time limit
  // applies.
  if (pieces.size() == 1) return pieces.front();
  std::vector<PrintPdfPtr> opened;
  opened.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
    // Missing titles are numbered from one: the first piece is "piece 1".
    const QString title = i < titles.size() ? titles[i] : QStringLiteral("piece %1").arg(i + 1);
    opened.push_back(openPrintPdf(pieces[i].bytes, title, joining));
  }
  PrintDocument merged;
  merged.bytes = joinPrintPdfs(opened);
  for (const auto& pdf : opened) merged.pageCount += printPdfPageCount(*pdf);
  return merged;
}

QCoro::Task<PrintDocument> mergeChartDocuments(std::vector<PrintDocument> pieces, PrintPdfJoining joining) {
  auto merging = runOnWorker(
      [pieces = std::move(pieces), joining = std::move(joining)] { return mergeChartDocumentsNow(pieces, joining); });
  co_return co_await merging;
}

QCoro::Task<PrintDocument> printDocumentOfPdf(QByteArray bytes, QString title, PrintPdfJoining joining) {
  // The bytes are copied, not moved, because the result needs them after the count; QByteArray
  // shares its data, so the copy is cheap.
  auto counting = runOnWorker([bytes, title = std::move(title), joining = std::move(joining)] {
    const PrintPdfPtr pdf = openPrintPdf(bytes, title, joining);
    return printPdfPageCount(*pdf);
  });
  PrintDocument document;
  document.pageCount = co_await counting;
  document.bytes = std::move(bytes);
  co_return document;
}

}  // namespace qv
