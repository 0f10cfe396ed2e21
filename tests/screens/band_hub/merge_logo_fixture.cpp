/*
 * Builds band hub cases on top of the sign-in fixture. Rows go into the library database through
 * SQL or the repositories, while services are swapped by wrapping `adjustInputs`, so a swap has to
 * be made before the hub it is meant for. Coroutines given to start() stay in `watchers_`, each
 * paired with a shared flag that done() reads.
 */
#include "merge_logo_fixture.h"

#include "band/band_manager_service.h"
#include "band/logos/cloud_band_logo_service.h"
#include "band_service/join_api_client.h"
#include "db/app_database.h"
#include "repositories/band_repository.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/file_dialogs.h"
#include "ui/foundation/navigator.h"
#include "ui/widgets/message_bar_host.h"

using namespace Qt::StringLiterals;

namespace qv::test {

namespace {

// Swallows whatever `task` throws so that the flag is set on failure as well; done() therefore
// says that the task ended, not that it succeeded. The flag is shared because both this coroutine
// and the fixture hold it.
QCoro::Task<> markEnd(QCoro::Task<> task, std::shared_ptr<bool> finished) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
  *finished = true;
}

}  // namespace

void MergeLogoHubTest::SetUp() {
  HubSignInTest::SetUp();
  // The facility is a plain pointer to a member of this fixture, which is why TearDown() has to
  // take it out again.
  setFileDialogFacility(&files);
}

void MergeLogoHubTest::TearDown() {
  HubSignInTest::TearDown();
  setFileDialogFacility(nullptr);
  watchers_.clear();
}

void MergeLogoHubTest::useRealBandManager() {
  BandManagerInputs inputs;
  inputs.activeBand = activeBand;
  inputs.activeSync = activeSync;
  inputs.bandService = std::make_shared<JoinApiClient>(bandService.baseUrl(), std::chrono::milliseconds(2000));
  inputs.auth = signIns;
  inputs.repositories = repositories;
  inputs.deletedBands = deleted;
  inputs.erasedBands = erased;
  inputs.bandRepositories = repositories;
  inputs.unsyncedBands = unsynced;
  inputs.timers = &timers;
  std::shared_ptr<BandManager> manager = std::make_shared<DeviceBandManager>(std::move(inputs));
  // The earlier hook is copied before `adjustInputs` is overwritten, so hooks stack instead of
  // calling themselves. After useRealBandManager() and then useBandLogos(), the logo hook first
  // runs the manager hook and then sets `bandLogos`.
  auto before = adjustInputs;
  adjustInputs = [before, manager](BandScreenInputs& hubInputs) {
    if (before) before(hubInputs);
    // Each hub adjusted by this hook shares the one manager built above.
    hubInputs.bandManager = manager;
  };
}

void MergeLogoHubTest::useBandLogos(std::shared_ptr<BandLogoService> service) {
  auto before = adjustInputs;
  adjustInputs = [before, service](BandScreenInputs& hubInputs) {
    if (before) before(hubInputs);
    hubInputs.bandLogos = service;
  };
}

std::shared_ptr<BandLogoService> MergeLogoHubTest::realBandLogos() {
  // The predicate holds the controller itself rather than `this`, and asks it on each call, so a
  // band switched off later stops counting.
  std::shared_ptr<UnsyncedBandsController> off = unsynced;
  return CloudBandLogoService::create(
      repositories->bands(), transport,
      [off](const Band& band) { return isServerBacked(band) && !off->contains(band.id); }, {.timers = &timers});
}

void MergeLogoHubTest::givenLocalBand(const QString& id, const QString& name) {
  givenBand(id, name, QString::fromUtf16(kLocalOnlyBandCode));
}

void MergeLogoHubTest::givenSongs(const QString& bandId, int count, const QString& prefix, const QString& tagsJson) {
  // The recursion yields 1 to `count`, so prefix "s" and count 3 give songs s1, s2 and s3, titled
  // alike. `count` has to be at least 1, as the seed row is emitted before the limit is tested.
  runTask(database().customStatement(
      u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO songs (id, band_id, title, artist, tags_json, updated_at, updated_by, deleted) "
      "SELECT ? || i, ?, ? || i, '', ?, 0, 'u', 0 FROM n"_s,
      {qint64(count), prefix, bandId, prefix, tagsJson}, {u"songs"_s}));
}

void MergeLogoHubTest::givenSetlist(const QString& bandId, const QString& id) {
  runTask(database().customStatement(
      u"INSERT INTO setlists (id, band_id, name, entries_json, updated_at, updated_by, deleted) "
      "VALUES (?, ?, ?, '[]', 0, 'u', 0)"_s,
      {id, bandId, id}, {u"setlists"_s}));
}

void MergeLogoHubTest::givenNote(const QString& bandId) {
  runTask(repositories->notes().create(
      NewNote{.bandId = bandId, .body = u"count in"_s, .memberId = u"u1"_s, .songId = u"x"_s, .updatedBy = u"u1"_s}));
}

void MergeLogoHubTest::givenSignedIn(const QString& uid) {
  signIns->send(account(uid));
  settle();
}

void MergeLogoHubTest::start(QCoro::Task<> task) {
  auto finished = std::make_shared<bool>(false);
  finished_.push_back(finished);
  watchers_.push_back(markEnd(std::move(task), finished));
  settle();
}

// Looks at the latest start() only, and is false before the first.
bool MergeLogoHubTest::done() const { return !finished_.empty() && *finished_.back(); }

// Dereferences the lookup, so the band has to exist.
Band MergeLogoHubTest::bandRow(const QString& id) { return *runTask(repositories->bands().getById(id)); }

QWidget* MergeLogoHubTest::topDialog() const {
  auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
  // A dialog whose route is not in the open state counts as none.
  return route && route->state() == DialogRouteState::open ? route->dialog() : nullptr;
}

QString MergeLogoHubTest::message() const { return bars->currentMessage(); }

}  // namespace qv::test
