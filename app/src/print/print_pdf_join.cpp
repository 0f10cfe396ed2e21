// The one file that includes libqpdf; qpdf 11 without its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include "print/print_pdf_join.h"

#include "core/errors.h"
#include "core/worker_run.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <qcoro/qcorofuture.h>
#include <QDebug>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qv {

namespace {

std::atomic<int> liveDocuments{0};

// A libqpdf document counted while it lives.
struct CountedQpdf {
  QPDF pdf;
  CountedQpdf() { ++liveDocuments; }
  ~CountedQpdf() { --liveDocuments; }
  CountedQpdf(const CountedQpdf&) = delete;
  CountedQpdf& operator=(const CountedQpdf&) = delete;
};

}  // namespace

class PrintPdf {
 public:
  explicit PrintPdf(QByteArray bytes) : bytes_(std::move(bytes)) {}
  // libqpdf reads the bytes in place for as long as the document lives.
  QByteArray bytes_;
  CountedQpdf document_;
  int pageCount_ = 0;
};

PrintPdfPtr openPrintPdfWithQpdf(const QByteArray& bytes, const QString& description) {
  auto pdf = std::make_shared<PrintPdf>(bytes);
  QPDF& q = pdf->document_.pdf;
  q.setSuppressWarnings(true);
  const std::string name = description.toStdString();
  try {
    q.processMemoryFile(name.c_str(), pdf->bytes_.constData(), size_t(pdf->bytes_.size()));
    // Sizes and rotation set on the page tree go onto each page, so that
    // they travel with it.
    QPDFPageDocumentHelper pages(q);
    pages.pushInheritedAttributesToPage();
    pdf->pageCount_ = int(pages.getAllPages().size());
  } catch (const std::exception& error) {
    throw StateError(QString::fromStdString(error.what()));
  }
  if (q.anyWarnings()) {
    const auto warnings = q.getWarnings();
    qDebug().noquote() << QStringLiteral("%1: repaired with %2 warning(s), first: %3")
                              .arg(description)
                              .arg(warnings.size())
                              .arg(warnings.empty() ? QString() : QString::fromStdString(warnings.front().what()));
  }
  return pdf;
}

PrintPdfPtr openPrintPdf(const QByteArray& bytes, const QString& title, const PrintPdfJoining& joining) {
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
  opens->start([outcome, bytes, description = title + QStringLiteral(".pdf"), opener = joining.opener] {
    PrintPdfPtr pdf;
    std::exception_ptr error;
    try {
      pdf = opener(bytes, description);
    } catch (...) {
      error = std::current_exception();
    }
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
  if (!outcome->done.wait_for(lock, joining.openLimit, [&] { return outcome->finished; })) {
    outcome->abandoned = true;
    const QString seconds = QString::number(double(joining.openLimit.count()) / 1000.0);
    throw StateError(QStringLiteral("The PDF chart \"%1\" did not open within %2 seconds.").arg(title, seconds));
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  return std::move(outcome->pdf);
}

int printPdfPageCount(const PrintPdf& pdf) { return pdf.pageCount_; }

QByteArray joinPrintPdfs(const std::vector<PrintPdfPtr>& documents) {
  try {
    CountedQpdf joined;
    joined.pdf.emptyPDF();
    QPDFPageDocumentHelper target(joined.pdf);
    for (const auto& document : documents) {
      for (auto& page : QPDFPageDocumentHelper(document->document_.pdf).getAllPages()) {
        target.addPage(page, false);
      }
    }
    QPDFWriter writer(joined.pdf);
    writer.setOutputMemory();
    writer.setStaticID(false);
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
  } catch (const std::exception& error) {
    throw StateError(QString::fromStdString(error.what()));
  }
}

int printPdfLiveDocuments() { return liveDocuments.load(); }

PrintDocument mergeChartDocumentsNow(const std::vector<PrintDocument>& pieces, const PrintPdfJoining& joining,
                                     const std::vector<QString>& titles) {
  if (pieces.size() == 1) return pieces.front();
  std::vector<PrintPdfPtr> opened;
  opened.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) {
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
