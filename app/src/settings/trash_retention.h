#pragma once

// How long deleted songs and setlists stay in the trash, and the cut-off the
// sync code compares cloud trash against.

#include "core/trash_horizon.h"
#include "repositories/settings_repository.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <chrono>
#include <memory>
#include <optional>

namespace qv {

// The two retentions; they do not depend on the build environment.
// 90 days, for a band that lives only on this device.
constexpr std::chrono::seconds effectiveLocalTrashRetention() { return std::chrono::seconds(7'776'000); }
// 365 days, for a server-backed band (the horizon of cloudTrashHorizon).
constexpr std::chrono::seconds effectiveCloudTrashRetention() {
  return std::chrono::seconds(kCloudTrashRetentionSeconds);
}

// The UTC time of "sync.cloud_trash_cutoff" (epoch milliseconds) when it
// holds an integer greater than 0; none when it is absent, not an integer,
// 0 (a library created new) or negative. Table errors reach the caller.
// UI thread.
QCoro::Task<std::optional<QDateTime>> cloudTrashMigrationCutoff(std::shared_ptr<const SettingsRepository> repository);

}  // namespace qv
