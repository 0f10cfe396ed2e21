// The song engine against the Firestore emulator: a connection dropped in
// the middle of the first full set or of a push, clocks that disagree with
// the server's, a member killed while it applies or pushes, what a failing
// listen writes to the log, and a pushed edit.

#include "core/first_value.h"
#include "fakes/fake_auth_service.h"
#include "fakes/tcp_relay.h"
#include "records/song_fields.h"
#include "support/child_process.h"
#include "support/firestore_emulator.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "sync/firestore_v1/firestore_grpc_client.h"
#include "sync/firestore_v1/firestore_messages.h"
#include "sync/firestore_v1/grpc_song_store.h"
#include "sync/sync_engine_fixture.h"
#include "sync/sync_errors.h"
#include "sync/wrapped_server_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace qv::test {
namespace {

class SyncEngineEmulatorTest : public SyncEngineFixture {
 protected:
  void SetUp() override {
    SyncEngineFixture::SetUp();
    emulator_ = &FirestoreEmulator::shared();
    project_ = FirestoreEmulator::projectIdForCurrentTest();
    relay = std::make_unique<TcpRelay>(static_cast<quint16>(emulator_->port()));
    owner_ = clientOn(emulator_->port(), u"owner"_s);
  }
  void TearDown() override {
    SyncEngineFixture::TearDown();
    relay.reset();
  }

  // The song engine of a device signed in as `uid`, through the relay and
  // `wrapped`.
  void makeDeviceEngine(const QString& uid = u"device"_s) {
    wrapped = std::make_shared<WrappedServerStore>(
        std::make_shared<GrpcSongStore>(clientOn(relay->port(), FirestoreEmulator::unsignedToken(uid))));
    remoteStore = wrapped;
    makeEngine(SyncedCollection::Songs, {}, [this](std::unique_ptr<SyncRowStore> rows) {
      auto hooked = std::make_unique<HookedRows>(std::move(rows));
      batchSizes = hooked->batchSizes;
      return hooked;
    });
  }
  std::shared_ptr<FirestoreGrpcClient> clientOn(int port, const QString& token) {
    auto auth = std::make_shared<FakeAuthService>(QList<FakeAuthService::Answer>{FakeAuthService::token(token)});
    return std::make_shared<FirestoreGrpcClient>(auth, u"127.0.0.1"_s, port, project_, false,
                                                 FirestoreChannelOptions{100ms});
  }
  // Another device's merge writes, 400 documents a commit.
  void writeAsOwner(const QList<std::pair<QString, ValueMap>>& docs) {
    for (qsizetype from = 0; from < docs.size(); from += 400) {
      OrderedMap<QString, RemoteFieldMap> commit;
      for (qsizetype i = from; i < std::min(from + 400, docs.size()); ++i) {
        commit.set(owner_->documentName(u"bands/"_s + kSyncedBand + u"/songs/"_s + docs[i].first),
                   remoteFieldsOf(docs[i].second));
      }
      runTask(owner_->commit(encodeMergeCommitBatch(owner_->database(), commit)), 30s);
    }
  }
  // Asked while the 4,000-row batch write may hold the worker: a longer
  // limit than the usual query's.
  qint64 syncedSongs() {
    const QList<ResultRow> rows = runTask(
        db().select(
            u"SELECT COUNT(*) AS n FROM songs WHERE band_id = ?1 AND sync_base_json IS NOT NULL AND pending_sync = 0"_s,
            {kSyncedBand}),
        60s);
    return rows.front().values().front().toInt();
  }

  // Songs made on this device and never pushed: pending, without a base.
  void storeNewSongs(const QList<std::pair<QString, ValueMap>>& docs) {
    QList<MergedWrite> writes;
    for (const auto& [id, fields] : docs) {
      writes.push_back({.id = id, .fields = fields, .base = {}, .pendingSync = true, .expectedLocal = {}});
    }
    runTask(repos().songSync().applyMergedBatch(kSyncedBand, writes), 60s);
    exec(u"UPDATE songs SET sync_base_json = NULL"_s, {}, {u"songs"_s});
  }
  // The band's songs on the server, as the other device reads them.
  QList<ValueMap> serverSongs() {
    GrpcSongStore store(owner_);
    return runTask(firstValueOf(store.watchAll(kSyncedBand)), 60s);
  }
  // Turns the loop until `done` holds; every 2 s the engine's timers move
  // 30 s on, so that its retries run.
  void driveUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
    QElapsedTimer waited;
    waited.start();
    for (int round = 1; !done(); ++round) {
      if (waited.elapsed() > std::chrono::milliseconds(limit).count()) {
        ADD_FAILURE() << "not done within " << limit.count() << " s";
        return;
      }
      pumpFor(200ms);
      if (round % 10 == 0) advance(30s);
    }
  }

