#pragma once

// The one sentence the sync status shows for a failure, and the test that
// tells the server's rules refusing us apart from everything else (time-outs,
// unreachable servers, local faults). Any thread.

#include <QString>
#include <exception>

namespace qv {

inline const QString kRejectedSyncMessage = QStringLiteral(
    "Some changes weren't accepted by your band's server. They're safe on this device and Quorvella keeps retrying.");
inline const QString kUnfinishedSyncMessage =
    QStringLiteral("Sync did not finish. Your changes are safe on this device and Quorvella keeps retrying.");

// Whether the text, in any letter case, holds "permission-denied",
// "permission_denied", "insufficient permissions" or "rejected write".
bool isRejectedSyncError(const QString& errorText);
bool isRejectedSyncError(std::exception_ptr error);

// kRejectedSyncMessage for a rejection, kUnfinishedSyncMessage otherwise.
QString friendlySyncError(const QString& errorText);
QString friendlySyncError(std::exception_ptr error);

}  // namespace qv
