#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace qv {

// The folded sync phase of the running engines.
enum class SyncPhase { idle, syncing, paused, offline, error };

// The one process-wide sync status of the running band engines: the folded
// phase, the message of the latest error (none unless the phase is error),
// when a sync last completed online, and whether any engine cannot reach
// the cloud. Created empty at start-up (idle, no error, never synced,
// online) and handed to the band chip; the engines report into it once
// they run. UI thread.
class SyncStatusController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  SyncPhase phase() const { return phase_; }
  const std::optional<QString>& lastError() const { return lastError_; }
  const std::optional<QDateTime>& lastSyncedAt() const { return lastSyncedAt_; }
  bool offline() const { return offline_; }

 Q_SIGNALS:
  void changed();

 private:
  SyncPhase phase_ = SyncPhase::idle;
  std::optional<QString> lastError_;
  std::optional<QDateTime> lastSyncedAt_;
  bool offline_ = false;
};

}  // namespace qv
