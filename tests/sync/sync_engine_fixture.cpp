/*
 * Runs a sync engine against a library's real repositories while the test controls the cloud side,
 * the settings, the timers and the clock. SetUp opens the repositories, makeEngine joins them with
 * the fixture's members into an engine, and the test then drives it with startAndSettle, advance,
 * waitFor and settle. Stderr is captured from SetUp to TearDown, and each captured piece is
 * gathered into one log. TearDown takes things apart in dependency order, the engine before the
 * stores it uses.
 */
#include "sync/sync_engine_fixture.h"

#include "core/errors.h"
#include "records/local_identity.h"
#include "records/song.h"
#include "records/song_fields.h"
#include "repositories/note_sync_store.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/settings_repository.h"
#include "repositories/song_sync_store.h"
#include "support/run_task.h"

#include <qcoro/qcorofuture.h>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace qv::test {

namespace {

// A free coroutine copies its arguments into its own frame, so the task does not depend on the
// lambda that started it.
QCoro::Task<> countDenial(int* denials) {
  ++*denials;
  co_return;
}

QCoro::Task<> recordConflict(QList<ReportedConflict>* into, QString id, QSet<QString> lost) {
  into->push_back({id, lost});
  co_return;
}

}  // namespace

QCoro::Task<std::optional<QString>> HookedSettings::get(QString key) const {
  // The gate is copied before the wait, so a test may clear or replace it while this read is held.
  if (const std::optional<QFuture<void>> gate = *readGate) co_await *gate;
  co_return co_await inner_.get(key);
}

QCoro::Task<> HookedSettings::set(QString key, QString value) const {
  if (const std::optional<QFuture<void>> gate = *writeGate) co_await *gate;
  // Checked after the gate, so a held write sees the count as it stands on release. With a count
  // of 2, two writes throw and the third goes through.
  if (*failingWrites > 0) {
    --*failingWrites;
    throw StateError(QStringLiteral("disk I/O error"));
  }
  // Recorded before the inner write finishes; a write failed by the count above is not listed.
  written->push_back(value);
  co_await inner_.set(key, value);
}

// Pads the number to eight decimal digits: 7 gives 00000007-0000-4000-8000-000000000000.
QString SyncEngineFixture::writeIdOf(int n) {
  return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0'));
}

void SyncEngineFixture::SetUp() {
  LibraryFixture::SetUp();
  // The identity is a process-wide instance, so what an earlier test left in it is cleared first.
  LocalIdentity::resetForTesting();
  LocalIdentity::instance().setUid(QStringLiteral("me"));
  LocalIdentity::instance().setUpdatedDevice(QStringLiteral("my pc"));
  repos_ = std::make_unique<DriftRepositories>(db());
  status = std::make_shared<SyncStatusController>();
  testing::internal::CaptureStderr();
}

void SyncEngineFixture::TearDown() {
  // Held calls go on, so that no push waits on a store that is gone.
  if (remote) remote->release();
  // A ledger save outlives its engine and writes through the repositories'
  // settings, so it must end before they go.
  const QFuture<void> saving = engine_ ? engine_->lastLedgerSave() : QFuture<void>();
  engine_.reset();
  waitFor([&] { return saving.isFinished(); });
  drainEvents();
  QString text = logged();
  // logged() starts a new capture before it returns; this call closes it, since gtest allows only
  // one stderr capture at a time.
  text += QString::fromStdString(testing::internal::GetCapturedStderr());
  // The log shows only with a failure, where it tells what the engine did.
  if (HasFailure()) std::fprintf(stderr, "%s", qPrintable(text));
  remote.reset();
  remoteStore.reset();
  repos_.reset();
  LibraryFixture::TearDown();
}

std::unique_ptr<SyncRowStore> SyncEngineFixture::rowsOf(SyncedCollection which) const {
  switch (which) {
    case SyncedCollection::Songs: return syncRowsOf(repos_->songSync());
    case SyncedCollection::Setlists: return syncRowsOf(repos_->setlistSync());
    case SyncedCollection::Notes: return syncRowsOf(repos_->noteSync());
  }
  return nullptr;
}

