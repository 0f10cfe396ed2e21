#pragma once

// One band's songs, setlists or notes kept in step with the band's cloud
// documents: the remote listen is merged field by field into the local rows
// (the pull), pending local rows are committed to the server (the push),
// connectivity is judged from the listen, and the listen pauses while local
// changes drain or a wave of remote changes settles.
//
// States:
//
//            start                       pause (64 pending, inbound burst)
//   Stopped ───────▶ Listening ◀──────────────────────────▶ Paused
//      ▲   ◀───────   │    ▲            resume (≤ 8 pending, 60 s,
//      │     stop     │    │             syncNow, failed push)
//      │              │    │ 30 s timer
//      │  listen or   ▼    │
//      │  connectivity error / failed batch
//      └──────────── Waiting to resubscribe
//                  stop
//
// Every stop starts a new generation: asynchronous work that began in an
// older one ends at its next step without writing or reporting more.
//
// UI thread, no locks. The stores, the status and the timers outlive the
// engine; the engine may be destroyed with work in flight.

#include "core/plain_value.h"
#include "core/stream.h"
#include "keyboard/one_shot_timers.h"
#include "repositories/entity_sync_store.h"
#include "sync/merge.h"
#include "sync/remote/remote_entity_store.h"
#include "sync/sync_row_store.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class AuthService;
class SerialChain;
class SettingsRepository;
class SyncStatusController;
struct SentWritesSave;

