// The song engine against the Firestore emulator: a connection dropped in
// the middle of the first full set, clocks that disagree with the server's,
// what a failing listen writes to the log, and a pushed edit.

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
#include "sync/grpc_song_store.h"
#include "sync/sync_engine_fixture.h"
#include "sync/sync_errors.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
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

  // The song engine of a device signed in as `uid`, through the relay.
  void makeDeviceEngine(const QString& uid = u"device"_s) {
    remoteStore = std::make_shared<GrpcSongStore>(clientOn(relay->port(), FirestoreEmulator::unsignedToken(uid)));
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

  int emulatorPort() const { return emulator_->port(); }
  std::shared_ptr<FirestoreGrpcClient> ownerClient() const { return owner_; }
  const QString& projectId() const { return project_; }

  std::unique_ptr<TcpRelay> relay;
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
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(u"QUORVELLA_DATA_DIR"_s, folder.path());
  environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  const ValueMap openCommand{{u"cmd"_s, Value(u"open"_s)},
                             {u"uid"_s, Value(u"member"_s)},
                             {u"token"_s, Value(FirestoreEmulator::unsignedToken(u"member"_s))},
                             {u"port"_s, Value(emulatorPort())},
                             {u"project"_s, Value(projectId())},
                             {u"band"_s, Value(kSyncedBand)}};
  const QByteArray open = writeJson(Value(openCommand)).toUtf8() + '\n';
  {
    ChildProcess member(testBinDir() + u"/qv_sync_member"_s, {}, environment);
    member.takeInput();
    member.start();
    member.writeInput(open);
    member.waitForOutput(u"{\"ok\":\"open\"}"_s);
    for (const QString& id : {u"mine1"_s, u"mine2"_s, u"mine3"_s}) {
      member.writeInput(u"{\"cmd\":\"edit\",\"id\":\"%1\",\"title\":\"Mine\"}\n"_s.arg(id).toUtf8());
    }
    member.waitForOutput(u"{\"ok\":\"edit\"}\n{\"ok\":\"edit\"}\n{\"ok\":\"edit\"}"_s);
    member.writeInput("{\"cmd\":\"sync\"}\n");
    member.waitForOutput(u"batch-write-begun"_s, 60s);
    member.signal(SIGKILL);
    EXPECT_EQ(member.waitForExit(), 128 + SIGKILL);
  }
  const LibraryCounts killed = countsOf(folder.path());
  EXPECT_EQ(killed.integrity, u"ok"_s);
  EXPECT_TRUE(killed.synced == 0 || killed.synced == 4000) << killed.synced;
  EXPECT_EQ(killed.pending, 3) << "the edits made before the kill are still pending";

  ChildProcess again(testBinDir() + u"/qv_sync_member"_s, {}, environment);
  again.takeInput();
  again.start();
  again.writeInput(open);
  again.waitForOutput(u"{\"ok\":\"open\"}"_s);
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
