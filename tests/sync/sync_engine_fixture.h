#pragma once

// The sync engine over the real sync stores of a library in a temporary
// folder and the in-memory cloud side, with fake timers and a fake
// monotonic clock that move together, and the log captured.

#include "core/errors.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "repositories/settings_repository.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qv::test {

enum class SyncedCollection { Songs, Setlists, Notes };

struct ReportedConflict {
  QString id;
  QSet<QString> lost;
  bool operator==(const ReportedConflict&) const = default;
};

// A row store that counts its writes, keeps the size of each batch write
// and runs a hook before it.
class HookedRows final : public SyncRowStore {
 public:
  explicit HookedRows(std::unique_ptr<SyncRowStore> inner) : inner_(std::move(inner)) {}
  Stream<qint64> watchDirtyCount(QString bandId) const override { return inner_->watchDirtyCount(bandId); }
  QCoro::Task<QStringList> dirtyIds(QString bandId) const override {
    if (*failingDirtyReads > 0) {
      --*failingDirtyReads;
      return
          []() -> QCoro::Task<QStringList> { throw StateError(QStringLiteral("database disk image is malformed")); }();
    }
    return inner_->dirtyIds(bandId);
  }
  QCoro::Task<QList<SyncRow>> statesOf(QStringList ids) const override { return inner_->statesOf(ids); }
  QCoro::Task<std::optional<SyncRow>> stateOf(QString id) const override { return inner_->stateOf(id); }
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override {
    batchSizes->push_back(writes.size());
    if (*beforeBatch) (*beforeBatch)();
    if (*failingBatches > 0) {
      --*failingBatches;
      return []() -> QCoro::Task<QSet<QString>> { throw StateError(QStringLiteral("database is locked")); }();
    }
    return inner_->applyMergedBatch(bandId, writes);
  }
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override {
    ++*singles;
    if (*refuseSingles) return []() -> QCoro::Task<bool> { co_return false; }();
    return inner_->applyMerged(bandId, write);
  }
  QCoro::Task<> confirmPushed(QString id, ValueMap pushed) const override { return inner_->confirmPushed(id, pushed); }
  QCoro::Task<qint64> restampDirty(QString id, QDateTime at) const override {
    if (*failRestamps) return []() -> QCoro::Task<qint64> { throw StateError(QStringLiteral("database is locked")); }();
    return inner_->restampDirty(id, at);
  }
  QCoro::Task<> purge(QString id) const override { return inner_->purge(id); }

  // Shared with the test, which outlives no engine.
  std::shared_ptr<QList<qsizetype>> batchSizes = std::make_shared<QList<qsizetype>>();
  std::shared_ptr<int> singles = std::make_shared<int>(0);
  std::shared_ptr<std::function<void()>> beforeBatch = std::make_shared<std::function<void()>>();
  // Every single-row write is refused, as if the row kept changing.
  std::shared_ptr<bool> refuseSingles = std::make_shared<bool>(false);
  std::shared_ptr<bool> failRestamps = std::make_shared<bool>(false);
  // The next this many dirty-id reads, or batch writes, fail.
  std::shared_ptr<int> failingDirtyReads = std::make_shared<int>(0);
  std::shared_ptr<int> failingBatches = std::make_shared<int>(0);

 private:
  std::unique_ptr<SyncRowStore> inner_;
};

// The settings of the library with hooks: a read that waits for a gate, and
// writes that fail or are recorded.
class HookedSettings final : public SettingsRepository {
 public:
  explicit HookedSettings(const SettingsRepository& inner) : inner_(inner) {}
  QCoro::Task<std::optional<QString>> get(QString key) const override;
  QCoro::Task<> set(QString key, QString value) const override;
  QCoro::Task<SettingsMap> getMany(QStringList keys) const override { return inner_.getMany(keys); }
  QCoro::Task<> setAll(SettingsMap entries) const override { return inner_.setAll(entries); }

  // While set, reads wait for it to finish.
  std::shared_ptr<std::optional<QFuture<void>>> readGate = std::make_shared<std::optional<QFuture<void>>>();
  // The same for writes.
  std::shared_ptr<std::optional<QFuture<void>>> writeGate = std::make_shared<std::optional<QFuture<void>>>();
  // The next this many writes fail.
  std::shared_ptr<int> failingWrites = std::make_shared<int>(0);
  // The values written, in order.
  std::shared_ptr<QStringList> written = std::make_shared<QStringList>();

 private:
  const SettingsRepository& inner_;
};

