/*
 * Drives the REST backup store against a fake cloud bucket, with fake timers and a fake sign-in.
 * Each snapshot is an object named by its slot; index.json lists the slots, and legacy.json is an
 * archive of the slots other than the account's. Listing merges the two unless the index declares
 * that no legacy slots exist. Many tests compare the exact sequence of requests, because the order
 * decides what is left behind when an operation stops halfway.
 */
#include "backup/rest_backup_store.h"
#include "art/storage/storage_rest_client.h"
#include "backup_test_auth.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "repositories/repositories.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The counts all differ, so swapped fields would show in the metadata. The time has 250
// milliseconds to prove that fractions are kept.
DeviceSnapshotSummary slot(const QString& slotId, const QString& deviceId) {
  DeviceSnapshotSummary s;
  s.slotId = slotId;
  s.deviceId = deviceId;
  s.deviceName = u"Studio"_s;
  s.backedUpAt = QDateTime(QDate(2024, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
  s.library.bandNames = {u"Secret Band"_s, u"Other"_s};
  s.library.songCount = 12;
  s.library.setlistCount = 3;
  s.library.noteCount = 4;
  return s;
}

// encode() also writes the number of legacy slots, so the entries passed here decide whether the
// store goes on to read the archive.
QString indexWith(const QList<DeviceSnapshotSummary>& entries) {
  SnapshotIndex index;
  index.snapshots = entries;
  return index.encode();
}

class RestBackupStoreTest : public ::testing::Test {
 protected:
  void put(const QString& name, const QString& text) {
    cloud.putObject(kFolder + name, text.toUtf8(), "application/json");
  }
  // The method and object name of each request, in order.
  QStringList trail() const {
    QStringList lines;
    for (const FakeCloudStorage::Request& r : cloud.requests())
      lines << QString::fromLatin1(r.method) + u' ' + r.objectName.mid(kFolder.size());
    return lines;
  }
  QString fileWith(const QByteArray& bytes) const { return dir.write(u"upload.gz"_s, bytes); }

  // The store is built from the bucket, the timers and the sign-in, so these must be declared
  // before it: members are constructed in order of declaration and destroyed in reverse.
  FakeCloudStorage cloud;
  FakeTimers timers;
  std::shared_ptr<BackupTestAuth> auth = std::make_shared<BackupTestAuth>();
  RestBackupStore store{
      std::make_shared<StorageRestClient>(cloud.bucket(), StorageRestOptions{.baseUrl = cloud.baseUrl()}, timers), auth,
      timers};
  TempDir dir;
};

TEST_F(RestBackupStoreTest, AnIndexDeclaringNoLegacy_IsReadAlone) {
  // The only entry is the account slot, so the encoded index declares no legacy slots and one
  // request is enough.
  put(u"index.json"_s, indexWith({slot(u"account"_s, u"dev-1"_s)}));
  const QList<DeviceSnapshotSummary> listed = runTask(store.listSnapshots(kUid));
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(trail(), QStringList{u"GET index.json"_s});
}

TEST_F(RestBackupStoreTest, AnIndexOfAnEarlierRelease_IsMergedWithTheArchive) {
  // This index has no legacy count, so the archive must be read too. Its entry has no slot id
  // either and is listed under its device id.
  put(u"index.json"_s, uR"({"snapshots":[{"deviceId":"dev-old","backedUpAt":5}]})"_s);
  put(u"legacy.json"_s, indexWith({slot(u"dev-old"_s, u"x"_s), slot(u"dev-older"_s, u"dev-older"_s)}));
  QStringList ids;
  for (const DeviceSnapshotSummary& s : runTask(store.listSnapshots(kUid))) ids << s.slotId + u'/' + s.deviceId;
  // For dev-old the index entry wins over the archive's, whose device id is x. The archive only
  // adds the slot that the index lacks.
  EXPECT_EQ(ids, (QStringList{u"dev-old/dev-old"_s, u"dev-older/dev-older"_s}));
}

TEST_F(RestBackupStoreTest, AccountUpload_StoresTheObjectWithItsMetadata_AndWritesOnlyTheIndexWhenTheArchiveMatches) {
  put(u"index.json"_s, indexWith({slot(u"legacy-a"_s, u"a"_s)}));
  put(u"legacy.json"_s, indexWith({slot(u"legacy-a"_s, u"a"_s)}));
  runTask(store.upload(fileWith("\x1f\x8b gz"), slot(u"account"_s, u"dev-1"_s), kUid));

  // The object and its metadata come before the index, so the index never lists an upload that has
  // not arrived. The archive already holds legacy-a and is therefore read but not written.
  EXPECT_EQ(trail(), (QStringList{u"POST account"_s, u"PATCH account"_s, u"GET index.json"_s, u"GET legacy.json"_s,
                                  u"POST index.json"_s}));
  const auto object = cloud.object(kFolder + u"account"_s);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->contentType, "application/octet-stream");
  EXPECT_EQ(object->bytes, QByteArray("\x1f\x8b gz"));
  // All values are strings, as custom object metadata requires. The two band names appear only as
  // the count 2.
  const QMap<QString, QString> expected{
      {u"slotId"_s, u"account"_s},    {u"deviceId"_s, u"dev-1"_s},
      {u"deviceName"_s, u"Studio"_s}, {u"backedUpAt"_s, u"2024-03-01T09:30:00.250Z"_s},
      {u"bandCount"_s, u"2"_s},       {u"songCount"_s, u"12"_s},
      {u"setlistCount"_s, u"3"_s},    {u"noteCount"_s, u"4"_s}};
  EXPECT_EQ(object->metadata, expected);
  // The metadata request names the members in their order and no band name.
  const QByteArray patch = cloud.requests()[1].body;
  EXPECT_FALSE(patch.contains("Secret Band"));
  EXPECT_LT(patch.indexOf("\"slotId\""), patch.indexOf("\"deviceId\""));
  EXPECT_LT(patch.indexOf("\"backedUpAt\""), patch.indexOf("\"bandCount\""));
  EXPECT_LT(patch.indexOf("\"setlistCount\""), patch.indexOf("\"noteCount\""));
  const SnapshotIndex written =
      SnapshotIndex::decode(QString::fromUtf8(cloud.object(kFolder + u"index.json"_s)->bytes));
  // The new slot is added to the listed ones; an upload for the account does not drop a legacy
  // entry.
  EXPECT_EQ(written.slotIds(), (QSet<QString>{u"legacy-a"_s, u"account"_s}));
  EXPECT_EQ(cloud.object(kFolder + u"index.json"_s)->contentType, "application/json");
}

TEST_F(RestBackupStoreTest, RemovingALegacySlot_WritesTheArchiveThenTheIndexThenDeletes_AndAGoneObjectIsFine) {
  put(u"index.json"_s, indexWith({slot(u"account"_s, u"dev-1"_s), slot(u"legacy-a"_s, u"a"_s)}));
  put(u"legacy.json"_s, indexWith({slot(u"legacy-a"_s, u"a"_s)}));
  cloud.putObject(kFolder + u"legacy-a"_s, "old");

  runTask(store.deleteSlot(u"legacy-a"_s, kUid));
  // The archive goes first because listing merges it with the index, and a slot left there could
  // reappear. The object goes last: if that step fails, an unlisted object remains rather than a
  // listed slot with nothing behind it.
  EXPECT_EQ(trail(), (QStringList{u"GET index.json"_s, u"GET legacy.json"_s, u"POST legacy.json"_s,
                                  u"POST index.json"_s, u"DELETE legacy-a"_s}));
  EXPECT_FALSE(cloud.has(kFolder + u"legacy-a"_s));
  EXPECT_EQ(SnapshotIndex::decode(QString::fromUtf8(cloud.object(kFolder + u"legacy.json"_s)->bytes)).snapshots.size(),
            0);

  // The object is already gone now, and the store takes that as done, so a removal can be repeated
  // after a partial failure.
  EXPECT_NO_THROW(runTask(store.deleteSlot(u"legacy-a"_s, kUid)));
}

TEST_F(RestBackupStoreTest, TheAccountSlot_IsNeverDeleted_AndNoTokenIsAskedFor) {
  try {
    runTask(store.deleteSlot(u"account"_s, kUid));
    FAIL();
  } catch (const NamedArgumentError& e) {
    EXPECT_EQ(e.name(), u"slotId"_s);
    EXPECT_EQ(e.message(), u"the account snapshot is replaced by a backup, never deleted"_s);
  }
  // The slot is checked before anything else, so the refusal costs neither a token nor a request.
  EXPECT_EQ(auth->asked, 0);
  EXPECT_TRUE(cloud.requests().isEmpty());
}

TEST_F(RestBackupStoreTest, DownloadingAVanishedLegacySlot_DropsItFromTheIndex_ThenFails) {
  // The index lists legacy-a, but no such object is put in the bucket.
  put(u"index.json"_s, indexWith({slot(u"account"_s, u"dev-1"_s), slot(u"legacy-a"_s, u"a"_s)}));
  try {
    runTask(store.download(dir.file(u"in/d.gz"_s), u"legacy-a"_s, kUid));
    FAIL();
  } catch (const StorageRestException& e) {
    EXPECT_EQ(e.code(), u"object-not-found"_s);
    EXPECT_EQ(e.serviceMessage(), u"No snapshot at that slot"_s);
  }
  // The dead entry is removed before the error reaches the caller, so the next listing no longer
  // offers it.
  const SnapshotIndex left = SnapshotIndex::decode(QString::fromUtf8(cloud.object(kFolder + u"index.json"_s)->bytes));
  EXPECT_EQ(left.slotIds(), QSet<QString>{u"account"_s});

  cloud.putObject(kFolder + u"account"_s, "bytes");
  runTask(store.download(dir.file(u"in/d.gz"_s), u"account"_s, kUid));
  QFile got(dir.file(u"in/d.gz"_s));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.readAll(), QByteArray("bytes"));
}

