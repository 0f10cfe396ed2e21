/*
 * Defines the hook run before each job as a no-op.
 */
#include "job_faults.h"

namespace qv {

void beforePdfWorkerJob(const PdfWireRequest&, const QByteArray&) {}

}  // namespace qv
