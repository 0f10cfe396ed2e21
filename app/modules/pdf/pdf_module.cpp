// The PDF module: the cairo writer and libqpdf behind the one entry that
// printing resolves with its first document or imported PDF chart.

#include "print/pdf_module.h"
#include "print/pdf_output/cairo_pdf_writer.h"
#include "print/pdf_output/qpdf_documents.h"

namespace {

class LinkedPdfModule final : public qv::PdfModule {
 public:
  std::unique_ptr<qv::PrintPdfWriter> newWriter(const QString& title) override {
    return std::make_unique<qv::CairoPdfWriter>(title);
  }
  qv::PrintPdfPtr open(const QByteArray& bytes, const QString& description) override {
    return qv::openWithQpdf(bytes, description);
  }
  QByteArray join(const std::vector<qv::PrintPdfPtr>& documents) override { return qv::joinWithQpdf(documents); }
  int liveDocuments() const override { return qv::liveQpdfDocuments(); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) qv::PdfModule* quorvella_pdf_module() {
  // Never destroyed: writers and documents it made may outlive every caller.
  static auto* const module = new LinkedPdfModule;
  return module;
}
