/*
 * Gives sync log lines the process clock of core/log.h as typed milliseconds and formatted stamps.
 */
#include "sync/sync_log_clock.h"

#include "core/log.h"

namespace qv {

std::chrono::milliseconds syncLogNow() { return std::chrono::milliseconds(millisecondsSinceProcessStart()); }

QString syncLogStamp(std::optional<std::chrono::milliseconds> elapsed) {
  return relativeStamp(elapsed.value_or(syncLogNow()).count());
}

}  // namespace qv
