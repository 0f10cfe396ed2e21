// The test build of the PDF worker: a document that carries a fault comment
// (tests/fixtures/pdfs/hostile_pdfs.h, withWorkerFault) stalls or crashes
// the worker in the job it names, whichever worker it is sent to.

#include "job_faults.h"

#include <unistd.h>
#include <QList>
#include <csignal>

namespace qv {
namespace {

QByteArrayView testFaultJobName(PdfWireJob job) {
  switch (job) {
    case PdfWireJob::open: return "open";
    case PdfWireJob::pageCount: return "pageCount";
    case PdfWireJob::pageText: return "pageText";
    case PdfWireJob::pagePointSizes: return "pagePointSizes";
    case PdfWireJob::render: return "render";
    case PdfWireJob::close: return "close";
  }
  return "";
}

}  // namespace

void beforePdfWorkerJob(const PdfWireRequest& request, const QByteArray& documentBytes) {
  static const QByteArray marker = "%qv-test-fault: ";
  for (qsizetype at = documentBytes.indexOf(marker); at >= 0; at = documentBytes.indexOf(marker, at + 1)) {
    const qsizetype end = documentBytes.indexOf('\n', at);
    const QList<QByteArray> words = documentBytes.mid(at + marker.size(), end - at - marker.size()).split(' ');
    if (words.size() < 2 || words[1] != testFaultJobName(request.job)) continue;
    if (words.size() > 2 && words[2].toInt() != request.page) continue;
    if (words[0] == "crash") std::raise(SIGSEGV);
    if (words[0] == "stall") {
      for (;;) ::pause();
    }
  }
}

}  // namespace qv
