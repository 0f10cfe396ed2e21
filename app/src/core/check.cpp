/*
 * Logs the failed check before aborting, since abort runs no destructors or exit handlers.
 */
#include "core/check.h"

#include "core/log.h"

#include <cstdlib>

namespace qv::check_detail {

void failCheck(const char* file, int line, const QString& message) {
  debugLog(QStringLiteral("check failed at %1:%2: %3").arg(QString::fromUtf8(file), QString::number(line), message));
  std::abort();
}

}  // namespace qv::check_detail
