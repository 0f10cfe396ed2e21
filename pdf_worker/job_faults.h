#pragma once

#include "pdf/pdf_wire.h"

#include <QByteArray>

namespace qv {

// Called before every job with the bytes of the document it works on (the
// request's own bytes for an open). The program's build does nothing here;
// the test build makes chosen documents stall or crash the worker.
void beforePdfWorkerJob(const PdfWireRequest& request, const QByteArray& documentBytes);

}  // namespace qv
