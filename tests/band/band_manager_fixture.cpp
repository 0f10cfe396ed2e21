/*
 * Builds the world the band manager tests run in: an auth double whose user is a plain field, an
 * erasure store that counts its questions and can park them, and a fixture that wires both to
 * temporary repositories and a fake band service. makeManager passes the manager the same shared
 * objects the tests hold, so its effects can be read from the fixture's fields. SetUp creates the
 * repositories, controllers and client before the manager that takes them, and TearDown destroys
 * the manager first.
 */
#include "band/band_manager_fixture.h"

#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "support/run_task.h"

#include <qcoro/qcorofuture.h>

namespace qv::test {

QCoro::Task<std::optional<QString>> TestAuth::getIdToken() {
  std::optional<QString> token;
  if (user && tokens) token = FakeBandService::testToken(user->uid);
  co_return token;
}

QCoro::Task<AuthUser> TestAuth::signInAnonymously() {
  // The counter gives each guest a new uid (guest-1, then guest-2), so a discarded guest can't be
  // mistaken for a later one.
  signIn(QStringLiteral("guest-%1").arg(++guests), true);
  AuthUser signedIn = *user;
  co_return signedIn;
}

QCoro::Task<> TestAuth::discardAnonymousIdentity(QString uid) {
  discarded << uid;
  // The uid is recorded in any case, but the user is signed out only if it is still the current
  // one. A late discard of guest-1 leaves guest-2 signed in.
  if (user && user->uid == uid) user.reset();
  co_return;
}

QCoro::Task<AuthUser> TestAuth::signInWithGoogle(SignInCancellation*) {
  ++googleSignIns;
  signIn(QStringLiteral("google-1"));
  AuthUser signedIn = *user;
  co_return signedIn;
}

QCoro::Task<AuthUser> TestAuth::linkGoogleAccount(SignInCancellation*) {
  ++googleLinks;
  if (!user) throw StateError(QStringLiteral("nobody to link"));
  // Linking changes the flags only. The uid stays, so rows written for the guest still belong to
  // the linked user.
  user->isAnonymous = false;
  user->signedInWithGoogle = true;
  AuthUser linked = *user;
  co_return linked;
}

QCoro::Task<> CountingErasureStore::held() {
  if (!hold) co_return;
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  waiting_.push_back(promise);
  QFuture<void> released = promise->future();
  co_await released;
}

void CountingErasureStore::release() {
  hold = false;
  // The list is swapped out before the first finish, and hold is already false. A coroutine
  // resumed here can therefore ask again without waiting and without changing the vector being
  // walked.
  for (const std::shared_ptr<QPromise<void>>& waiting : std::exchange(waiting_, {})) waiting->finish();
}

QCoro::Task<bool> CountingErasureStore::hasErasureReceipt(QString bandId, QString uid) {
  // Counted before the wait, so a test can see that a held question has arrived.
  ++questions;
  QCoro::Task<> waiting = held();
  co_await std::move(waiting);
  QCoro::Task<bool> asking = store.hasErasureReceipt(bandId, uid);
  co_return co_await std::move(asking);
}

QCoro::Task<bool> CountingErasureStore::isBandErased(QString bandId) {
  ++questions;
  QCoro::Task<> waiting = held();
  co_await std::move(waiting);
  QCoro::Task<bool> asking = store.isBandErased(bandId);
  co_return co_await std::move(asking);
}

QCoro::Task<bool> CountingErasureStore::isBandDeleted(QString bandId) {
  // Not subject to hold: this question goes straight to the store even while the other two wait.
  ++questions;
  QCoro::Task<bool> asking = store.isBandDeleted(bandId);
  co_return co_await std::move(asking);
}

void BandManagerTest::SetUp() {
  LibraryFixture::SetUp();
  LocalIdentity::resetForTesting();
  repos_ = std::make_shared<DriftRepositories>(db());
  erased = std::make_shared<ErasedBandsController>(repos_->settings());
  deleted = std::make_shared<DeletedBandsController>(repos_->settings());
  client = std::make_shared<JoinApiClient>(service.baseUrl(), std::chrono::milliseconds(2000));
  activeSync->installHandlers({.stopActiveBand = [this](const QString& id) { stopped << id; },
                               .resumeActiveBand = [this](const QString& id) { resumed << id; }});
  log = std::make_unique<CapturedStderr>();
  manager = makeManager();
}

void BandManagerTest::TearDown() {
  manager.reset();
  // Work left over from the manager runs now, while the repositories and the log still exist.
  drainEvents();
  log.reset();
  repos_.reset();
  LocalIdentity::resetForTesting();
  LibraryFixture::TearDown();
}

std::unique_ptr<DeviceBandManager> BandManagerTest::makeManager(bool withErasureStore,
                                                                std::shared_ptr<const Repositories> repositories) {
  // Another view replaces only the repositories. The erased and deleted sets keep using the
  // settings of repos_.
  if (!repositories) repositories = repos_;
  BandManagerInputs inputs{.activeBand = activeBand,
                           .activeSync = activeSync,
                           .bandService = client,
                           .auth = auth,
                           .repositories = repositories,
                           .deletedBands = deleted,
                           .erasedBands = erased,
                           .erasureStore = withErasureStore ? erasureStore : nullptr,
                           .bandRepositories = repositories,
                           .unsyncedBands = unsynced};
  inputs.logoFiles.removeBandFiles = [this](QString bandId, std::optional<qint64> keep) -> QCoro::Task<> {
    // Recorded as text for comparison: "b1 keep 5" when a version is kept, "b1 keep none" when
    // there is none.
    logoRemovals << bandId + QStringLiteral(" keep ") + (keep ? QString::number(*keep) : QStringLiteral("none"));
    co_return;
  };
  inputs.logoFiles.removeAllBandFiles = [this](QString bandId) -> QCoro::Task<> {
    logoRemovals << bandId + QStringLiteral(" all");
    co_return;
  };
  inputs.timers = &timers;
  return std::make_unique<DeviceBandManager>(std::move(inputs));
}

std::optional<Band> BandManagerTest::bandRow(const QString& id) { return runTask(repos_->bands().getById(id)); }

Band BandManagerTest::band(const QString& id) {
  const std::optional<Band> found = bandRow(id);
  if (!found) throw StateError(QStringLiteral("no band row ") + id);
  return *found;
}

void BandManagerTest::addLocalSongs(const QString& bandId, int count, const QString& prefix, const QString& tags) {
  // The recursion yields 1 to count, so count 2 with prefix "s" inserts s1 and s2, titled the
  // same. The first row comes before the test on count, so a count of 0 would still insert one
  // song. Ids depend on the prefix alone, so calls within a test need different prefixes.
  exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                      "INSERT INTO songs (id, band_id, title, artist, tags_json, updated_at, updated_by, deleted) "
                      "SELECT ? || i, ?, ? || i, '', ?, ?, 'u', 0 FROM n"),
       {qint64(count), prefix, bandId, prefix, tags.isEmpty() ? QStringLiteral("[]") : tags, secs(now())},
       {QStringLiteral("songs")});
}

}  // namespace qv::test