  // qv_sync_member over the library in `folder`, opened as "member" of the
  // band on the emulator.
  std::unique_ptr<ChildProcess> startMember(const TempDir& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QUORVELLA_DATA_DIR"_s, folder.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    const ValueMap open{{u"cmd"_s, Value(u"open"_s)},
                        {u"uid"_s, Value(u"member"_s)},
                        {u"token"_s, Value(FirestoreEmulator::unsignedToken(u"member"_s))},
                        {u"port"_s, Value(emulatorPort())},
                        {u"project"_s, Value(projectId())},
                        {u"band"_s, Value(kSyncedBand)}};
    auto member = std::make_unique<ChildProcess>(testBinDir() + u"/qv_sync_member"_s, QStringList{}, environment);
    member->takeInput();
    member->start();
    member->writeInput(writeJson(Value(open)).toUtf8() + '\n');
    member->waitForOutput(u"{\"ok\":\"open\"}"_s);
    return member;
  }

  // Sends `command`, then kills the member with SIGKILL once it printed `event`.
  static void killOnceItSays(ChildProcess& member, const QByteArray& command, const QString& event) {
    member.writeInput(command);
    member.waitForOutput(event, 60s);
    member.signal(SIGKILL);
    EXPECT_EQ(member.waitForExit(), 128 + SIGKILL);
  }

  int emulatorPort() const { return emulator_->port(); }
  std::shared_ptr<FirestoreGrpcClient> ownerClient() const { return owner_; }
  const QString& projectId() const { return project_; }

  std::unique_ptr<TcpRelay> relay;
  std::shared_ptr<WrappedServerStore> wrapped;
  std::shared_ptr<QList<qsizetype>> batchSizes;

 private:
  FirestoreEmulator* emulator_ = nullptr;
  QString project_;
  std::shared_ptr<FirestoreGrpcClient> owner_;
};

TEST_F(SyncEngineEmulatorTest, AConnectionDroppedMidPullAppliesTheWholeSetOnceAfterTheReconnect) {
  QString chart;
  while (chart.size() < 600) chart += u"[G]Amazing [D]grace how [Em]sweet the sound\n"_s;
  QList<std::pair<QString, ValueMap>> docs;
  for (int i = 0; i < 4000; ++i) {
    const QString id = u"s%1"_s.arg(i, 4, 10, QLatin1Char('0'));
    docs.push_back({id, songDoc(id, u"Song %1"_s.arg(i), chart)});
  }
  writeAsOwner(docs);
  relay->dropAfterBytes(1 << 20);
  makeDeviceEngine();
  bool wentOffline = false;
  QObject::connect(status.get(), &SyncStatusController::offlineChanged,
                   [&](bool offline) { wentOffline = wentOffline || offline; });
  engine().start();
  waitFor([&] { return relay->bytesToClients() >= (1 << 20); }, 60s);
  waitFor([&] { return wentOffline; }, 60s);
  waitFor([&] { return syncedSongs() == 4000; }, 120s);
  settle();
  EXPECT_TRUE(wentOffline);
  EXPECT_EQ(*batchSizes, (QList<qsizetype>{4000})) << "no partial full set was written";
  EXPECT_EQ(count(u"songs"_s, u"conflict_of IS NOT NULL"_s), 0);
  EXPECT_EQ(count(u"songs"_s), 4000);
}

// The device's clock runs 2 h ahead of the server and the other device
// stamps its edits 3 h ahead: the merge follows the base and the server's
// update time, never a wall clock.
// The rows of a library folder, read past the application.
struct LibraryCounts {
  QString integrity;
  qint64 synced = 0;
  qint64 pending = 0;
  // The song ledger's stored text, none without a row.
  std::optional<QString> ledger;
};