class SyncEngineFixture : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  const Repositories& repos() const { return *repos_; }
  // The engine of `collection` for kSyncedBand; `adjust` changes its
  // configuration, `wrap` its row store.
  SyncEngine& makeEngine(SyncedCollection collection = SyncedCollection::Songs,
                         const std::function<void(SyncEngineConfig&)>& adjust = {},
                         std::function<std::unique_ptr<SyncRowStore>(std::unique_ptr<SyncRowStore>)> wrap = {});
  SyncEngine& engine() { return *engine_; }
  // Starts the engine and waits until its first batch has been applied.
  void startAndSettle();
  // Moves the fake timers and the monotonic clock on, then runs what that queued.
  void advance(std::chrono::milliseconds by);
  // Turns the loop until `done` holds, the database worker included.
  void waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Runs queued work and lets the database worker answer what it was given.
  void settle();

  // Everything logged since the test began.
  QString logged();
  int loggedCount(const QString& text);

  // A server song document, with the fields songToFields gives.
  ValueMap songDoc(const QString& id, const QString& title, const QString& chart = QStringLiteral("[C]La"));
  // Stores `fields` as the synced row of `id` with `base`, pending or not.
  void storeRow(const QString& id, const ValueMap& fields, const std::optional<ValueMap>& base, bool pending);
  std::optional<SyncRow> rowOf(const QString& id);

  FakeTimers timers;
  std::chrono::milliseconds monotonic{0};
  std::shared_ptr<InMemoryRemoteStore> remote;
  // The engine's store instead of `remote` when set.
  std::shared_ptr<RemoteEntityStore> remoteStore;
  std::shared_ptr<SyncStatusController> status;
  SyncedCollection collection = SyncedCollection::Songs;
  QList<ReportedConflict> conflicts;
  int sweepsAsked = 0;
  // false: a sweep request only counts in sweepsAsked, and nothing is pushed.
  bool realSweeps = false;
  // Runs instead of each push's own steps when set.
  std::function<QCoro::Task<>(QStringList ids)> pushHook;
  // The engine's settings instead of the library's when set.
  std::shared_ptr<const SettingsRepository> settingsOverride;
  // Write ids are writeIdOf(1), writeIdOf(2), ... in push order.
  static QString writeIdOf(int n);
  int writeIdsMade = 0;
  int denials = 0;
  std::function<QCoro::Task<bool>()> bandFate;

 private:
  std::unique_ptr<SyncRowStore> rowsOf(SyncedCollection collection) const;

  std::unique_ptr<DriftRepositories> repos_;
  std::unique_ptr<SyncEngine> engine_;
  QString captured_;
};

}  // namespace qv::test

namespace qv {

// The engine's private steps that the push tests drive one by one.
struct SyncEngineTestAccess {
  static QCoro::Task<> record(SyncEngine& engine, OrderedMap<QString, RemoteFieldMap> payloads) {
    return engine.recordSentWrites(std::move(payloads));
  }
  static void forget(SyncEngine& engine, const QString& id, const RemoteFieldMap& payload) {
    engine.forgetSentWrite(id, payload);
  }
  static QList<ValueMap> sentWrites(const SyncEngine& engine, const QString& id) { return engine.sentWritesFor(id); }
  static ValueMap confirmedFields(const ValueMap& row, const ValueMap& pushed, const ValueMap& record) {
    return SyncEngine::confirmedFields(row, pushed, record);
  }
  static int legsInFlight(const SyncEngine& engine) { return engine.legsInFlight(); }
  static int groupsInFlight(const SyncEngine& engine) { return engine.groupsInFlight_; }
  static bool resweep(const SyncEngine& engine) { return engine.resweep_; }
  static bool failed(const SyncEngine& engine, const QString& id) { return engine.pushFailures_.contains(id); }
  static bool held(const SyncEngine& engine, const QString& id) { return engine.heldWrites_.contains(id); }
  static bool rejected(const SyncEngine& engine, const QString& id) { return engine.rejectedIds_.contains(id); }
  static bool solo(const SyncEngine& engine, const QString& id) { return engine.soloIds_.contains(id); }
  static void sweep(SyncEngine& engine) { engine.scheduleSweep(); }
  // From now on a sweep request sweeps.
  static void useRealSweeps(SyncEngine& engine) { engine.stores_.sweep = {}; }
  // Starts a push of exactly these rows, as a sweep would.
  static void push(SyncEngine& engine, const QStringList& ids) { engine.startPush(ids, engine.generation()); }
};

}  // namespace qv
