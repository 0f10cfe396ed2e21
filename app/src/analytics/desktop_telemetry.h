#pragma once

// The desktop telemetry queue: at most one "app_open" ping per quarter of
// an hour, and the diagnostics reports, all through one persistent queue in
// the device preferences, so that what is made offline is delivered later.
// Nothing here is shown to the user or blocks the application, and nothing
// is sent while the reports switch is off; switching it (even off and on
// again) stops work begun before.
//
// Thread: the UI thread. Every read-change-write of the queue runs on one
// process-wide chain.

#include "band_service/join_api_client.h"
#include "core/clock.h"
#include "core/plain_value.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qv {

// Device preference keys.
inline constexpr char16_t kTelemetryInstallIdKey[] = u"desktop_telemetry_install_id";
inline constexpr char16_t kTelemetryFirstLaunchKey[] = u"desktop_telemetry_first_launch_pending";
inline constexpr char16_t kTelemetryLastAttemptKey[] = u"desktop_telemetry_last_attempt_ms";
inline constexpr char16_t kTelemetryCountedDaysKey[] = u"desktop_telemetry_counted_days";
inline constexpr char16_t kTelemetryQueueKey[] = u"desktop_telemetry_queue";

// A start pings only this long after the last attempt.
inline constexpr std::chrono::seconds kTelemetryPingThrottle{15 * 60};
inline constexpr int kMaxQueuedPings = 30;
inline constexpr int kMaxQueuedReports = 10;
inline constexpr int kMaxCountedDays = 30;
// Older reports are dropped when the queue is read; pings never age.
inline constexpr std::chrono::seconds kQueuedReportMaxAge{30 * 24 * 3600};
inline constexpr int kOsVersionMaxLength = 64;

struct QueuedPing {
  QString day;  // the UTC day of the attempt, "2026-03-07"
  QString appVersion;
  QString osVersion;
  std::optional<QString> desktop{};
  std::optional<QString> session{};
  qint64 timestampMs = 0;
  bool firstLaunch = false;
};

struct QueuedReport {
  qint64 timestampMs = 0;  // when queued
  ValueMap body;
};

using QueuedTelemetryItem = std::variant<QueuedPing, QueuedReport>;

// The queue as stored, oldest first. Skips, silently, every text that is
// no JSON object, lacks an integer "timestampMs" or has a member of the
// wrong type, and every report older than kQueuedReportMaxAge at `now`.
std::vector<QueuedTelemetryItem> decodeTelemetryQueue(const QStringList& stored, const QDateTime& now);
// The item as stored: one JSON object, keys in their documented order.
QString encodeTelemetryItem(const QueuedTelemetryItem& item);

// At start-up (not awaited) and when the user switches reports on
// (awaited): with reports off, discards; otherwise delivers the queue and
// pings when the throttle allows, queueing a failed ping once per UTC day.
// Never fails; a failure is logged as "Desktop telemetry unavailable -
// continuing without it: " + the error, then its stack.
QCoro::Task<> initDesktopTelemetry();

// Removes the queue and the last-attempt time; the install id, the counted
// days and the first-launch flag stay. Fails with the preferences' error.
QCoro::Task<> discardDesktopTelemetry();

// Queues `report` and delivers the queue, with `client` (a new one when
// none) and `clock` (appClock() when none). Never fails; a failure is
// logged as "Desktop diagnostics report not queued: " + the error, then its
// stack.
QCoro::Task<> queueDesktopDiagnosticsReport(ValueMap report, std::shared_ptr<JoinApiClient> client = {},
                                            const Clock* clock = nullptr);

// The common part of every report: "appVersion", "buildNumber" (only an
// integer from 1 to 999999), "platform", "osVersion". Fails when the build
// information cannot be loaded.
QCoro::Task<ValueMap> desktopReportContext();

// The build number as the report carries it, or none.
std::optional<int> reportBuildNumber(const QString& buildNumber);

}  // namespace qv