SyncEngine& SyncEngineFixture::makeEngine(
    SyncedCollection which, const std::function<void(SyncEngineConfig&)>& adjust,
    std::function<std::unique_ptr<SyncRowStore>(std::unique_ptr<SyncRowStore>)> wrap) {
  // Remembered because storeRow and rowOf pick their table by it.
  collection = which;
  const QString name = which == SyncedCollection::Songs      ? QStringLiteral("songs")
                       : which == SyncedCollection::Setlists ? QStringLiteral("setlists")
                                                             : QStringLiteral("notes");
  // A store the test put in place is kept, and a second engine in the same test meets the same
  // cloud data.
  if (!remote && !remoteStore) remote = std::make_shared<InMemoryRemoteStore>(name);
  SyncEngineConfig config{
      .bandId = kSyncedBand,
      .onBandDenied = [this] { return countDenial(&denials); },
      .onBandFate = {},
      .sentWritesKey = QStringLiteral("sync.sent_writes/") + kSyncedBand + QLatin1Char('/') + name,
      .merge = which == SyncedCollection::Songs      ? songMergeConfig()
               : which == SyncedCollection::Setlists ? setlistMergeConfig()
                                                     : noteMergeConfig(),
      .serverOnlyFields = which == SyncedCollection::Songs ? QSet<QString>{QStringLiteral("artRev")} : QSet<QString>{},
      .onConflict = [this](QString id, ValueMap, QSet<QString> lost) { return recordConflict(&conflicts, id, lost); },
      .purgeErased = which != SyncedCollection::Notes,
  };
  // bandFate is looked up on each call, so a test can set it after the engine is made. Unset, the
  // answer is false.
  config.onBandFate = [this]() -> QCoro::Task<bool> {
    if (bandFate) return bandFate();
    return []() -> QCoro::Task<bool> { co_return false; }();
  };
  // Runs after the defaults are filled in, so it can override any of them.
  if (adjust) adjust(config);
  std::unique_ptr<SyncRowStore> rows = rowsOf(which);
  if (wrap) rows = wrap(std::move(rows));
  // The library's settings are passed as a pointer that owns nothing, so repos_ must outlive the
  // engine. pushHook is copied here and must be set before makeEngine, while the clock and write
  // ids are read from the fixture at each call.
  SyncEngineStores stores{
      .remote = remoteStore ? remoteStore : std::static_pointer_cast<RemoteEntityStore>(remote),
      .store = std::move(rows),
      .settings = settingsOverride
                      ? settingsOverride
                      : std::shared_ptr<const SettingsRepository>(std::shared_ptr<void>(), &repos_->settings()),
      .status = status,
      .timers = &timers,
      .monotonic = [this] { return monotonic; },
      .sweep = {},
      .push = pushHook,
      .writeIds = [this] { return writeIdOf(++writeIdsMade); },
  };
  if (!realSweeps) stores.sweep = [this] { ++sweepsAsked; };
  engine_ = std::make_unique<SyncEngine>(std::move(config), std::move(stores));
  return *engine_;
}

void SyncEngineFixture::startAndSettle() {
  engine_->start();
  // The phase alone could be one from before this engine reported anything, hence both conditions.
  waitFor([this] { return status->hasReported(engine_.get()) && status->phase() != SyncPhase::syncing; });
}

void SyncEngineFixture::advance(std::chrono::milliseconds by) {
  // The clock moves before the timers fire, so a callback due at 200 ms within a step of 500 ms
  // already reads 500.
  monotonic += by;
  timers.advance(by);
  drainEvents();
}

void SyncEngineFixture::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  pumpUntil(done, limit);
}

void SyncEngineFixture::settle() {
  // The database answers from one serial worker: a statement queued behind
  // the engine's work comes back after it, however loaded the machine; the
  // stores map rows on the thread pool, which is waited for the same way.
  // A few rounds cover work that the answers queue in turn.
  for (int round = 0; round < 8; ++round) {
    drainEvents();
    QThreadPool::globalInstance()->waitForDone();
    query(QStringLiteral("SELECT 1"));
  }
  drainEvents();
}

QString SyncEngineFixture::logged() {
  // Reading a capture ends it and yields only the text since the last read, so the pieces are
  // joined and the whole log is returned each time.
  captured_ += QString::fromStdString(testing::internal::GetCapturedStderr());
  testing::internal::CaptureStderr();
  return captured_;
}

int SyncEngineFixture::loggedCount(const QString& text) { return static_cast<int>(logged().count(text)); }

ValueMap SyncEngineFixture::songDoc(const QString& id, const QString& title, const QString& chart) {
  const Song song{.id = id,
                  .bandId = kSyncedBand,
                  .title = title,
                  .artist = QStringLiteral("Artist"),
                  .chordproBody = chart,
                  .updatedAt = now(),
                  .updatedBy = QStringLiteral("other"),
                  .createdAt = now(),
                  .createdBy = QStringLiteral("other")};
  return songToFields(song);
}

void SyncEngineFixture::storeRow(const QString& id, const ValueMap& fields, const std::optional<ValueMap>& base,
                                 bool pending) {
  // A fresh store without the test's wrapper, so hooks and write counts of a HookedRows are not
  // touched.
  const std::unique_ptr<SyncRowStore> rows = rowsOf(collection);
  const std::optional<SyncRow> before = runTask(rows->stateOf(id));
  // The row's present fields go along as the expected local state, or none if there is no row yet.
  const MergedWrite write{.id = id,
                          .fields = fields,
                          .base = base.value_or(ValueMap{}),
                          .pendingSync = pending,
                          .expectedLocal = before ? std::optional(before->fields) : std::nullopt};
  ASSERT_TRUE(runTask(rows->applyMerged(kSyncedBand, write)));
  // The write above stores a missing base as an empty map; setting the column to NULL keeps "no
  // base" distinct from "empty base".
  if (!base) {
    const QString table = collection == SyncedCollection::Songs      ? QStringLiteral("songs")
                          : collection == SyncedCollection::Setlists ? QStringLiteral("setlists")
                                                                     : QStringLiteral("notes");
    exec(QStringLiteral("UPDATE %1 SET sync_base_json = NULL WHERE id = ?").arg(table), {SqlValue(id)}, {table});
  }
}

std::optional<SyncRow> SyncEngineFixture::rowOf(const QString& id) { return runTask(rowsOf(collection)->stateOf(id)); }

}  // namespace qv::test
