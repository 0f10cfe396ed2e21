// The one file that includes libqpdf; qpdf 11 without its old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include "print/pdf_output/qpdf_documents.h"

#include "core/errors.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QDebug>
#include <atomic>

namespace qv {

namespace {

// Atomic, since documents may be opened and closed on different threads.
std::atomic<int> liveDocuments{0};

// A libqpdf document counted while it lives.
struct CountedQpdf {
  QPDF pdf;
  CountedQpdf() { ++liveDocuments; }
  ~CountedQpdf() { --liveDocuments; }
  CountedQpdf(const CountedQpdf&) = delete;
  CountedQpdf& operator=(const CountedQpdf&) = delete;
};

class QpdfDocument final : public PrintPdf {
 public:
  explicit QpdfDocument(QByteArray bytes) : bytes_(std::move(bytes)) {}
  int pageCount() const override { return pageCount_; }

  // libqpdf reads the bytes in place for as long as the document lives.
  QByteArray bytes_;
  // Declared after bytes_ and so destroyed before it, while the bytes still exist.
  CountedQpdf document_;
  int pageCount_ = 0;
};

}  // namespace

PrintPdfPtr openWithQpdf(const QByteArray& bytes, const QString& description) {
  auto pdf = std::make_shared<QpdfDocument>(bytes);
  QPDF& q = pdf->document_.pdf;
  // Keeps libqpdf from printing warnings itself; they are still collected for the check below.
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
    // libqpdf's own exceptions derive from std::exception, so a file it cannot open ends here too.
    throw StateError(QString::fromStdString(error.what()));
  }
  if (q.anyWarnings()) {
    // This call also empties libqpdf's list, so the count and the first text come from the copy.
    const auto warnings = q.getWarnings();
    qDebug().noquote() << QStringLiteral("%1: repaired with %2 warning(s), first: %3")
                              .arg(description)
                              .arg(warnings.size())
                              .arg(warnings.empty() ? QString() : QString::fromStdString(warnings.front().what()));
  }
  return pdf;
}

QByteArray joinWithQpdf(const std::vector<PrintPdfPtr>& documents) {
  try {
    // The new document counts as live too until this function returns.
    CountedQpdf joined;
    joined.pdf.emptyPDF();
    QPDFPageDocumentHelper target(joined.pdf);
    for (const auto& document : documents) {
      // The cast is unchecked, so a PrintPdf of another class must not get here.
      auto& opened = static_cast<QpdfDocument&>(*document);
      // False appends the page at the end, so documents and pages keep their order.
      for (auto& page : QPDFPageDocumentHelper(opened.document_.pdf).getAllPages()) target.addPage(page, false);
    }
    QPDFWriter writer(joined.pdf);
    writer.setOutputMemory();
    writer.setStaticID(false);
    // The sources must still be open now, as libqpdf may read copied streams only while writing.
    writer.write();
    const auto buffer = writer.getBufferSharedPointer();
    // Copies the data, since the buffer goes with this scope.
    return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
  } catch (const std::exception& error) {
    throw StateError(QString::fromStdString(error.what()));
  }
}

int liveQpdfDocuments() { return liveDocuments.load(); }

}  // namespace qv
