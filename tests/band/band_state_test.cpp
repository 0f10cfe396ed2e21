// The active band and band-id-set controllers over the real settings table:
// the stored id lists, which operations write and notify, loading, and the
// failed set across identity changes.
#include "auth/auth_service.h"
#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/pending_join_code.h"
#include "db/sqlite_errors.h"
#include "fakes/library_database_fixture.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <functional>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

TEST(ParseUnsyncedBandIds, KeepsTheNonEmptyPiecesInOrderEachOnceUntrimmed) {
  const struct {
    std::optional<QString> text;
    BandIdSet ids;
  } cases[] = {
      {std::nullopt, {}},   {u""_s, {}},          {u",a,,b,"_s, {u"a"_s, u"b"_s}},
      {u"a,a"_s, {u"a"_s}}, {u" a"_s, {u" a"_s}}, {u"b,a,b"_s, {u"b"_s, u"a"_s}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseUnsyncedBandIds(c.text), c.ids) << c.text.value_or(u"(none)"_s).toStdString();
  }
  EXPECT_EQ(writeBandIdList({u"b"_s, u"a"_s}), u"b,a"_s);
  EXPECT_EQ(writeBandIdList({}), QString());
}

class BandStateTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    settings = std::make_unique<DriftSettingsRepository>(DatabaseBinding(db()));
  }
  void TearDown() override {
    settings.reset();
    LibraryDatabaseTest::TearDown();
  }
  void store(const QString& key, const QString& value) { runTask(settings->set(key, value)); }

  std::unique_ptr<DriftSettingsRepository> settings;
};

// One persisted set kind: its key, and its mark and clear.
struct PersistedKind {
  const char* name;
  const char16_t* key;
  std::function<QCoro::Task<std::unique_ptr<PersistedBandIdSetController>>(const SettingsRepository&)> load;
  std::function<QCoro::Task<>(PersistedBandIdSetController&, QString)> mark;
  std::function<QCoro::Task<>(PersistedBandIdSetController&, QString)> clear;
};

template <class C>
std::function<QCoro::Task<std::unique_ptr<PersistedBandIdSetController>>(const SettingsRepository&)> loader() {
  return [](const SettingsRepository& s) -> QCoro::Task<std::unique_ptr<PersistedBandIdSetController>> {
    auto loading = C::load(s);
    std::unique_ptr<C> loaded = co_await loading;
    co_return std::unique_ptr<PersistedBandIdSetController>(std::move(loaded));
  };
}

std::vector<PersistedKind> persistedKinds() {
  using P = PersistedBandIdSetController;
  return {
      {"erased", kErasedBandIdsKey, loader<ErasedBandsController>(),
       [](P& c, QString id) { return static_cast<ErasedBandsController&>(c).markErased(id); },
       [](P& c, QString id) { return static_cast<ErasedBandsController&>(c).clearErased(id); }},
      {"deleted", kDeletedByManagerBandIdsKey, loader<DeletedBandsController>(),
       [](P& c, QString id) { return static_cast<DeletedBandsController&>(c).markDeleted(id); },
       [](P& c, QString id) { return static_cast<DeletedBandsController&>(c).clearDeleted(id); }},
      {"sync failed", kSyncFailedBandIdsKey, loader<SyncFailedBandsController>(),
       [](P& c, QString id) { return static_cast<SyncFailedBandsController&>(c).markFailed(id); },
       [](P& c, QString id) { return static_cast<SyncFailedBandsController&>(c).clearFailed(id); }},
  };
}

TEST_F(BandStateTest, MarkAndClear_OnlyEffectiveChangesWriteAndNotify) {
  for (const PersistedKind& kind : persistedKinds()) {
    SCOPED_TRACE(kind.name);
    const QString key = QString::fromUtf16(kind.key);
    // GIVEN a stored list read back with its stray commas
    store(key, u",a,,b,"_s);
    auto controller = runTask(kind.load(*settings));
    ASSERT_EQ(controller->value(), (BandIdSet{u"a"_s, u"b"_s}));
    QSignalSpy notified(controller.get(), &BandIdSetController::changed);

    // WHEN an id already present is marked, or an absent one cleared
    startTrace();
    runTask(kind.mark(*controller, u"a"_s));
    runTask(kind.clear(*controller, u"z"_s));
    // THEN nothing is written and nobody hears of it
    EXPECT_TRUE(traced.isEmpty()) << traced.join(u'\n').toStdString();
    EXPECT_EQ(notified.count(), 0);

    // WHEN a new id is marked and a present one cleared
    runTask(kind.mark(*controller, u"c"_s));
    EXPECT_FALSE(traced.isEmpty()) << "the trace sees writes";
    EXPECT_EQ(storedSetting(key), u"a,b,c"_s);
    runTask(kind.clear(*controller, u"a"_s));
    // THEN each wrote the set in insertion order and notified once
    EXPECT_EQ(storedSetting(key), u"b,c"_s);
    EXPECT_EQ(notified.count(), 2);
    EXPECT_TRUE(controller->contains(u"c"_s));
    EXPECT_FALSE(controller->contains(u"a"_s));
  }
}