LibraryCounts countsOf(const QString& folder) {
  sqlite3* db = nullptr;
  LibraryCounts counts;
  const QByteArray path = (folder + u"/quorvella.sqlite"_s).toUtf8();
  if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + path.toStdString());
  }
  const auto single = [db](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    QString value;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    return value;
  };
  counts.integrity = single("PRAGMA integrity_check");
  counts.synced =
      single("SELECT COUNT(*) FROM songs WHERE sync_base_json IS NOT NULL AND pending_sync = 0").toLongLong();
  counts.pending = single("SELECT COUNT(*) FROM songs WHERE pending_sync = 1").toLongLong();
  const QString ledger = single("SELECT value FROM settings WHERE key = 'sync.sent_writes/band-synced/songs'");
  if (!ledger.isNull()) counts.ledger = ledger;
  sqlite3_close(db);
  return counts;
}

// A member killed while the first full set is being written keeps a sound
// library: all or nothing of the set, and its own edits still pending.
TEST_F(SyncEngineEmulatorTest, AMemberKilledDuringTheApplyKeepsASoundLibrary) {
  QList<std::pair<QString, ValueMap>> docs;
  for (int i = 0; i < 4000; ++i) {
    const QString id = u"s%1"_s.arg(i, 4, 10, QLatin1Char('0'));
    docs.push_back({id, songDoc(id, u"Song %1"_s.arg(i))});
  }
  writeAsOwner(docs);
  TempDir folder;
  {
    const std::unique_ptr<ChildProcess> started = startMember(folder);
    ChildProcess& member = *started;
    for (const QString& id : {u"mine1"_s, u"mine2"_s, u"mine3"_s}) {
      member.writeInput(u"{\"cmd\":\"edit\",\"id\":\"%1\",\"title\":\"Mine\"}\n"_s.arg(id).toUtf8());
    }
    member.waitForOutput(u"{\"ok\":\"edit\"}\n{\"ok\":\"edit\"}\n{\"ok\":\"edit\"}"_s);
    killOnceItSays(member, "{\"cmd\":\"sync\"}\n", u"batch-write-begun"_s);
  }
  const LibraryCounts killed = countsOf(folder.path());
  EXPECT_EQ(killed.integrity, u"ok"_s);
  EXPECT_TRUE(killed.synced == 0 || killed.synced == 4000) << killed.synced;
  EXPECT_EQ(killed.pending, 3) << "the edits made before the kill are still pending";

  const std::unique_ptr<ChildProcess> restarted = startMember(folder);
  ChildProcess& again = *restarted;
  again.writeInput("{\"cmd\":\"sync\"}\n");
  again.waitForOutput(u"{\"event\":\"synced\"}"_s, 90s);
  EXPECT_TRUE(again.standardOutput().contains(u"{\"event\":\"sweep\",\"pending\":[\"mine1\",\"mine2\",\"mine3\"]}"_s))
      << again.standardOutput().toStdString();
  again.stop();
  const LibraryCounts after = countsOf(folder.path());
  EXPECT_EQ(after.integrity, u"ok"_s);
  EXPECT_EQ(after.synced, 4000);
  EXPECT_EQ(after.pending, 3);
}

// A connection dropped while a 250-row group is committed: the commit is
// atomic on the server, so the group is there whole or not at all. The rows
// go solo, the solo creates are probed and folded or written again, and the
// server ends with every document once, every row confirmed, no copy.
enum class PushDrop { OnTheWayUp, AnswerLost };

class SyncEngineDroppedPushTest : public SyncEngineEmulatorTest, public testing::WithParamInterface<PushDrop> {};

