/*
 * Drives the account's cloud backup from a seeded library to a fake storage server and back, with
 * the service, snapshots and REST store working together and only the server, clock and sign-in
 * faked. Tests plant other backups by writing an index entry and an object, run a backup, restore
 * or automatic pass, then look at the uploads, the status, the log and the database. The compress
 * hook is handed over when a service is made, so a test that changes it must make the service
 * again.
 */
#include "art/storage/storage_rest_client.h"
#include "backup/account_cloud_backup_service.h"
#include "backup/device_identity.h"
#include "backup/gzip_files.h"
#include "backup/rest_backup_store.h"
#include "backup_test_auth.h"
#include "fakes/fake_cloud_storage.h"
#include "fakes/fake_timers.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QPromise>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A device of its own id and name.
class FixedIdentity final : public DeviceIdentity {
 public:
  // Nothing is persisted, so setName lasts only as long as the object. Two instances with
  // different ids let one process play two devices.
  FixedIdentity(QString id, QString name) : id_(std::move(id)), name_(std::move(name)) {}
  QCoro::Task<QString> name() override {
    QString name = name_;
    co_return name;
  }
  QCoro::Task<QString> id() override {
    QString id = id_;
    co_return id;
  }
  QCoro::Task<> setName(QString name) override {
    name_ = name;
    co_return;
  }

 private:
  QString id_;
  QString name_;
};

class CloudBackupServiceTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // Five songs in all, three in the local band and two in the synced one, with one setlist. The
    // counts expected in the tests below rest on these numbers.
    seedSongs(kLocalBand, 3);
    seedSongs(kSyncedBand, 2);
    seedSetlists(kLocalBand, 1);
    repositories_ = std::make_shared<DriftRepositories>(db());
    snapshots_ = std::make_shared<LibrarySnapshotService>(db());
    service_ = make(u"device-A"_s, u"Studio"_s);
  }
  void TearDown() override {
    // Quiescing comes first, so that no pass is still using the repositories or calling back into
    // the fixture while they are released. The base teardown comes last because the repositories
    // and snapshots were built on its database.
    if (service_) runTask(service_->quiesce());
    service_.reset();
    other_.reset();
    snapshots_.reset();
    repositories_.reset();
    LibraryFixture::TearDown();
  }

  // Builds a service that acts as the given device. Services made here share the store, the
  // repositories and the database and differ in identity, which is how a backup by one device can
  // be restored by another within a single test.
  std::shared_ptr<AccountCloudBackupService> make(const QString& deviceId, const QString& name) {
    AccountCloudBackupOptions options;
    options.timers = &timers_;
    options.scratchRoot = scratch_.path();
    options.backfills = {
        {u"backfillOne"_s,
         [this](const Repositories&) -> QCoro::Task<> {
           ran_ << u"one"_s;
           co_return;
         }},
        {u"backfillTwo"_s,
         [this](const Repositories&) -> QCoro::Task<> {
           ran_ << u"two"_s;
           // Fails on purpose, so that a test can see whether the third backfill still runs. The
           // co_return after it is never reached but makes the lambda a coroutine, so the error
           // travels in the task.
           throw StateError(u"no bundled logos"_s);
           co_return;
         }},
        {u"backfillThree"_s,
         [this](const Repositories&) -> QCoro::Task<> {
           ran_ << u"three"_s;
           co_return;
         }},
    };
    // Passed on only when a test has set it; otherwise the default compression of the options
    // stays in place.
    if (compress) options.compress = compress;
    CloudBackupInputs inputs{
        .deviceIdentity = std::make_shared<FixedIdentity>(deviceId, name),
        .reconcileActiveBandAfterRestore = [this]() -> QCoro::Task<> {
          ran_ << u"reconcile"_s;
          co_return;
        },
        .afterRestore = [this]() -> QCoro::Task<> {
          ran_ << u"after"_s;
          co_return;
        },
        .store = store_,
        .repositories = repositories_,
        .snapshots = snapshots_,
        .unsyncedBands = nullptr,
    };
    return AccountCloudBackupService::create(std::move(inputs), std::move(options));
  }

  // Another device's account backup, as its index entry and object.
  void putAccountOf(const QString& deviceId, qint64 songs, const QDateTime& at, const QByteArray& object = "x") {
    DeviceSnapshotSummary s;
    s.slotId = u"account"_s;
    s.deviceId = deviceId;
    s.deviceName = deviceId + u" laptop"_s;
    s.backedUpAt = at;
    s.library.songCount = songs;
    s.library.bandNames = {u"Band"_s};
    // Starts from the index already in the cloud, so entries there are carried over. With no index
    // yet, decode gets an empty text.
    SnapshotIndex index = SnapshotIndex::decode(indexText());
    index = index.upsert(s);
    cloud_.putObject(kFolder + u"index.json"_s, index.encode().toUtf8(), "application/json");
    // By default the object is the single byte "x", enough for tests about consent and age but not
    // for one that restores it.
    cloud_.putObject(kFolder + u"account"_s, object);
  }
  QString indexText() const {
    const auto index = cloud_.object(kFolder + u"index.json"_s);
    return index ? QString::fromUtf8(index->bytes) : QString();
  }
  // Counts only POSTs of the account object, so index writes are left out. The total runs from the
  // start of the test, which is why a test that loops compares it before and after.
  int uploads() const {
    int n = 0;
    for (const FakeCloudStorage::Request& r : cloud_.requests())
      n += r.method == "POST" && r.objectName == kFolder + u"account"_s;
    return n;
  }
  CloudBackupStatus statusNow() { return runTask(service_->status(kUid)); }

  FakeCloudStorage cloud_;
  FakeTimers timers_;
  std::shared_ptr<BackupTestAuth> auth_ = std::make_shared<BackupTestAuth>();
  // The initialiser uses cloud_, timers_ and auth_, so they must be declared above; members are
  // destroyed in reverse order, so the store also goes before them. The one-hour idle limit lies
  // far beyond the two minutes a download may take, which keeps it from ending a stalled download
  // first.
  std::shared_ptr<RestBackupStore> store_ = std::make_shared<RestBackupStore>(
      std::make_shared<StorageRestClient>(cloud_.bucket(),
                                          StorageRestOptions{.baseUrl = cloud_.baseUrl(), .idleLimit = 1h}, timers_),
      auth_, timers_);
  TempDir scratch_;
  std::function<void(const QString&, const QString&)> compress;
  std::shared_ptr<DriftRepositories> repositories_;
  std::shared_ptr<LibrarySnapshotService> snapshots_;
  std::shared_ptr<AccountCloudBackupService> service_;
  std::shared_ptr<AccountCloudBackupService> other_;
  // Names of the restore callbacks and backfills in the order they ran, shared by the services
  // made in the test.
  QStringList ran_;
};

TEST_F(CloudBackupServiceTest, TheSummaryCountsTheLiveLibrary) {
  // This row sits in the local band but is marked deleted, so neither the five songs in all nor
  // the three local-only ones may include it.
  exec(
      u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
      u"VALUES ('trashed', ?, 'Gone', '', 1, 'u', 1)"_s,
      {kLocalBand});
  const LibraryBackupSummary summary = runTask(service_->buildSummary());
  EXPECT_EQ(summary.bandNames.size(), 2);
  EXPECT_EQ(summary.songCount, 5);
  EXPECT_EQ(summary.setlistCount, 1);
  EXPECT_EQ(summary.syncedBandCount, 1);
  EXPECT_EQ(summary.localOnlySongCount, 3);
}

