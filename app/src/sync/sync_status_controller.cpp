/*
 * Folds the reports of several sources into one phase and one message. A report updates the
 * source's entry, or adds one, and then recompute() folds all entries anew, so no result depends
 * on an earlier fold. Connectivity is stored beside the phase and survives phase reports; it also
 * drives a flag and signal of its own, which go out before changed().
 */
#include "sync/sync_status_controller.h"

#include "core/clock.h"

#include <algorithm>

namespace qv {

// The pointer goes into sources_ and is valid only until an entry is added or removed.
SyncStatusController::SourceStatus* SyncStatusController::entryOf(const void* source) {
  const auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& s) { return s.source == source; });
  return it == sources_.end() ? nullptr : &*it;
}

void SyncStatusController::report(const void* source, SyncPhase phase, std::optional<QString> error) {
  SourceStatus* entry = entryOf(source);
  if (!entry) {
    sources_.push_back(SourceStatus{
        .source = source, .phase = phase, .error = std::move(error), .offline = false, .reported = true, .order = 0});
    entry = &sources_.back();
  } else {
    entry->phase = phase;
    entry->error = std::move(error);
    entry->reported = true;
  }
  // Each phase report takes a higher number, by which recompute() finds the newest error.
  entry->order = nextOrder_++;
  recompute();
}

void SyncStatusController::reportSyncing(const void* source) { report(source, SyncPhase::syncing, std::nullopt); }

void SyncStatusController::reportError(const QString& message, const void* source) {
  report(source, SyncPhase::error, message);
}

void SyncStatusController::reportHealthy(const void* source) {
  if (const SourceStatus* entry = entryOf(source); entry && entry->phase == SyncPhase::syncing) return;
  report(source, SyncPhase::idle, std::nullopt);
}

void SyncStatusController::reportSynced(const void* source) {
  // Stamped before the report, so that recompute() sees the new time and emits changed() even if
  // the source was idle already. A source not yet known counts as online.
  if (const SourceStatus* entry = entryOf(source); !entry || !entry->offline) lastSyncedAt_ = appClock().nowUtc();
  report(source, SyncPhase::idle, std::nullopt);
}

void SyncStatusController::reportPaused(const void* source) { report(source, SyncPhase::paused, std::nullopt); }

void SyncStatusController::reportOffline(bool offline, const void* source) {
  if (SourceStatus* entry = entryOf(source)) {
    entry->offline = offline;
  } else {
    sources_.push_back(SourceStatus{.source = source,
                                    .phase = SyncPhase::idle,
                                    .error = std::nullopt,
                                    .offline = offline,
                                    .reported = false,
                                    .order = nextOrder_++});
  }
  // The flag is updated before the fold, so listeners of offlineChanged() may still read the
  // previous phase().
  setOfflineFlag(std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return s.offline; }));
  recompute();
}

void SyncStatusController::reportStopped(const void* source) {
  const auto removed = std::erase_if(sources_, [&](const auto& s) { return s.source == source; });
  if (removed == 0) return;
  // The flag follows the remaining verdicts, or a stopped engine would keep
  // the status offline for good.
  setOfflineFlag(std::any_of(sources_.begin(), sources_.end(), [](const auto& s) { return s.offline; }));
  recompute();
}

bool SyncStatusController::hasReported(const void* source) const {
  const auto it = std::find_if(sources_.begin(), sources_.end(), [&](const auto& s) { return s.source == source; });
  return it != sources_.end() && it->reported;
}

void SyncStatusController::setOfflineFlag(bool offline) {
  if (offline == offline_) return;
  offline_ = offline;
  Q_EMIT offlineChanged(offline);
}

// Finds the winning phase whatever the order of the entries. One source syncing, one offline and
// one in error give error with its message; if another is paused, the result is paused with no
// message.
void SyncStatusController::recompute() {
  bool anyOffline = false;
  bool anyPaused = false;
  std::size_t reported = 0;
  SyncPhase candidate = SyncPhase::idle;
  std::optional<QString> message;
  qint64 errorOrder = -1;
  for (const SourceStatus& s : sources_) {
    anyOffline = anyOffline || s.offline;
    if (s.reported) ++reported;
    switch (s.phase) {
      case SyncPhase::syncing:
        // Raises only idle, so an error found earlier in the loop is kept.
        if (candidate == SyncPhase::idle) candidate = SyncPhase::syncing;
        break;
      case SyncPhase::error:
        candidate = SyncPhase::error;
        if (s.order > errorOrder) {
          errorOrder = s.order;
          message = s.error;
        }
        break;
      case SyncPhase::paused: anyPaused = true; break;
      case SyncPhase::idle:
      case SyncPhase::offline: break;
    }
  }
  if (anyOffline && candidate != SyncPhase::error) candidate = SyncPhase::offline;
  if (candidate != SyncPhase::error) message.reset();
  if (anyPaused) {
    candidate = SyncPhase::paused;
    message.reset();
  }
  // The counts are compared too, because a source's first idle report can leave the phase as it
  // was and yet change what hasReported() answers.
  const bool same = candidate == phase_ && message == lastError_ && lastSyncedAt_ == notifiedSyncedAt_ &&
                    sources_.size() == notifiedSources_ && reported == notifiedReported_;
  phase_ = candidate;
  lastError_ = std::move(message);
  notifiedSyncedAt_ = lastSyncedAt_;
  notifiedSources_ = sources_.size();
  notifiedReported_ = reported;
  // Emitted last, with all members stored, because a listener may report again and re-enter this
  // method.
  if (!same) Q_EMIT changed();
}

}  // namespace qv
