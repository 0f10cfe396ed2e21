#pragma once

// The band manager over temp-dir repositories, the fake band service on
// loopback, an auth service the test signs in and out, an erasure store
// that counts (and can hold) its questions, and fake timers for the
// manager's limits.

#include "band/active_band_controller.h"
#include "band/band_id_sets.h"
#include "band/band_manager_service.h"
#include "band_service/join_api_client.h"
#include "fakes/fake_band_service.h"
#include "fakes/fake_timers.h"
#include "fakes/in_memory_remote_stores.h"
#include "fakes/library_fixture.h"
#include "fakes/sign_ins_refused.h"
#include "repositories/drift_repositories.h"
#include "support/captured_stderr.h"
#include "sync/active_sync_controller.h"

#include <QPromise>
#include <memory>
#include <vector>

namespace qv::test {

// Signed in as the test says; ID tokens are the fake service's test
// tokens of the current uid.
class TestAuth final : public SignInsRefused {
 public:
  std::optional<AuthUser> currentUser() const override { return user; }
  Stream<std::optional<AuthUser>> authStateChanges() const override { return states.stream(); }
  QCoro::Task<> signOut() override {
    user.reset();
    co_return;
  }
  QCoro::Task<std::optional<QString>> getIdToken() override;
  QCoro::Task<AuthUser> signInAnonymously() override;
  QCoro::Task<> discardAnonymousIdentity(QString uid) override;
  QCoro::Task<AuthUser> signInWithGoogle(SignInCancellation*) override;
  QCoro::Task<AuthUser> linkGoogleAccount(SignInCancellation*) override;

  void signIn(const QString& uid, bool anonymous = false) {
    user = AuthUser{.uid = uid, .isAnonymous = anonymous, .signedInWithGoogle = !anonymous};
  }

  std::optional<AuthUser> user;
  bool tokens = true;
  int guests = 0;
  int googleSignIns = 0;
  int googleLinks = 0;
  QStringList discarded;
  StreamController<std::optional<AuthUser>> states;
};

// InMemoryErasureStore's answers, counted; held ones answer only at release.
class CountingErasureStore final : public RemoteErasureStore {
 public:
  QCoro::Task<bool> hasErasureReceipt(QString bandId, QString uid) override;
  QCoro::Task<bool> isBandErased(QString bandId) override;
  QCoro::Task<bool> isBandDeleted(QString bandId) override;

  // Answers the held questions.
  void release();

  InMemoryErasureStore store;
  int questions = 0;
  bool hold = false;

 private:
  QCoro::Task<> held();
  std::vector<std::shared_ptr<QPromise<void>>> waiting_;
};

class BandManagerTest : public LibraryFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A manager over the fixture's state; `withErasureStore` false: as when
  // the cloud did not start.
  // `repositories`: another view of the fixture's (none: the fixture's own).
  std::unique_ptr<DeviceBandManager> makeManager(bool withErasureStore = true,
                                                 std::shared_ptr<const Repositories> repositories = nullptr);
  const Repositories& repos() const { return *repos_; }
  Band band(const QString& id);
  std::optional<Band> bandRow(const QString& id);
  void addLocalSongs(const QString& bandId, int count, const QString& prefix, const QString& tags = QString());

  std::shared_ptr<DriftRepositories> repos_;
  std::shared_ptr<TestAuth> auth = std::make_shared<TestAuth>();
  FakeBandService service;
  std::shared_ptr<JoinApiClient> client;
  std::shared_ptr<CountingErasureStore> erasure = std::make_shared<CountingErasureStore>();
  // The store the managers made from now on ask.
  std::shared_ptr<RemoteErasureStore> erasureStore = erasure;
  std::shared_ptr<ActiveBandController> activeBand = std::make_shared<ActiveBandController>();
  std::shared_ptr<UnsyncedBandsController> unsynced = std::make_shared<UnsyncedBandsController>();
  std::shared_ptr<ErasedBandsController> erased;
  std::shared_ptr<DeletedBandsController> deleted;
  std::shared_ptr<ActiveSyncController> activeSync = std::make_shared<ActiveSyncController>();
  FakeTimers timers;
  QStringList stopped;
  QStringList resumed;
  QStringList logoRemovals;
  std::unique_ptr<CapturedStderr> log;
  std::unique_ptr<DeviceBandManager> manager;
};

}  // namespace qv::test