TEST_F(CloudBackupServiceTest, AFirstBackup_ProtectsThisDevice) {
  EXPECT_EQ(statusNow().protection(), CloudBackupProtection::none);
  const DeviceSnapshotSummary made = runTask(service_->backUpNow(kUid));

  const CloudBackupStatus status = statusNow();
  EXPECT_EQ(status.protection(), CloudBackupProtection::thisDevice);
  // The summary returned by the backup must equal the one read back from the cloud, so writing and
  // reading the index may lose none of its fields.
  EXPECT_EQ(status.account, made);
  EXPECT_EQ(made.deviceName, u"Studio"_s);
  EXPECT_EQ(made.backedUpAt, now());
  EXPECT_EQ(status.thisDeviceSnapshot(), made);
  // The object is the gzip of a cloud-scope snapshot.
  EXPECT_EQ(cloud_.object(kFolder + u"account"_s)->bytes.left(2), QByteArray("\x1f\x8b"));
}

TEST_F(CloudBackupServiceTest, AnotherDevicesEmptyBackup_IsReplacedSilently_AlsoAutomatically) {
  // Zero songs in the index entry is what makes this backup empty; the object itself still holds a
  // byte.
  putAccountOf(u"device-B"_s, 0, now());
  EXPECT_TRUE(statusNow().canBackUpSilently());
  EXPECT_TRUE(runTask(service_->backUpAutomatically(kUid)).has_value());
  EXPECT_EQ(statusNow().protection(), CloudBackupProtection::thisDevice);
}

TEST_F(CloudBackupServiceTest, AnotherDevicesBackup_NeedsConsent_AndAThirdDeviceInBetweenNeedsItAgain) {
  putAccountOf(u"device-B"_s, 7, now());
  const std::optional<DeviceSnapshotSummary> theirs = statusNow().replacedOnBackup();
  ASSERT_TRUE(theirs);

  // The same occupied slot ends in two ways: the automatic backup returns nothing, while the
  // manual one throws and carries the summary it would have replaced.
  EXPECT_EQ(runTask(service_->backUpAutomatically(kUid)), std::nullopt);
  try {
    runTask(service_->backUpNow(kUid));
    FAIL();
  } catch (const CloudBackupConsentRequired& e) {
    EXPECT_EQ(e.message(),
              u"the cloud backup slot currently protects \"device-B laptop\" - replacing it needs the user's explicit "
              u"consent"_s);
    EXPECT_EQ(e.replaced(), *theirs);
  }
  EXPECT_EQ(uploads(), 0);

  // Device C takes the slot while this backup is being compressed.
  compress = [this](const QString& source, const QString& target) {
    // The file is compressed properly before the slot changes hands, so only the new owner, not a
    // bad file, can stop this backup.
    gzipFile(source, target);
    putAccountOf(u"device-C"_s, 4, now());
  };
  service_ = make(u"device-A"_s, u"Studio"_s);
  // The consent names device B's summary, but once compression ends the slot belongs to device C.
  // The owner therefore has to be checked again after compressing and before uploading, or C's
  // backup would be overwritten on consent given for B's.
  EXPECT_THROW(runTask(service_->backUpNow(kUid, std::nullopt, theirs)), CloudBackupConsentRequired);
  EXPECT_EQ(uploads(), 0);

  compress = nullptr;
  service_ = make(u"device-A"_s, u"Studio"_s);
  // Read afresh, so this summary describes device C's backup, and consent to it fits the slot as
  // it now stands.
  const std::optional<DeviceSnapshotSummary> third = statusNow().replacedOnBackup();
  runTask(service_->backUpNow(kUid, std::nullopt, third));
  EXPECT_EQ(statusNow().protection(), CloudBackupProtection::thisDevice);
}

TEST_F(CloudBackupServiceTest, TheAutomaticBackup_RenewsAtMostDaily_AndAnEmptyOneAtOnce) {
  const struct {
    const char* name;
    qint64 songs;
    std::chrono::minutes age;
    bool renewed;
  } cases[] = {
      {"23 h old", 5, 23h, false},
      {"25 h old", 5, 25h, true},
      {"empty", 0, 1min, true},
  };
  for (const auto& c : cases) {
    // Each case puts this device's own backup back into the slot with a new age. At 23 h (82,800
    // s) it is left alone, and at 25 h (90,000 s) it is renewed. The one with no songs is renewed
    // after a single minute, so age does not protect an empty backup.
    putAccountOf(u"device-A"_s, c.songs, now().addSecs(-std::chrono::seconds(c.age).count()));
    const int before = uploads();
    const std::optional<DeviceSnapshotSummary> made = runTask(service_->backUpAutomatically(kUid));
    EXPECT_EQ(made.has_value(), c.renewed) << c.name;
    EXPECT_EQ(uploads() - before, c.renewed ? 1 : 0) << c.name;
  }
}

