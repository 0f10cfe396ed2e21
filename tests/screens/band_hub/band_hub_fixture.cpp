/*
 * Builds the surroundings of a band hub test and takes them down again. SetUp lays a real database
 * in a temporary directory and puts the repositories, the band id controllers and the scripted
 * auth on top; hubInputs hands these same shared objects to each hub. A test therefore changes the
 * hub's world by writing rows or calling the controllers, before or after the hub is pushed. The
 * given helpers run their database tasks to the end, while what a hub shows follows through the
 * event loop.
 */
#include "band_hub_fixture.h"

#include "db/app_database.h"
#include "db/data_directory.h"
#include "db/database_messages.h"
#include "db/migrations/library_schema.h"
#include "fakes/in_memory_remote_stores.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/band_list_pane.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/lists/keyboard_list_navigator.h"

#include <QHash>
#include <QSet>

namespace qv::test {

void BandHubTest::SetUp() {
  // The fake clock goes in first, so that everything made after it reads the fake time.
  scopedClock_.emplace(clock);
  const QString dataDir = dir_.file(QStringLiteral("data"));
  // connect is given no path, so the directory has to be provided before it is called. The path is
  // copied into the lambda, which outlives this method.
  dataDirectoryProviders().environmentProvider = [dataDir] {
    return QHash<QString, QString>{{QStringLiteral("QUORVELLA_DATA_DIR"), dataDir}};
  };
  database_ = AppDatabase::connect(quorvellaSchema());
  repositories = std::make_shared<CountingRepositories>(*database_);
  activeBand = std::make_shared<ActiveBandController>();
  const SettingsRepository& settings = repositories->settings();
  unsynced = std::make_shared<UnsyncedBandsController>();
  syncFailed = std::make_shared<SyncFailedBandsController>(settings);
  erased = std::make_shared<ErasedBandsController>(settings);
  deleted = std::make_shared<DeletedBandsController>(settings);
  carryOver = std::make_shared<CarryOverFailuresController>();
  auth = std::make_shared<ScriptedAuthStates>();
  bandManager = std::make_shared<RecordingBandManager>(bandCalls, BandManagerInputs{});
  MenuTestRoot::SetUp();
}

void BandHubTest::TearDown() {
  // The window and its hubs go first, while the repositories and the database they watch still
  // exist.
  MenuTestRoot::TearDown();
  repositories.reset();
  // A test may have closed the database itself; closing it again then throws, which is no failure
  // here.
  try {
    runTask(database_->close());
  } catch (const DatabaseClosedError&) {
  }
  database_.reset();
  scopedClock_.reset();
}

void BandHubTest::givenBand(const QString& id, const QString& name, const QString& code, qint64 updatedAt) {
  // Written as plain SQL so that the test chooses the code and the update time. The last argument
  // names the changed table, which lets a hub that is already open hear of the new band.
  runTask(database_->customStatement(
      QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                     "VALUES (?, ?, ?, 0, ?, 'u')"),
      {id, name, code, updatedAt}, {QStringLiteral("bands")}));
}

void BandHubTest::givenMembership(const QString& bandId, const QString& userId, const QString& name,
                                  MembershipRole role) {
  runTask(repositories->memberships().create(
      NewMembership{.bandId = bandId, .userId = userId, .displayName = name, .role = role, .updatedBy = userId}));
}

void BandHubTest::givenActiveBand(std::optional<QString> id) { activeBand->setValue(std::move(id)); }

void BandHubTest::givenUser(std::optional<AuthUser> user) {
  // Both are set: the field answers whoever asks for the user now, the stream tells those already
  // listening.
  auth->user = user;
  auth->states.add(user);
}

BandScreenInputs BandHubTest::hubInputs() {
  BandScreenInputs inputs;
  inputs.repositories = repositories;
  inputs.activeBand = activeBand;
  inputs.bandManager = bandManager;
  inputs.auth = auth;
  inputs.unsyncedBands = unsynced;
  inputs.syncFailedBands = syncFailed;
  inputs.erasedBands = erased;
  inputs.deletedBands = deleted;
  inputs.carryOverFailures = carryOver;
  inputs.memberStoreFactory = [this]() -> std::shared_ptr<RemoteMemberStore> {
    ++memberStoresMade;
    return std::make_shared<InMemoryMemberStore>();
  };
  // Runs last, so a test can replace any input set above.
  if (adjustInputs) adjustInputs(inputs);
  return inputs;
}

BandScreen* BandHubTest::pushHub(BandHubActions actions) {
  // `hub` follows the newest screen; hubs pushed earlier stay on the navigator until they are
  // removed.
  hub = new BandScreen(hubInputs(), std::move(actions), &timers);
  navigator->push(hub);
  drainEvents();
  return hub;
}

BandScreen* BandHubTest::givenHub(BandHubActions actions) {
  pushHub(std::move(actions));
  // The hub is tested as well, since the pointer turns null if the screen is destroyed while
  // events run.
  pumpUntil([this] { return hub && hub->state().bandsArrived; });
  drainEvents();
  return hub;
}

void BandHubTest::resizeTo(int width, int height) {
  window->resize(width, height);
  drainEvents();
}

QStringList BandHubTest::shownBandIds() const {
  QStringList ids;
  if (!hub) return ids;
  for (const Band& band : hub->state().bands) ids << band.id;
  return ids;
}

int BandHubTest::membershipWatches() const { return repositories->counting.watches; }

std::optional<QString> BandHubTest::storedSetting(const QString& key) {
  const QList<ResultRow> rows =
      runTask(database_->select(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key}));
  // A missing row gives nullopt, which keeps it apart from a setting stored as empty text.
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().values().front().toText();
}

void BandHubTest::givenSetting(const QString& key, const QString& value) {
  runTask(repositories->settings().set(key, value));
}

void BandHubTest::snapshot(const QString& name) {
  drainEvents();
  writeTestImage(window->grab().toImage(), u"band_hub", name);
}

}  // namespace qv::test
