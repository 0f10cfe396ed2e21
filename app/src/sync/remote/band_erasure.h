#pragma once

// Erasing a song or setlist for the whole band: its document is overwritten
// by the erasure marker, so that every device that syncs it purges its copy.

#include "core/plain_value.h"
#include "sync/remote/remote_entity_store.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <chrono>
#include <functional>

namespace qv {

class OneShotTimers;

// The limits of an erasure: the marker write, its read-back and the
// clean-up after it.
inline constexpr std::chrono::milliseconds kEraseMarkerWriteLimit{10'000};
inline constexpr std::chrono::milliseconds kEraseReadBackLimit{10'000};
inline constexpr std::chrono::milliseconds kEraseCleanupLimit{2'000};

// The marker: "erased" true, "deleted" true, "updatedAt" (milliseconds, as
// given) and "updatedBy", in that order.
ValueMap erasureMarkerFields(qint64 updatedAtMs, const QString& updatedBy);

// Writes and confirms the erasure marker of bands/<band>/<collection>/<doc>
// through `reader` (the collection's store), then runs `cleanup` (may be
// empty) for at most 2 s. Never fails: Erased once the marker stands,
// Refused when the server refused it or another marker raced in, Unknown
// when the outcome could not be learnt (logged "Erase <band>/<doc> write
// uncertain: <error>" or "Erase <band>/<doc> failed: <error>"). UI thread;
// the reader and timers must outlive the call.
QCoro::Task<EraseOutcome> eraseRemoteDoc(ServerDocReader& reader, QString bandId, QString docId,
                                         std::function<QCoro::Task<>()> cleanup, QString updatedBy,
                                         OneShotTimers& timers);

}  // namespace qv