TEST_F(BandStateTest, TwoQuickMarksOfOneIdMakeOneChangeAndOneWrite) {
  auto deleted = runTask(DeletedBandsController::load(*settings));
  QSignalSpy notified(deleted.get(), &BandIdSetController::changed);
  startTrace();

  auto first = deleted->markDeleted(u"a"_s);
  auto second = deleted->markDeleted(u"a"_s);
  runTask(std::move(second));
  runTask(std::move(first));

  EXPECT_EQ(notified.count(), 1);
  EXPECT_EQ(traced.filter(u"settings"_s).size(), 1) << traced.join(u'\n').toStdString();
  EXPECT_EQ(storedSetting(QString::fromUtf16(kDeletedByManagerBandIdsKey)), u"a"_s);
}

TEST_F(BandStateTest, AFailingWriteReachesTheCallerAndTheSetKeepsTheChange) {
  auto erased = runTask(ErasedBandsController::load(*settings));
  refuseInserts(u"settings"_s, u"1"_s);

  EXPECT_THROW(runTask(erased->markErased(u"a"_s)), SqliteError);

  EXPECT_TRUE(erased->contains(u"a"_s));
  EXPECT_EQ(storedSetting(QString::fromUtf16(kErasedBandIdsKey)), std::nullopt);
}

TEST_F(BandStateTest, ClearAll_WritesOnlyWhenTheSetHoldsIds) {
  auto failed = runTask(SyncFailedBandsController::load(*settings));
  QSignalSpy notified(failed.get(), &BandIdSetController::changed);
  startTrace();

  runTask(failed->clearAll());
  EXPECT_TRUE(traced.isEmpty()) << traced.join(u'\n').toStdString();
  EXPECT_EQ(notified.count(), 0);

  runTask(failed->markFailed(u"a"_s));
  runTask(failed->clearAll());
  EXPECT_EQ(storedSetting(QString::fromUtf16(kSyncFailedBandIdsKey)), QString());
  EXPECT_TRUE(failed->value().isEmpty());
  EXPECT_EQ(notified.count(), 2);
}

TEST_F(BandStateTest, FlagAndUnflag_ChangeOnlyMemoryAndNotifyOnlyOnChange) {
  store(QString::fromUtf16(kUnsyncedBandIdsKey), u"a"_s);
  auto unsynced = runTask(UnsyncedBandsController::load(*settings));
  QSignalSpy notified(unsynced.get(), &BandIdSetController::changed);
  startTrace();

  unsynced->flag(u"a"_s);
  unsynced->unflag(u"b"_s);
  EXPECT_EQ(notified.count(), 0);
  unsynced->flag(u"b"_s);
  unsynced->unflag(u"a"_s);
  unsynced->setValue({u"b"_s});  // a copy of the same set

  EXPECT_EQ(unsynced->value(), BandIdSet{u"b"_s});
  EXPECT_EQ(notified.count(), 2);
  EXPECT_TRUE(traced.isEmpty());
}

TEST_F(BandStateTest, ActiveBandLoad_TheMarkHoldsOnlyWhenBothKeysNameTheSameBand) {
  const struct {
    std::optional<QString> active;
    std::optional<QString> firstRunDefault;
    std::optional<QString> value;
    std::optional<QString> mark;
  } cases[] = {
      {std::nullopt, u"a"_s, std::nullopt, std::nullopt},
      {u"a"_s, u"a"_s, u"a"_s, u"a"_s},
      {u"a"_s, u""_s, u"a"_s, std::nullopt},
      {u"a"_s, u"b"_s, u"a"_s, std::nullopt},
      {u""_s, std::nullopt, u""_s, std::nullopt},  // reset: no band chosen
  };
  for (const auto& c : cases) {
    exec(u"DELETE FROM settings"_s, {}, {u"settings"_s});
    if (c.active) store(QString::fromUtf16(kActiveBandIdKey), *c.active);
    if (c.firstRunDefault) store(QString::fromUtf16(kFirstRunDefaultBandIdKey), *c.firstRunDefault);

    auto active = runTask(ActiveBandController::load(*settings));

    EXPECT_EQ(active->value(), c.value);
    EXPECT_EQ(active->firstRunDefaultId(), c.mark);
    EXPECT_EQ(active->selectionGeneration(), 0);
  }
}

