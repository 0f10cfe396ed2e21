/*
 * Builds the hub on a real band manager and puts the same band into the library and the loopback
 * service, so that removal tests can compare both sides. A test signs a user in, seeds a band,
 * opens the hub and then drives the dialogs by key; the dialog helpers read whichever route is on
 * top of the navigator. Most waits pump events until a visible state is reached. The manager, the
 * hub and the database share running tasks, so the order in TearDown matters.
 */
#include "band_removal_fixture.h"

#include "db/app_database.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/theme/button_style.h"
#include "ui/widgets/message_bar_host.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace qv::test {

void BandRemovalTest::SetUp() {
  // The buttons in the theme's looks, as the application draws them.
  installThemeButtonStyle();
  BandHubTest::SetUp();
  LocalIdentity::resetForTesting();
  client = std::make_shared<JoinApiClient>(service.baseUrl(), std::chrono::milliseconds(2000));
  BandManagerInputs in{.activeBand = activeBand,
                       .activeSync = activeSync,
                       .bandService = client,
                       .auth = auth,
                       .repositories = repositories,
                       .deletedBands = deleted,
                       .erasedBands = erased,
                       .erasureStore = erasure,
                       .bandRepositories = repositories,
                       .unsyncedBands = unsynced};
  in.timers = &timers;
  manager = std::make_shared<DeviceBandManager>(std::move(in));
  // Copied into the hub's inputs when the hub is built. A test that wants another factory, or
  // none, replaces it before openHub.
  memberStores = [] { return std::make_shared<InMemoryMemberStore>(); };
  adjustInputs = [this](BandScreenInputs& inputs) {
    inputs.bandManager = manager;
    inputs.memberStoreFactory = memberStores;
  };
}

void BandRemovalTest::TearDown() {
  // Answers the erasure store still holds are let go first, so that the manager has nothing left
  // to wait for when its bootstrap is run to the end below.
  erasure->release();
  if (hub) delete hub.data();
  // The bootstrap the hub started outlives the hub: it ends before the
  // manager and the database go.
  runTask(manager->bootstrapFromCloud());
  drainEvents();
  manager.reset();
  BandHubTest::TearDown();
  LocalIdentity::resetForTesting();
}

void BandRemovalTest::givenCloudBand(const QString& uid, MembershipRole role) {
  givenBand(kRemovalBand, kRemovalBandName, kRemovalCode);
  // The service needs a leader. If `uid` is not the one, "lead" takes the role, in the service and
  // as a membership row here, and `uid` joins as contributor or member.
  const bool leads = role == MembershipRole::Leader;
  const QString leader = leads ? uid : u"lead"_s;
  service.addBand(kRemovalBand, kRemovalBandName, kRemovalCode, leader);
  if (!leads) {
    service.addMember(kRemovalBand, uid, role == MembershipRole::Contributor ? u"contributor"_s : u"member"_s,
                      u"Ann"_s);
    givenMembership(kRemovalBand, u"lead"_s, u"Lea"_s, MembershipRole::Leader);
  }
  givenMembership(kRemovalBand, uid, u"Ann"_s, role);
  // The recursive query counts i from 1 to 2 and so inserts "song-1" and "song-2".
  runTask(
      database().customStatement(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2) "
                                 "INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
                                 "SELECT 'song-' || i, ?, 'Song ' || i, '', 0, 'u', 0 FROM n"_s,
                                 {kRemovalBand}, {u"songs"_s}));
  runTask(database().customStatement(
      u"INSERT INTO setlists (id, band_id, name, updated_at, updated_by, deleted) VALUES ('set-1', ?, 'Gig', 0, 'u', 0)"_s,
      {kRemovalBand}, {u"setlists"_s}));
  // Made active last, when the band, its memberships and its content are all there to be found.
  givenActiveBand(kRemovalBand);
}

void BandRemovalTest::givenLocalBand() {
  givenBand(u"local"_s, u"Practice"_s, u"LOCAL1"_s);
  runTask(
      database().customStatement(u"INSERT INTO songs (id, band_id, title, artist, updated_at, updated_by, deleted) "
                                 "VALUES ('local-song', 'local', 'Warm-up', '', 0, 'u', 0)"_s,
                                 {}, {u"songs"_s}));
  givenActiveBand(u"local"_s);
}

void BandRemovalTest::signIn(const QString& uid) {
  auth->token = FakeBandService::testToken(uid);
  givenUser(AuthUser{.uid = uid});
}

BandScreen* BandRemovalTest::openHub(BandHubActions actions) {
  givenHub(std::move(actions));
  // A second call waits for the one the hub started, or runs once more
  // over the same state.
  runTask(manager->bootstrapFromCloud());
  drainEvents();
  return hub;
}

// Only the current route counts: a dialog below another route is not found, and a route that is no
// dialog gives null.
QvDialog* BandRemovalTest::topDialog() const {
  auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
  return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
}

QString BandRemovalTest::dialogTitle() const {
  QvDialog* dialog = topDialog();
  return dialog ? dialog->accessibleName() : QString();
}

QStringList BandRemovalTest::dialogTexts() const {
  QStringList texts;
  QvDialog* dialog = topDialog();
  if (!dialog) return texts;
  // Leaves out empty labels, the title, which dialogTitle gives, and the lone bullets in front of
  // list items, so a test compares sentences only.
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    const QString text = label->text();
    if (!text.isEmpty() && text != dialog->accessibleName() && text.trimmed() != u"•"_s) texts << text;
  }
  return texts;
}

void BandRemovalTest::waitForDialog(const QString& title) {
  // The title is compared first. With no dialog it is empty and does not match, so topDialog() is
  // not dereferenced when null.
  pumpUntil([&] { return dialogTitle() == title && topDialog()->isVisible(); });
  drainEvents();
}

// Expects the first step's dialog to be on top already, since the first key goes out without a
// wait.
void BandRemovalTest::confirmBothSteps() {
  key(Qt::Key_Return);
  waitForDialog(u"Are you sure?"_s);
  key(Qt::Key_Y);
  settle();
}

void BandRemovalTest::settle() {
  // Between two steps there can be a moment without a dialog; the hub's busy state keeps the wait
  // from ending there. The hub has to outlive the action, or the condition is never met.
  pumpUntil([&] { return !topDialog() && hub && !hub->busy(); });
  drainEvents();
}

std::optional<Band> BandRemovalTest::bandRow(const QString& id) { return runTask(repositories->bands().getById(id)); }

// The join makes the songs of a deleted or missing band count as none, even if their own rows are
// not marked. COUNT gives one row also when nothing matches, so there is a front() to read.
int BandRemovalTest::activeSongs(const QString& bandId) {
  const QList<ResultRow> rows =
      runTask(database().select(u"SELECT COUNT(*) FROM songs s JOIN bands b ON b.id = s.band_id "
                                "WHERE s.band_id = ? AND s.deleted = 0 AND b.deleted = 0"_s,
                                {bandId}));
  return static_cast<int>(rows.front().values().front().toInt());
}

QString BandRemovalTest::shownMessage() const { return bars ? bars->currentMessage() : QString(); }

}  // namespace qv::test
