/*
 * Sorts failures by their text alone. The exception overloads first turn the error into text with
 * describeException(), so both forms of a failure meet the same markers.
 */
#include "sync/sync_errors.h"

#include "core/errors.h"

#include <array>

namespace qv {

bool isRejectedSyncError(const QString& errorText) {
  static const std::array<QString, 4> markers = {
      QStringLiteral("permission-denied"), QStringLiteral("permission_denied"),
      QStringLiteral("insufficient permissions"), QStringLiteral("rejected write")};
  // Only the input is lowered, so a marker must itself be written in lower case to match.
  const QString lower = errorText.toLower();
  for (const QString& marker : markers) {
    if (lower.contains(marker)) return true;
  }
  return false;
}

bool isRejectedSyncError(std::exception_ptr error) { return isRejectedSyncError(describeException(error)); }

QString friendlySyncError(const QString& errorText) {
  return isRejectedSyncError(errorText) ? kRejectedSyncMessage : kUnfinishedSyncMessage;
}

QString friendlySyncError(std::exception_ptr error) { return friendlySyncError(describeException(error)); }

}  // namespace qv
