#pragma once

// What printing asks of the PDF module (app/modules/pdf, built from
// print/pdf_output): writing documents through cairo, opening and joining
// PDF files through libqpdf. Those libraries, with libqpdf's GnuTLS, load
// with the module at the first print or imported PDF chart, not with the
// application.

#include "print/print_pdf_writer.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace qv {

class RuntimeModule;

// An opened PDF document; closed with its last holder.
class PrintPdf {
 public:
  virtual ~PrintPdf() = default;
  virtual int pageCount() const = 0;
};
using PrintPdfPtr = std::shared_ptr<PrintPdf>;

// The module's one entry, "quorvella_pdf_module", gives its PdfModule.
// Blocking calls, any thread.
class PdfModule {
 public:
  virtual ~PdfModule() = default;
  virtual std::unique_ptr<PrintPdfWriter> newWriter(const QString& title) = 0;
  // Throws StateError with libqpdf's message when it cannot open `bytes`.
  virtual PrintPdfPtr open(const QByteArray& bytes, const QString& description) = 0;
  // Every document was opened by this module's open().
  virtual QByteArray join(const std::vector<PrintPdfPtr>& documents) = 0;
  virtual int liveDocuments() const = 0;
};

// The PdfModule of `file`, loaded at the first call; while it cannot be
// loaded every call throws StateError "Couldn't load the PDF module:
// <reason>" (also logged) and the next one tries again.
PdfModule& pdfModuleIn(RuntimeModule& file);
// The process's, beside the application's code.
PdfModule& processPdfModule();

}  // namespace qv