TEST_F(CloudBackupServiceTest, AnEmptyLocalLibrary_IsNeverBackedUpAutomatically) {
  // The bands stay in place, so a library with bands but neither songs nor setlists already counts
  // as empty.
  exec(u"DELETE FROM songs"_s);
  exec(u"DELETE FROM setlists"_s);
  CapturedStderr log;
  EXPECT_EQ(runTask(service_->backUpAutomatically(kUid)), std::nullopt);
  EXPECT_TRUE(log.finish().contains(u"Automatic cloud backup skipped: local library is still empty"_s));
}

TEST_F(CloudBackupServiceTest, TheSizeLimit_RefusesABackupOfExactly32MiBBeforeAnyUpload) {
  compress = [](const QString&, const QString& target) {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 33,554,432 is 32 × 1,048,576, exactly 32 MiB, so reaching the limit is already too much. The
    // message therefore shows 32.0 MB for both the size and the limit.
    file.resize(33'554'432);
  };
  service_ = make(u"device-A"_s, u"Studio"_s);
  try {
    runTask(service_->backUpNow(kUid));
    FAIL();
  } catch (const CloudBackupTooLarge& e) {
    EXPECT_EQ(e.message(),
              u"This library is too large to back up: the backup is 32.0 MB and the limit is 32.0 MB. The "
              u"backup already in the cloud was not changed."_s);
  }
  EXPECT_EQ(uploads(), 0);
  // The workspace went with the failure.
  EXPECT_TRUE(QDir(scratch_.file(u"quorvella_scratch"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// Shows how far an automatic pass got: it asks whether it may run, waits for the library to
// settle, and reports at its end.
struct Pass {
  int mayRunAsked = 0;
  int settled = 0;
  int reported = 0;
};

TEST_F(CloudBackupServiceTest, AutomaticPasses_SkipGuestsAndPausedLaunches_WithoutReporting) {
  Pass pass;
  bool mayRun = true;
  service_->bindAuth(
      auth_,
      [&](QString) -> QCoro::Task<bool> {
        ++pass.mayRunAsked;
        co_return mayRun;
      },
      [&]() -> QCoro::Task<> {
        ++pass.settled;
        co_return;
      },
      [&] { ++pass.reported; });
  auth_->send(std::nullopt);
  auth_->send(AuthUser{.uid = u"guest"_s, .isAnonymous = true});
  mayRun = false;
  CapturedStderr log;
  auth_->send(AuthUser{.uid = kUid});
  drainEvents();
  // Three states were sent, but only the third gets as far as the question; the signed-out state
  // and the guest stop before it. The refusal then ends the pass with no settling and no report.
  EXPECT_EQ(pass.mayRunAsked, 1);
  EXPECT_EQ(pass.settled, 0);
  EXPECT_EQ(pass.reported, 0);
  EXPECT_TRUE(log.finish().contains(u"Automatic cloud backup skipped: cloud launch guard is paused"_s));

  mayRun = true;
  // The same user is sent again and must start a new pass; the refused one may not mark this uid
  // as done.
  auth_->send(AuthUser{.uid = kUid});
  pumpUntil([&] { return pass.reported == 1; });
  EXPECT_EQ(uploads(), 1);
}

TEST_F(CloudBackupServiceTest, AUidChangeWhileTheLibrarySettles_ReportsWithoutBackingUp) {
  Pass pass;
  service_->bindAuth(
      auth_, [](QString) -> QCoro::Task<bool> { co_return true; },
      [&]() -> QCoro::Task<> {
        // Sets the user without sending it, so no second pass starts. Only a fresh look at the
        // current user after the settle wait can notice the change.
        auth_->user = AuthUser{.uid = u"someone-else"_s};
        co_return;
      },
      [&] { ++pass.reported; });
  CapturedStderr log;
  auth_->send(AuthUser{.uid = kUid});
  pumpUntil([&] { return pass.reported == 1; });
  EXPECT_TRUE(
      log.finish().contains(u"Automatic cloud backup skipped: signed-in identity changed while awaiting library "
                            u"settle - not backing up under a stale uid"_s));
  EXPECT_EQ(uploads(), 0);
}

TEST_F(CloudBackupServiceTest, Quiesce_AwaitsThePassUnderWay_AndResumeBindsAgain) {
  // Holds the pass in its settle step until finish() is called, so quiesce() is sure to meet a
  // pass under way.
  auto gate = std::make_shared<QPromise<void>>();
  gate->start();
  Pass pass;
  service_->bindAuth(
      auth_, [](QString) -> QCoro::Task<bool> { co_return true; },
      [gate]() -> QCoro::Task<> {
        QFuture<void> open = gate->future();
        co_await open;
      },
      [&] { ++pass.reported; });
  auth_->send(AuthUser{.uid = kUid});
  drainEvents();
  ASSERT_TRUE(service_->hasPassInFlight());

  bool quiesced = false;
  auto quiescing = [&]() -> QCoro::Task<> {
    auto waiting = service_->quiesce();
    co_await std::move(waiting);
    quiesced = true;
  };
  QCoro::Task<> running = quiescing();
  drainEvents();
  EXPECT_FALSE(quiesced);
  // The sign-in subscription is dropped at once, while the old pass is still running, so no new
  // pass can begin during the wait.
  EXPECT_FALSE(auth_->states.hasListener());
  gate->finish();
  pumpUntil([&] { return quiesced; });
  // Quiesced when it reached the backup: reported, nothing written.
  EXPECT_EQ(pass.reported, 1);
  EXPECT_EQ(uploads(), 0);

  service_->resume();
  EXPECT_TRUE(auth_->states.hasListener());
  // The callbacks given to bindAuth earlier are in use again without a second call to it. The gate
  // is already finished, so this pass goes straight through its settle step and uploads.
  auth_->send(AuthUser{.uid = kUid});
  pumpUntil([&] { return pass.reported == 2; });
  EXPECT_EQ(uploads(), 1);
}

TEST_F(CloudBackupServiceTest, ABackupMadeHere_RestoresOnAnotherDevice_ThenTheBackfillsRunInOrder) {
  runTask(service_->backUpNow(kUid));
  // Device B: this library wiped and a device of its own.
  exec(u"DELETE FROM songs"_s);
  exec(u"DELETE FROM setlists"_s);
  exec(u"DELETE FROM bands"_s);
  other_ = make(u"device-B"_s, u"Tour van"_s);
  CapturedStderr log;

  const LibraryRestoreResult result = runTask(other_->restore(kUid, u"account"_s));

  EXPECT_EQ(count(u"songs"_s), 5);
  EXPECT_EQ(count(u"bands"_s), 2);
  EXPECT_FALSE(result.missingFilePayloads);
  // The safety copy outlives the restore, unlike the scratch workspace, which is checked to be
  // gone below.
  EXPECT_TRUE(QFile::exists(result.safetyCopyPath));
  // The active band is reconciled before any backfill. The second backfill throws, yet the third
  // and the closing callback still run, and the failure only reaches the log.
  EXPECT_EQ(ran_, (QStringList{u"reconcile"_s, u"one"_s, u"two"_s, u"three"_s, u"after"_s}));
  EXPECT_TRUE(log.finish().contains(u"backfillTwo failed after restore: no bundled logos"_s));
  EXPECT_TRUE(QDir(scratch_.file(u"quorvella_scratch"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CloudBackupServiceTest, AnUncompressedLegacySlot_Restores) {
  const QString plain = scratch_.file(u"plain.sqlite"_s);
  runTask(snapshots_->backupCloudScopeTo(plain));
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Stored without gzip and with no index entry, so the restore has to recognise the plain
  // database by its content and find the object by slot name alone.
  cloud_.putObject(kFolder + u"old-device"_s, file.readAll());
  exec(u"DELETE FROM songs"_s);

  runTask(service_->restore(kUid, u"old-device"_s));
  EXPECT_EQ(count(u"songs"_s), 5);
}

TEST_F(CloudBackupServiceTest, FailedDownloads_ChangeNothing_AndSayWhy) {
  const QString unchanged = u". Nothing on this device was changed."_s;
  // Only a download failure is caught. Another exception escapes and fails the test, and a restore
  // that succeeds gives nullopt, which the callers reject.
  const auto failureOf = [this](const QString& slot) -> std::optional<CloudSnapshotDownloadFailed> {
    try {
      runTask(service_->restore(kUid, slot), 10s);
    } catch (const CloudSnapshotDownloadFailed& e) {
      return e;
    }
    return std::nullopt;
  };
  // The first two bytes are the gzip signature, so the content passes for compressed and fails
  // while being inflated. Without them it could be taken for a plain database.
  cloud_.putObject(kFolder + u"damaged"_s, QByteArray("\x1f\x8b not gzip at all"));
  cloud_.putObject(kFolder + u"empty"_s, QByteArray());
  const struct {
    QString slot;
    QString reason;
  } cases[] = {
      {u"damaged"_s, u"The backup in the cloud is damaged and could not be opened"_s},
      {u"empty"_s, u"The backup could not be downloaded - the cloud copy arrived empty"_s},
      {u"gone"_s, u"That backup is no longer in the cloud. Back up this device again"_s},
  };
  for (const auto& c : cases) {
    const std::optional<CloudSnapshotDownloadFailed> failure = failureOf(c.slot);
    ASSERT_TRUE(failure) << c.slot.toStdString();
    EXPECT_EQ(failure->message(), c.reason + unchanged);
    // The empty download is the one case allowed to have no cause, since the transfer itself did
    // not fail.
    EXPECT_TRUE(failure->cause() || c.slot == u"empty") << c.slot.toStdString();
  }
  cloud_.script("GET", FakeCloudStorage::Script{.status = 500});
  const std::optional<CloudSnapshotDownloadFailed> unreachable = failureOf(u"any"_s);
  ASSERT_TRUE(unreachable && unreachable->cause());
  EXPECT_EQ(unreachable->reason(), u"The backup could not be downloaded. Check your connection and try again"_s);
  // The technical cause never carries the ID token.
  EXPECT_FALSE(unreachable->cause()->contains(*auth_->token));
  EXPECT_FALSE(unreachable->message().contains(*auth_->token));
  // After four failed restores the songs are all still there and the data directory holds no
  // pre-restore copy.
  EXPECT_EQ(count(u"songs"_s), 5);
  EXPECT_TRUE(QDir(runTask(AppDatabase::dataDirectory())).entryList({u"quorvella-pre-restore-*"_s}).isEmpty());

  // A restored session that is still unproven must give the sign-in error, not a download failure.
  auth_->unproven = true;
  EXPECT_THROW(runTask(service_->restore(kUid, u"account"_s)), CloudBackupSignInRequired);
}

TEST_F(CloudBackupServiceTest, ABackupInflatingPastTheCap_IsDamaged) {
  runTask(service_->backUpNow(kUid));
  AccountCloudBackupOptions small;
  small.timers = &timers_;
  small.scratchRoot = scratch_.path();
  // An inflated library snapshot is far larger than 1000 bytes, so a perfectly good backup goes
  // past the cap and must be reported in the same words as a broken one.
  small.inflatedLimit = 1000;
  // Both restore callbacks are left empty because this restore has to fail before either would
  // run.
  CloudBackupInputs inputs{.deviceIdentity = std::make_shared<FixedIdentity>(u"device-A"_s, u"Studio"_s),
                           .reconcileActiveBandAfterRestore = {},
                           .afterRestore = {},
                           .store = store_,
                           .repositories = repositories_,
                           .snapshots = snapshots_,
                           .unsyncedBands = nullptr};
  other_ = AccountCloudBackupService::create(std::move(inputs), std::move(small));
  try {
    runTask(other_->restore(kUid, u"account"_s));
    FAIL();
  } catch (const CloudSnapshotDownloadFailed& e) {
    EXPECT_EQ(e.reason(), u"The backup in the cloud is damaged and could not be opened"_s);
  }
}

TEST_F(CloudBackupServiceTest, ADownloadThatNeverEnds_FailsAfterTwoMinutes) {
  cloud_.putObject(kFolder + u"account"_s, "x");
  cloud_.script("GET", FakeCloudStorage::Script{.silent = true});
  std::optional<QString> failure;
  auto restoring = [&]() -> QCoro::Task<> {
    try {
      auto running = service_->restore(kUid, u"account"_s);
      co_await std::move(running);
    } catch (const CloudSnapshotDownloadFailed& e) {
      failure = e.message();
    }
  };
  // The coroutine uses the lambda's captures, so restoring and failure must outlive it. They are
  // declared earlier and are therefore destroyed later.
  QCoro::Task<> running = restoring();
  // An open connection shows that the download has begun, so the clock is not moved too early.
  // 119,999 ms is then one short of two minutes, and the last 1 ms reaches the limit.
  pumpUntil([&] { return cloud_.open() == 1; });
  timers_.advance(119'999ms);
  drainEvents();
  EXPECT_FALSE(failure);
  timers_.advance(1ms);
  pumpUntil([&] { return failure.has_value(); });
  EXPECT_EQ(failure, u"The backup did not finish downloading within 2 minutes. Nothing on this device was changed."_s);
  // The abandoned download ends at its idle limit.
  timers_.advance(1h);
  drainEvents();
}

TEST_F(CloudBackupServiceTest, RemovingTheAccountSlot_IsRefused) {
  EXPECT_THROW(runTask(service_->removeLegacySnapshot(kUid, u"account"_s)), NamedArgumentError);
  // No ID token was asked for, so the slot name is refused before any signed-in request is
  // prepared.
  EXPECT_EQ(auth_->asked, 0);
}

TEST(FormatRelativeTime, FromJustNowToTheDate) {
  const QDateTime now(QDate(2024, 3, 31), QTime(12, 0), Qt::UTC);
  // The values sit on the edges of each step: 59 s is still just now and 60 s is 1m; 3599 s holds
  // 59 whole minutes; 23 h 59 min stays 23h. At 30 days the text becomes a date, here 31 March
  // less 30 days, which is 1 March. A time 60 s in the future also gives its date, not a negative
  // age.
  const struct {
    qint64 secondsAgo;
    QString text;
  } cases[] = {
      {59, u"just now"_s},        {60, u"1m ago"_s},
      {3599, u"59m ago"_s},       {23 * 3600 + 59 * 60, u"23h ago"_s},
      {29 * 86400, u"29d ago"_s}, {30 * 86400, u"2024-03-01"_s},
      {-60, u"2024-03-31"_s},
  };
  for (const auto& c : cases) EXPECT_EQ(formatRelativeTime(now.addSecs(-c.secondsAgo), now), c.text) << c.secondsAgo;
  // The date is the time's own: 00:30 an hour ahead of UTC is still the
  // day before in UTC.
  const QDateTime early(QDate(2024, 1, 2), QTime(0, 30), Qt::OffsetFromUTC, 3600);
  // In UTC this moment is 23:30 on 1 January, so converting before formatting would print
  // 2024-01-01.
  EXPECT_EQ(formatRelativeTime(early, now), u"2024-01-02"_s);
}

}  // namespace
