#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace qv {

// The folded sync phase of the running engines and the launch guard. The
// order is the fold's precedence from the bottom: paused wins over error,
// error over offline, offline over syncing, syncing over idle.
enum class SyncPhase { idle, syncing, offline, error, paused };

// The one process-wide sync status of the running band engines and the
// cloud launch guard: the folded phase, the message of the newest error
// (none unless the phase is error), when a sync last completed online, and
// whether any source cannot reach the cloud. Created empty at start-up
// (idle, no error, never synced, online). A source is the reporting object
// itself, told apart by its address. UI thread; listeners may report again
// from inside changed().
class SyncStatusController : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  SyncPhase phase() const { return phase_; }
  const std::optional<QString>& lastError() const { return lastError_; }
  const std::optional<QDateTime>& lastSyncedAt() const { return lastSyncedAt_; }
  bool offline() const { return offline_; }

  void reportSyncing(const void* source);
  void reportError(const QString& message, const void* source);
  // idle, unless the source is syncing: only a completed sync, an error, a
  // pause or a stop ends a running sync.
  void reportHealthy(const void* source);
  // idle; stamps lastSyncedAt unless the source's last verdict is offline.
  void reportSynced(const void* source);
  void reportPaused(const void* source);
  // The source's connectivity; alone it does not count as a phase report.
  void reportOffline(bool offline, const void* source);
  // Forgets the source.
  void reportStopped(const void* source);
  // Whether the source has made a phase report since it last stopped.
  bool hasReported(const void* source) const;

 Q_SIGNALS:
  // The phase, the message, lastSyncedAt or the sources changed.
  void changed();
  // offline() changed.
  void offlineChanged(bool offline);

 private:
  struct SourceStatus {
    const void* source = nullptr;
    SyncPhase phase = SyncPhase::idle;
    std::optional<QString> error;
    bool offline = false;
    bool reported = false;
    qint64 order = 0;
  };

  SourceStatus* entryOf(const void* source);
  void report(const void* source, SyncPhase phase, std::optional<QString> error);
  void setOfflineFlag(bool offline);
  void recompute();

  // Insertion order; a handful of sources, so a vector beats a hash.
  std::vector<SourceStatus> sources_;
  qint64 nextOrder_ = 0;
  SyncPhase phase_ = SyncPhase::idle;
  std::optional<QString> lastError_;
  std::optional<QDateTime> lastSyncedAt_;
  bool offline_ = false;
  std::optional<QDateTime> notifiedSyncedAt_;
  std::size_t notifiedSources_ = 0;
  std::size_t notifiedReported_ = 0;
};

}  // namespace qv