TEST(ActiveBandController, SettingTheSameValueCountsASelectionWithoutNotifying) {
  ActiveBandController active(u"a"_s);
  QSignalSpy notified(&active, &ActiveBandController::changed);

  // The first-run default is activated: no selection counted.
  active.activateFirstRunDefault(u"b"_s);
  EXPECT_EQ(active.value(), u"b"_s);
  EXPECT_EQ(active.firstRunDefaultId(), u"b"_s);
  EXPECT_EQ(active.selectionGeneration(), 0);
  EXPECT_EQ(notified.count(), 1);

  // Setting the value it has: counted, silent, the equal mark kept.
  active.setValue(u"b"_s);
  EXPECT_EQ(active.selectionGeneration(), 1);
  EXPECT_EQ(active.firstRunDefaultId(), u"b"_s);
  EXPECT_EQ(notified.count(), 1);

  // An explicit choice of the same band retires the mark.
  active.choose(u"b"_s);
  EXPECT_EQ(active.selectionGeneration(), 2);
  EXPECT_EQ(active.firstRunDefaultId(), std::nullopt);
  EXPECT_EQ(notified.count(), 1);

  // A differing mark goes at the next assignment.
  ActiveBandController marked(u"c"_s);
  marked.activateFirstRunDefault(u"d"_s);
  marked.setValue(u"d"_s);  // equals the mark: kept
  EXPECT_EQ(marked.firstRunDefaultId(), u"d"_s);
  marked.setValue(std::nullopt);
  EXPECT_EQ(marked.firstRunDefaultId(), std::nullopt);
  EXPECT_EQ(marked.selectionGeneration(), 2);
}

TEST(ActiveBandController, RestoreSelection_KeepsTheMarkOnlyWhenTheValueEqualsIt) {
  ActiveBandController loaded(u"x"_s);
  loaded.activateFirstRunDefault(u"a"_s);
  ActiveBandController active(u"z"_s);
  QSignalSpy notified(&active, &ActiveBandController::changed);

  active.restoreSelection(loaded);
  EXPECT_EQ(active.value(), u"a"_s);
  EXPECT_EQ(active.firstRunDefaultId(), u"a"_s);
  EXPECT_EQ(active.selectionGeneration(), 1);
  EXPECT_EQ(notified.count(), 1);

  ActiveBandController other(u"b"_s);
  active.restoreSelection(other);
  EXPECT_EQ(active.value(), u"b"_s);
  EXPECT_EQ(active.firstRunDefaultId(), std::nullopt);
}

TEST_F(BandStateTest, IdentityChange_FirstIdentityIsAdoptedAnotherOrASignOutEmptiesTheSet) {
  const QString ownerKey = QString::fromUtf16(kSyncFailedBandsOwnerUidKey);
  const QString idsKey = QString::fromUtf16(kSyncFailedBandIdsKey);
  // GIVEN a failed set stored with no owner
  store(idsKey, u"a"_s);
  store(ownerKey, u""_s);
  auto failed = runTask(SyncFailedBandsController::load(*settings));
  ASSERT_EQ(failed->ownerUid(), std::nullopt);
  StreamController<std::optional<AuthUser>> auth;
  Subscription listening = failed->clearOnIdentityChange(auth.stream());

  // WHEN the first user signs in THEN the set stays and the user owns it
  auth.add(AuthUser{u"u1"_s});
  pumpUntil([&] { return storedSetting(ownerKey) == u"u1"_s; });
  EXPECT_EQ(failed->value(), BandIdSet{u"a"_s});
  EXPECT_EQ(failed->ownerUid(), u"u1"_s);

  // WHEN the same user is announced again THEN nothing happens
  startTrace();
  auth.add(AuthUser{u"u1"_s, true});
  drainEvents();
  EXPECT_TRUE(traced.isEmpty());

  // WHEN another user signs in THEN the set is emptied for the new owner
  auth.add(AuthUser{u"u2"_s});
  pumpUntil([&] { return storedSetting(ownerKey) == u"u2"_s && storedSetting(idsKey) == QString(); });
  EXPECT_TRUE(failed->value().isEmpty());

  // WHEN a failure is recorded and the user signs out THEN it goes too
  runTask(failed->markFailed(u"b"_s));
  auth.add(std::nullopt);
  pumpUntil([&] { return storedSetting(ownerKey) == QString() && storedSetting(idsKey) == QString(); });
  EXPECT_TRUE(failed->value().isEmpty());
  EXPECT_EQ(failed->ownerUid(), std::nullopt);

  // AND a later start reads the owner back as none
  auto reloaded = runTask(SyncFailedBandsController::load(*settings));
  EXPECT_EQ(reloaded->ownerUid(), std::nullopt);
}

TEST(PendingJoinCode, TakingTheCodeLeavesNoneForASecondOpener) {
  PendingJoinCode& pending = PendingJoinCode::instance();
  QSignalSpy notified(&pending, &PendingJoinCode::changed);

  pending.setValue(u"JOIN42"_s);
  pending.setValue(u"JOIN42"_s);
  EXPECT_EQ(notified.count(), 1);

  EXPECT_EQ(pending.take(), u"JOIN42"_s);
  EXPECT_EQ(pending.take(), std::nullopt);
  EXPECT_EQ(pending.value(), std::nullopt);
  EXPECT_EQ(notified.count(), 2);
}

}  // namespace