TEST_P(SyncEngineDroppedPushTest, AConnectionDroppedMidPushEndsWithEveryDocumentOnceAndConfirmed) {
  QString chart;
  while (chart.size() < 1200) chart += u"[G]Amazing [D]grace how [Em]sweet the sound\n"_s;
  QList<std::pair<QString, ValueMap>> docs;
  for (int i = 0; i < 250; ++i) {
    const QString id = u"new%1"_s.arg(i, 3, 10, QLatin1Char('0'));
    ValueMap fields = songDoc(id, u"New %1"_s.arg(i), chart);
    fields.set(u"updatedBy"_s, Value(u"me"_s));
    docs.push_back({id, fields});
  }
  realSweeps = true;
  makeDeviceEngine();
  startAndSettle();
  bool cut = false;
  if (GetParam() == PushDrop::OnTheWayUp) {
    // About a fifth of the commit passes, then the connection goes.
    relay->dropAfterBytesToServer(64 * 1024);
  } else {
    wrapped->afterBatch = [&] {
      if (std::exchange(cut, true)) return;
      relay->dropConnections();
      throw RemoteCallError(14, u"Connection reset by peer"_s);
    };
  }
  storeNewSongs(docs);
  waitFor([&] { return loggedCount(u"sync: push group failed for 250 of 250 rows, retrying each alone"_s) == 1; }, 60s);
  if (GetParam() == PushDrop::AnswerLost) {
    EXPECT_EQ(serverSongs().size(), 250) << "the commit whose answer was lost is there whole";
  }
  driveUntil([&] { return syncedSongs() == 250; }, 180s);
  settle();
  const QList<ValueMap> server = serverSongs();
  QSet<QString> ids;
  for (const ValueMap& doc : server) {
    ids.insert(doc.get(u"id"_s)->toString());
    EXPECT_EQ(doc.get(u"conflictOf"_s) ? *doc.get(u"conflictOf"_s) : Value(), Value());
  }
  EXPECT_EQ(server.size(), 250);
  EXPECT_EQ(ids.size(), 250);
  EXPECT_EQ(count(u"songs"_s), 250);
  EXPECT_EQ(count(u"songs"_s, u"conflict_of IS NOT NULL"_s), 0);
  EXPECT_TRUE(conflicts.isEmpty());
  waitFor([&] {
    return runTask(repos().settings().get(u"sync.sent_writes/band-synced/songs"_s)).value_or(u"{}"_s) == u"{}"_s;
  });
}

INSTANTIATE_TEST_SUITE_P(Drops, SyncEngineDroppedPushTest, testing::Values(PushDrop::OnTheWayUp, PushDrop::AnswerLost),
                         [](const testing::TestParamInfo<PushDrop>& info) {
                           return info.param == PushDrop::OnTheWayUp ? "OnTheWayUp" : "AnswerLost";
                         });

// The device's clock 2 h behind the server's, stepped back one more hour
// while a write hangs: the 120 s leg limit runs on the monotonic timers, so
// the step neither lengthens nor shortens it, and the retry's read-back
// matches by write id, never by time.
TEST_F(SyncEngineEmulatorTest, AClockSteppedBackDuringAHangingWriteMovesNeitherItsLimitNorItsReadBack) {
  clock.set(QDateTime::currentDateTimeUtc().addSecs(-2 * 3600));
  writeAsOwner({{u"a"_s, songDoc(u"a"_s, u"Old title"_s)}});
  realSweeps = true;
  makeDeviceEngine();
  startAndSettle();
  waitFor([&] { return syncedSongs() == 1; }, 30s);
  relay->hold(true);
  const SyncRow synced = *rowOf(u"a"_s);
  ValueMap edited = synced.fields;
  edited.set(u"title"_s, Value(u"New title"_s));
  edited.set(u"updatedAt"_s, Value(synced.fields.get(u"updatedAt"_s)->toInt() + 1000));
  storeRow(u"a"_s, edited, synced.base, true);
  // The payload is recorded just before the write goes.
  waitFor([&] { return !SyncEngineTestAccess::sentWrites(engine(), u"a"_s).isEmpty(); }, 30s);
  settle();
  const QString timedOut =
      u"push write for a did not resolve within 0:02:00.000000; treating the row as failed so it retries instead of "
      u"sitting in flight forever (issue #971)"_s;
  advance(60s);
  clock.set(clock.nowUtc().addSecs(-3600));
  advance(59s);
  EXPECT_EQ(loggedCount(timedOut), 0) << "the step back does not lengthen what is left";
  EXPECT_EQ(SyncEngineTestAccess::legsInFlight(engine()), 1);
  advance(1s);
  waitFor([&] { return loggedCount(timedOut) == 1; });
  EXPECT_TRUE(SyncEngineTestAccess::failed(engine(), u"a"_s));
  EXPECT_TRUE(rowOf(u"a"_s)->pendingSync);

  // The held write is lost with the connection, so the retry writes anew.
  relay->dropConnections();
  relay->hold(false);
  driveUntil([&] { return !rowOf(u"a"_s)->pendingSync; }, 120s);
  GrpcSongStore ownerStore(ownerClient());
  const ValueMap server = *runTask(ownerStore.readServerDoc(kSyncedBand, u"a"_s), 30s);
  EXPECT_EQ(*server.get(u"title"_s), Value(u"New title"_s));
  EXPECT_EQ(*server.get(u"writeId"_s), Value(writeIdOf(2))) << "the retry wrote last";
  EXPECT_EQ(*rowOf(u"a"_s)->base->get(u"title"_s), Value(u"New title"_s));
  // Confirmed by the read-back or by the echo of write 2 if that came first:
  // either way by its write id, not by a time.
  EXPECT_TRUE(conflicts.isEmpty());
}