TEST_F(RestBackupStoreTest, WithoutAFreshToken_EveryOperationNeedsASignIn) {
  const QString text = u"Cloud backup needs a fresh sign-in on this device. Sign out and back in, then try again."_s;
  const auto expectSignIn = [&](const char* why) {
    try {
      runTask(store.listSnapshots(kUid));
      ADD_FAILURE() << why;
    } catch (const CloudBackupSignInRequired& e) {
      EXPECT_EQ(e.message(), text) << why;
    }
  };
  // An unproven session is refused without even asking for a token. The next case does ask and
  // gets none, yet the user sees the same message.
  auth->unproven = true;
  expectSignIn("unproven session");
  EXPECT_EQ(auth->asked, 0);
  auth->unproven = false;
  auth->token.reset();
  expectSignIn("no token");

  auth->neverAnswers = true;
  std::optional<QString> failure;
  // The coroutine uses the captures of this lambda after it has suspended, so the lambda is kept
  // in a named variable that outlives the task.
  auto listing = [&]() -> QCoro::Task<> {
    try {
      auto reading = store.listSnapshots(kUid);
      co_await std::move(reading);
    } catch (const CloudBackupSignInRequired& e) {
      failure = e.message();
    }
  };
  QCoro::Task<> running = listing();
  // The wait for a token ends after 5 seconds: at 4999 ms nothing has failed yet, and one more
  // millisecond brings the sign-in error.
  timers.advance(4999ms);
  drainEvents();
  EXPECT_FALSE(failure);
  timers.advance(1ms);
  pumpUntil([&] { return failure.has_value(); });
  EXPECT_EQ(failure, text);
  // This covers all three cases: without a token nothing is sent to the bucket.
  EXPECT_TRUE(cloud.requests().isEmpty());
}

TEST(BuildRestBackupStore, AStoreThatCannotBeBuilt_IsNoneAndLoggedOnce) {
  // Capturing has to start before the call, since the reason is only written to stderr and the
  // caller just gets a null store.
  CapturedStderr log;
  EXPECT_EQ(buildRestBackupStore(nullptr), nullptr);
  const QString text = log.finish();
  EXPECT_EQ(text.count(u"Cloud backup unavailable: no auth service"_s), 1) << text.toStdString();
}

}  // namespace