// The engine's tuning; nothing configures it.
inline constexpr std::chrono::milliseconds kSyncRetryDelay{30'000};
inline constexpr std::chrono::milliseconds kSyncResubscribeDelay{30'000};
inline constexpr std::chrono::milliseconds kSyncPushLegLimit{120'000};
inline constexpr int kSyncGroupSize = 250;
// A group takes all remaining rows below this many (so never a last group
// of fewer than 64), and fewer pushable rows than the solo limit go one by one.
inline constexpr qsizetype kSyncWholeRestBelow = 314;
inline constexpr qsizetype kSyncSoloBelow = 64;
inline constexpr int kSyncLegsInFlight = 8;
inline constexpr int kSyncGroupsInFlight = 4;
inline constexpr qsizetype kSyncHeldRecheck = 64;
inline constexpr qint64 kSyncGroupPayloadBudget = 1'048'576;
// Records the ledger keeps per document after each record step.
inline constexpr qsizetype kSentWritesPerDoc = 4;
inline constexpr qint64 kPullPauseThreshold = 64;
inline constexpr qint64 kPullResumeThreshold = 8;
inline constexpr qint64 kInboundPauseThreshold = 200;
inline constexpr qint64 kInboundThresholdFloor = 8;
inline constexpr qint64 kInboundBudget = 50'000;
inline constexpr std::chrono::milliseconds kInboundWindow{60'000};
inline constexpr std::chrono::milliseconds kPullPauseLength{60'000};
inline constexpr std::chrono::milliseconds kCacheOnlyGrace{30'000};
inline constexpr int kPullRecoveryLimit = 5;
// Planning yields to the event loop after this much work in a row.
inline constexpr std::chrono::milliseconds kPlanSliceBudget{8};

// Keeps the local work a remote change overwrote (songs: a conflict copy).
using SyncConflictHandler = std::function<QCoro::Task<>(QString id, ValueMap local, QSet<QString> lost)>;
// Monotonic time since some fixed origin.
using MonotonicSource = std::function<std::chrono::milliseconds()>;

// What a collection passes to its engine.
struct SyncEngineConfig {
  QString bandId{};
  // Run, unawaited, when a listen error is a rejection.
  std::function<QCoro::Task<>()> onBandDenied{};
  // Awaited before a batch with removals; true: the band is gone, drop it.
  std::function<QCoro::Task<bool>()> onBandFate{};
  // Settings key of the sent-writes ledger (sentWritesSettingsKey).
  QString sentWritesKey{};
  // fields, attributionFields, workChanged, reconcile and fieldMergers.
  MergeConfig merge{};
  // Fields the server owns; never pushed.
  QSet<QString> serverOnlyFields{};
  SyncConflictHandler onConflict{};
  // Whether a remote erasure marker purges the local row.
  bool purgeErased = false;
};

// What the engine works with; all but `store` are shared with others.
struct SyncEngineStores {
  std::shared_ptr<RemoteEntityStore> remote{};
  std::unique_ptr<SyncRowStore> store{};
  std::shared_ptr<const SettingsRepository> settings{};
  std::shared_ptr<SyncStatusController> status{};
  OneShotTimers* timers = nullptr;  // systemTimers() when null
  MonotonicSource monotonic{};      // the process's monotonic clock when empty
  // Tests and the member program: when set, a request for a sweep runs this
  // instead of sweeping, so nothing is pushed.
  std::function<void()> sweep{};
  // Tests: when set, a push runs this instead of its own steps (the sweep's
  // bookkeeping and the closing step still run).
  std::function<QCoro::Task<>(QStringList ids)> push{};
  // The write id of each push; a fresh random UUID when empty.
  std::function<QString()> writeIds{};
};

// How the push side asks the engine to store a server copy of a document.
struct PushedApply {
  // Confirms a push of this field map.
  std::optional<ValueMap> pushed{};
  bool bodyPushed = false;
  // Only while the row's base is still this one.
  std::optional<ValueMap> ifBase{};
  // Only while the row has no base.
  bool ifNoBase = false;
};

// A stopwatch over a MonotonicSource.
class SyncStopwatch {
 public:
  explicit SyncStopwatch(MonotonicSource now) : now_(std::move(now)) {}
  void start();
  void stop();
  void reset();
  std::chrono::milliseconds elapsed() const;

 private:
  MonotonicSource now_;
  std::chrono::milliseconds accumulated_{0};
  std::optional<std::chrono::milliseconds> startedAt_;
};

class SyncEngine : public QObject {
  Q_OBJECT
 public:
  SyncEngine(SyncEngineConfig config, SyncEngineStores stores);
  ~SyncEngine() override;

  // Follows sign-in: signed out stops; signed in starts unless `hold`
  // answers true, and syncs now when a listen error or a push failure is
  // recorded. Replaces an earlier binding.
  void bindAuth(std::shared_ptr<AuthService> auth, std::function<bool()> hold);
  void start();
  void stop();
  // Retries everything at once with a fresh listen. Only while started.
  void syncNow();
  // stop, and no auth event reaches the engine any more.
  void dispose();
  // Completes once the subscriptions the last stop cancelled have finished.
  QFuture<void> cancelsDone() const { return cancelsDone_; }
  // Completes once the last sent-writes ledger save asked so far has ended.
  // The save writes through the settings after the engine stopped, or even
  // after it is gone, so whoever closes the repositories awaits it first.
  QFuture<void> lastLedgerSave() const { return sentWritesSaved_; }

  bool isStarted() const { return started_; }

  // The push payload of a row, its guarded fields and its size estimate;
  // pure (push_payloads.cpp).
  RemoteFieldMap changedFields(const SyncRow& row) const;
  QStringList guardedFields(const SyncRow& row, const RemoteFieldMap& payload) const;
  static qint64 payloadSize(const RemoteFieldMap& payload);
  // The first 8 characters of a write id, "-" without one.
  static QString writeTag(const std::optional<QString>& writeId);
  bool isPullPaused() const { return pullPaused_; }
  const QString& bandId() const { return config_.bandId; }

 private:
  struct InboundEntry {
    std::chrono::milliseconds at;
    qint64 count;
  };
  struct Plan {
    ValueMap local;
    QSet<QString> lost;
    MergedWrite write;
  };
  // The cloud-trash horizon of a batch and its purge receipts, read at
  // most once and only when a tombstone needs them.
  struct TombstoneContext {
    QDateTime horizon;
    std::optional<QSet<QString>> purgedIds;
  };
  struct BatchQuarantine;
  struct PushRun;
  friend struct SyncEngineTestAccess;
  // The generation a step started in; holds while no stop came between and
  // the engine still exists.
  class Generation {
   public:
    Generation(std::weak_ptr<qint64> cell, qint64 value) : cell_(std::move(cell)), value_(value) {}
    bool holds() const {
      const auto cell = cell_.lock();
      return cell && *cell == value_;
    }

   private:
    std::weak_ptr<qint64> cell_;
    qint64 value_;
  };

  // Lifecycle (sync_engine.cpp).
  void onAuthEvent(bool signedIn, const std::function<bool()>& hold);
  void onDirtyCount(qint64 count);
  void listenRemote();
  void onRemoteError(std::exception_ptr error, quint64 listen);
  void scheduleResubscribe();
  void schedulePullRecovery();
  void reportError(std::exception_ptr error);
  void reportSettled(bool completed);
  void reportCompleted() { reportSettled(true); }
  Generation generation() const;
  void retireFired(std::unique_ptr<OneShotTimer>& slot);

  // Sent-writes ledger (sent_writes_ledger.cpp).
  QCoro::Task<> loadSentWrites();
  const QList<ValueMap>& sentWritesFor(const QString& id) const;
  QCoro::Task<> recordSentWrites(OrderedMap<QString, RemoteFieldMap> payloads);
  QFuture<void> persistSentWrites();
  void forgetSentWrite(const QString& id, const RemoteFieldMap& payload);
  void clearSentWrites(const QSet<QString>& ids);
  // Drops the entries of ids that are no longer dirty; saves when any went.
  void pruneSentWrites(const QSet<QString>& dirty);

  // Sweep and push scheduling (sync_engine_sweep.cpp).
  void scheduleSweep();
  QCoro::Task<> sweepDirty();
  QCoro::Task<> sweepSteps(Generation generation);
  void startPush(const QStringList& ids, Generation generation);
  void startSingles(const QStringList& ids, Generation generation);
  int legsInFlight() const;
  void scheduleRetry();
  QCoro::Task<> retryPushes(Generation generation);
  QCoro::Task<> restampThenSweep(Generation generation);
  void forgiveSolo();
  QCoro::Task<> restampRejected(Generation generation);

  // Push execution (sync_engine_push.cpp).
  QCoro::Task<> pushGroup(QStringList ids, Generation generation);
  QCoro::Task<> pushSteps(PushRun& run, Generation generation);
  void onPushFailure(PushRun& run, std::exception_ptr error);
  void closePush(const QStringList& ids);
  bool unconfirmedCreate(const SyncRow& row) const;
  QCoro::Task<> foldUnconfirmed(QString id, ValueMap server, Generation generation);
  QCoro::Task<> mergeBeforePush(QString id, ValueMap server, RemoteFieldMap payload, ValueMap base,
                                Generation generation);
  // Runs an apply of a server copy on the inbound chain; its failure reaches
  // the caller, never the chain.
  QCoro::Task<> applyOnChain(QString id, ValueMap server, PushedApply how, Generation generation);
  // Drops the row's hold after a server copy was merged into it: settled
  // when it is gone or clean, `stuck` when the apply left it as it was.
  QCoro::Task<> settleAfterServerCopy(QString id, std::function<bool(const SyncRow&)> stuck, QString stuckError,
                                      Generation generation);
  template <class T>
  QCoro::Task<T> awaitPushLeg(QCoro::Task<T> leg, QString label, Generation generation, QString legName);
  void retryAlone(const QStringList& ids, const QSet<QString>& settled, const QString& reason);

  // Push confirmation (sync_engine_confirm.cpp).
  QCoro::Task<QSet<QString>> confirmGroup(QList<SyncRow> acknowledged, OrderedMap<QString, ValueMap> confirmed,
                                          OrderedMap<QString, RemoteFieldMap> payloads, Generation generation);
  QCoro::Task<> confirmPushed(SyncRow row, ValueMap server, bool bodyPushed, Generation generation);
  // confirmPushed with the row's failure logged: true when it confirmed.
  QCoro::Task<bool> confirmAlone(SyncRow row, ValueMap server, bool bodyPushed, Generation generation);
  bool diverged(const SyncRow& row, const ValueMap& server) const;
  bool plainAck() const;

  // Pull (sync_engine_pull.cpp).
  void enqueueRemoteBatch(const QList<ValueMap>& batch);
  QCoro::Task<> onRemoteBatch(QList<ValueMap> batch, Generation generation,
                              std::optional<std::chrono::milliseconds> arrival);
  QCoro::Task<> applyBatch(QList<ValueMap> batch, Generation generation,
                           std::optional<std::chrono::milliseconds> arrival);
  // The plan of one record against the row read for it (none: no row);
  // none when the record is to be ignored. `skipAsTombstone`: the record
  // has no row and skipTombstone answered true.
  std::optional<Plan> planRemoteDoc(const QString& id, const ValueMap& record, const std::optional<SyncRow>& row,
                                    bool skipAsTombstone) const;
  QCoro::Task<bool> skipTombstone(QString id, ValueMap record, TombstoneContext& context);
  QCoro::Task<QSet<QString>> purgedIds(TombstoneContext& context) const;
  QCoro::Task<std::optional<QDateTime>> migrationCutoff();
  QCoro::Task<QSet<QString>> applyWritesIndividually(QList<MergedWrite> writes, Generation generation,
                                                     BatchQuarantine& quarantine);
  QCoro::Task<> applyRemoteDoc(QString id, ValueMap record, TombstoneContext* context, Generation generation,
                               PushedApply how = {});
  QCoro::Task<> reportConflict(QString id, ValueMap local, QSet<QString> lost);
  bool bodySentHere(const QString& id, const ValueMap& record) const;
  MergedWrite mergedWrite(const QString& id, const SyncRow& row, const ValueMap& record, QSet<QString>& lost,
                          bool bodyPushed = false, const std::optional<ValueMap>& pushed = std::nullopt) const;
  static ValueMap confirmedFields(const ValueMap& rowFields, const ValueMap& pushed, const ValueMap& record);
  static MergedWrite erasureWrite(const QString& id, const ValueMap& record, const SyncRow& row);

  // Connectivity and the pull gate (sync_engine_gate.cpp).
  void listenConnectivity();
  void onConnectivity(const SnapshotConnectivity& event, quint64 listen);
  void onConnectivityError(std::exception_ptr error, quint64 listen);
  void armCacheOnlyGrace();
  void cancelCacheOnlyGrace();
  void setOffline(bool offline, const QString& text);
  void gatePull(qint64 pending);
  void pausePull(bool inbound = false);
  bool endPause();
  void resumePull();
  void countInbound(qint64 records);
  void resetInbound();
  std::optional<qint64> scaledInboundPauseAt() const;
  qint64 inboundPauseAt() const;
  QString storeName() const;

  const SyncEngineConfig config_;
  SyncEngineStores stores_;
  OneShotTimers& timers_;

  // Lifecycle and pull.
  bool started_ = false;
  // Shared with the asynchronous steps, which hold it weakly: the engine
  // may be gone when they resume.
  std::shared_ptr<qint64> generation_ = std::make_shared<qint64>(0);
  std::shared_ptr<AuthService> auth_;
  Subscription authSub_;
  Subscription dirtySub_;
  Subscription remoteSub_;
  quint64 remoteListen_ = 0;
  Subscription connectivitySub_;
  quint64 connectivityListen_ = 0;
  std::optional<bool> offline_;
  std::unique_ptr<OneShotTimer> resubscribeTimer_;
  std::unique_ptr<OneShotTimer> cacheOnlyGraceTimer_;
  bool pullPaused_ = false;
  bool inboundPause_ = false;
  std::unique_ptr<OneShotTimer> pullPauseTimer_;
  SyncStopwatch pauseClock_;
  qint64 pendingCount_ = 0;
  SyncStopwatch inboundClock_;
  std::deque<InboundEntry> inboundWindow_;
  qint64 inboundCount_ = 0;
  QSet<QString> knownRemoteIds_;
  bool awaitingSnapshot_ = false;
  bool awaitingOnline_ = false;
  OrderedMap<QString, std::exception_ptr> quarantined_;
  std::exception_ptr lastRemoteError_;
  int pullRecoveryAttempts_ = 0;
  QFuture<void> cancelsDone_;
  std::unique_ptr<SerialChain> inboundChain_;
  bool migrationCutoffRead_ = false;
  std::optional<QDateTime> migrationCutoff_;

  // Push side.
  OrderedMap<QString, std::exception_ptr> pushFailures_;
  QSet<QString> rejectedIds_;
  QHash<QString, std::optional<ValueMap>> heldWrites_;
  std::unique_ptr<OneShotTimer> retryTimer_;
  bool sweeping_ = false;
  bool sweepAgain_ = false;
  bool resweep_ = false;
  QSet<QString> inFlight_;
  int groupsInFlight_ = 0;
  int groupRowsInFlight_ = 0;
  QSet<QString> soloIds_;
  QHash<QString, QList<ValueMap>> sentWrites_;
  QFuture<void> sentWritesLoaded_;
  QFuture<void> sentWritesSaved_;
  std::shared_ptr<SentWritesSave> queuedSave_;
};

}  // namespace qv
