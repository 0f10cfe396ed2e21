#pragma once

#include "core/clock.h"

#include <QDateTime>

namespace qv {

// How long the cloud trash keeps its receipts: 365 days of seconds, not one
// calendar year.
inline constexpr qint64 kCloudTrashRetentionSeconds = 31'536'000;

// Now (UTC) minus the cloud trash retention, as a UTC date-time: purge
// receipts older than this are dropped, and band sync reads receipts from it
// onward. Never fails.
QDateTime cloudTrashHorizon(const Clock& clock = appClock());

}  // namespace qv