// A member killed right after its first batch commit of 500 new songs was
// handed to the server: whether the commit or the ledger's save landed or
// not, a second run on the same folder ends with the 500 documents on the
// server once, every row confirmed, nothing pending and the ledger empty.
TEST_F(SyncEngineEmulatorTest, AMemberKilledDuringAPushResumesAndEndsWithEveryDocumentOnce) {
  TempDir folder;
  {
    const std::unique_ptr<ChildProcess> started = startMember(folder);
    ChildProcess& member = *started;
    member.writeInput("{\"cmd\":\"edit\",\"id\":\"p\",\"title\":\"Mine\",\"count\":500}\n");
    member.waitForOutput(u"{\"ok\":\"edit\"}"_s);
    killOnceItSays(member, "{\"cmd\":\"push\"}\n", u"batch-commit-sent"_s);
  }
  const LibraryCounts killed = countsOf(folder.path());
  EXPECT_EQ(killed.integrity, u"ok"_s);
  EXPECT_EQ(killed.pending + killed.synced, 500) << "no row was lost";

  const std::unique_ptr<ChildProcess> restarted = startMember(folder);
  ChildProcess& again = *restarted;
  again.writeInput("{\"cmd\":\"push\"}\n");
  // The library is the member's alone while it runs: it says when it is done.
  QElapsedTimer waited;
  waited.start();
  for (;;) {
    again.writeInput("{\"cmd\":\"settled\"}\n");
    try {
      again.waitForOutput(u"{\"settled\":0}"_s, 2s);
      break;
    } catch (const TimedOut&) {
      if (waited.elapsed() < 180'000) continue;
      ADD_FAILURE() << "the second run did not end: " << again.standardError().toStdString();
      break;
    }
  }
  again.stop();
  const LibraryCounts after = countsOf(folder.path());
  EXPECT_EQ(after.integrity, u"ok"_s);
  EXPECT_EQ(after.synced, 500);
  EXPECT_EQ(after.pending, 0);
  EXPECT_EQ(after.ledger.value_or(u"{}"_s), u"{}"_s);
  const QList<ValueMap> server = serverSongs();
  QSet<QString> ids;
  for (const ValueMap& doc : server) ids.insert(doc.get(u"id"_s)->toString());
  EXPECT_EQ(server.size(), 500);
  EXPECT_EQ(ids.size(), 500);
  EXPECT_TRUE(ids.contains(u"p0001"_s) && ids.contains(u"p0500"_s));
}

TEST_F(SyncEngineEmulatorTest, SkewedClocksDoNotDecideTheMerge) {
  clock.set(QDateTime::currentDateTimeUtc().addSecs(2 * 3600));
  writeAsOwner({{u"a"_s, songDoc(u"a"_s, u"Old title"_s)}});
  makeDeviceEngine();
  startAndSettle();
  waitFor([&] { return syncedSongs() == 1; }, 30s);
  // This device changes the tempo; the other device the title.
  const SyncRow synced = *rowOf(u"a"_s);
  ValueMap edited = synced.fields;
  edited.set(u"tempo"_s, Value(qint64(132)));
  storeRow(u"a"_s, edited, synced.base, true);
  ValueMap theirs = songDoc(u"a"_s, u"New title"_s);
  const qint64 future = QDateTime::currentDateTimeUtc().addSecs(3 * 3600).toMSecsSinceEpoch();
  theirs.set(u"updatedAt"_s, Value(future));
  ValueMap tombstone = songDoc(u"t"_s, u"Gone"_s);
  tombstone.set(u"deleted"_s, Value(true));
  tombstone.set(u"updatedAt"_s, Value(future));
  writeAsOwner({{u"a"_s, theirs}, {u"t"_s, tombstone}});
  waitFor(
      [&] { return rowOf(u"t"_s).has_value() && rowOf(u"a"_s)->fields.get(u"title"_s)->toString() == u"New title"_s; },
      30s);
  const SyncRow merged = *rowOf(u"a"_s);
  EXPECT_EQ(*merged.fields.get(u"tempo"_s), Value(qint64(132)));
  EXPECT_TRUE(merged.pendingSync) << "the local tempo still has to reach the server";
  EXPECT_EQ(*rowOf(u"t"_s)->fields.get(u"deleted"_s), Value(true)) << "a tombstone stamped in the future is stored";
}

TEST_F(SyncEngineEmulatorTest, AFailingListenLogsTheCallErrorAndNoToken) {
  makeDeviceEngine(u"intruder"_s);
  engine().start();
  waitFor([&] { return status->phase() == SyncPhase::error; }, 30s);
  settle();
  const QString log = logged();
  EXPECT_EQ(status->lastError(), kRejectedSyncMessage);
  // The listen's refusal carries the status name and the server's message.
  EXPECT_TRUE(log.contains(QRegularExpression(u"Sync error \\(%1\\): [^\n]*PERMISSION_DENIED"_s.arg(kSyncedBand))))
      << log.toStdString();
  EXPECT_FALSE(log.contains(FirestoreEmulator::unsignedToken(u"intruder"_s)));
  EXPECT_FALSE(log.contains(u"authorization"_s, Qt::CaseInsensitive));
  EXPECT_EQ(denials, 1);
}

TEST_F(SyncEngineEmulatorTest, ATitleEditCommitsOnlyTheTitleTheStampAndTheWriteId) {
  ValueMap theirs = songDoc(u"a"_s, u"Old title"_s);
  theirs.set(u"capoPosition"_s, Value(qint64(2)));  // a field of a newer version
  writeAsOwner({{u"a"_s, theirs}});
  realSweeps = true;
  makeDeviceEngine();
  startAndSettle();
  waitFor([&] { return syncedSongs() == 1; }, 30s);
  GrpcSongStore ownerStore(ownerClient());
  const ValueMap before = *runTask(ownerStore.readServerDoc(kSyncedBand, u"a"_s), 30s);
  const SyncRow synced = *rowOf(u"a"_s);
  ValueMap edited = synced.fields;
  edited.set(u"title"_s, Value(u"New title"_s));
  edited.set(u"updatedAt"_s, Value(synced.fields.get(u"updatedAt"_s)->toInt() + 1000));
  storeRow(u"a"_s, edited, synced.base, true);
  waitFor([&] { return !rowOf(u"a"_s)->pendingSync; }, 60s);
  waitFor([&] { return loggedCount(u"sync: push confirmed (band-synced/GrpcSongStore): 1 row(s) at t+"_s) == 1; }, 30s);
  const ValueMap after = *runTask(ownerStore.readServerDoc(kSyncedBand, u"a"_s), 30s);
  QStringList changed;
  for (const auto& [key, value] : after) {
    const Value* was = before.get(key);
    if (key != u"__updateTime"_s && (!was || *was != value)) changed << key;
  }
  for (const auto& [key, value] : before) {
    if (!after.contains(key)) changed << key;
  }
  changed.sort();
  EXPECT_EQ(changed, (QStringList{u"title"_s, u"updatedAt"_s, u"writeId"_s}));
  EXPECT_EQ(*after.get(u"capoPosition"_s), Value(qint64(2)));
  EXPECT_TRUE(logged().contains(QRegularExpression(
      uR"(push confirmed \(band-synced/GrpcSongStore\): 1 row\(s\) at t\+[0-9.]+ s, write \d+ ms, read-back \d+ ms, apply \d+ ms, write [0-9a-f-]{8})"_s)));
  EXPECT_TRUE(conflicts.isEmpty()) << "the echo is this device's own work";
  EXPECT_EQ(count(u"songs"_s, u"conflict_of IS NOT NULL"_s), 0);
  settle();
  EXPECT_EQ(runTask(repos().settings().get(u"sync.sent_writes/band-synced/songs"_s)).value_or(u"{}"_s), u"{}"_s);
}

}  // namespace
}  // namespace qv::test
