/*
 * Asks the loaded module for its PdfModule and turns a load failure into a StateError.
 */
#include "print/pdf_module.h"

#include "core/errors.h"
#include "core/runtime_module.h"

namespace qv {

PdfModule& pdfModuleIn(RuntimeModule& file) {
  try {
    // The cast relies on the entry having exactly this signature.
    auto* const made = reinterpret_cast<PdfModule* (*)()>(file.entry("quorvella_pdf_module"));
    return *made();
  } catch (const RuntimeModuleError& error) {
    throw StateError(moduleLoadFailure(QStringLiteral("PDF"), error));
  }
}

PdfModule& processPdfModule() { return pdfModuleIn(pdfModuleFile()); }

std::unique_ptr<PrintPdfWriter> makePrintPdfWriter(const QString& title) { return processPdfModule().newWriter(title); }

}  // namespace qv
