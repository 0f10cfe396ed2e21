/*
 * Subtracts a fixed span of seconds from the clock's UTC time.
 */
#include "core/trash_horizon.h"

namespace qv {

QDateTime cloudTrashHorizon(const Clock& clock) { return clock.nowUtc().toUTC().addSecs(-kCloudTrashRetentionSeconds); }

}  // namespace qv
