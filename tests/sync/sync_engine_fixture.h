#pragma once

// The sync engine over the real sync stores of a library in a temporary
// folder and the in-memory cloud side, with fake timers and a fake
// monotonic clock that move together, and the log captured.

#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "sync/sync_engine.h"
#include "sync/sync_status_controller.h"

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
  QCoro::Task<QList<SyncRow>> statesOf(QStringList ids) const override { return inner_->statesOf(ids); }
  QCoro::Task<std::optional<SyncRow>> stateOf(QString id) const override { return inner_->stateOf(id); }
  QCoro::Task<QSet<QString>> applyMergedBatch(QString bandId, QList<MergedWrite> writes) const override {
    batchSizes->push_back(writes.size());
    if (*beforeBatch) (*beforeBatch)();
    return inner_->applyMergedBatch(bandId, writes);
  }
  QCoro::Task<bool> applyMerged(QString bandId, MergedWrite write) const override {
    ++*singles;
    return inner_->applyMerged(bandId, write);
  }
  QCoro::Task<> purge(QString id) const override { return inner_->purge(id); }

  // Shared with the test, which outlives no engine.
  std::shared_ptr<QList<qsizetype>> batchSizes = std::make_shared<QList<qsizetype>>();
  std::shared_ptr<int> singles = std::make_shared<int>(0);
  std::shared_ptr<std::function<void()>> beforeBatch = std::make_shared<std::function<void()>>();

 private:
  std::unique_ptr<SyncRowStore> inner_;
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
  // Runs queued work and waits a moment for the database worker to answer.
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
  int denials = 0;
  std::function<QCoro::Task<bool>()> bandFate;

 private:
  std::unique_ptr<SyncRowStore> rowsOf(SyncedCollection collection) const;

  std::unique_ptr<DriftRepositories> repos_;
  std::unique_ptr<SyncEngine> engine_;
  QString captured_;
};

}  // namespace qv::test
