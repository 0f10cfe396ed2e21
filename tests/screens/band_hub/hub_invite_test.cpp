// The hub's invite operations over the real band manager, the loopback
// band service and the real library database: Sync & invite, copy, share
// and rotate, and bringing the section into view.

#include "hub_sign_in_fixture.h"

#include "band/band_manager_service.h"
#include "band/join_links.h"
#include "band_service/join_api_client.h"
#include "core/background_task.h"
#include "fakes/fake_band_service.h"
#include "repositories/band_repository.h"
#include "screens/band_hub/band_code_qr.h"
#include "screens/band_hub/invite_section.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/navigator.h"
#include "ui/qv_dialog.h"
#include "ui/widgets/message_bar_host.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// Checks each invite operation from both ends: the requests and codes that the band service has
// seen, and the band row, settings, clipboard and messages on the device. SetUp puts the manager
// into the hub's inputs, which has to happen before a test builds its hub. A test then chooses a
// local or a cloud band, starts an operation and pumps until the hub's state has caught up, since
// rows and roles reach the hub through database streams. Several cases prove that nothing
// happened, by a request count of 0, the absence of a dialog or a clipboard that still reads
// "before".
const QString kBand = QStringLiteral("b1");

// Runs `task` on the loop; its outcome fills in when it ends.
std::shared_ptr<detail::VoidOutcome> started(QCoro::Task<> task) {
  auto outcome = std::make_shared<detail::VoidOutcome>();
  runDetached(QStringLiteral("test run"), detail::awaitVoid(std::move(task), outcome));
  return outcome;
}

class HubInviteTest : public HubSignInTest {
 public:
  void SetUp() override {
    HubSignInTest::SetUp();
    // Tokens are made from the uid in the fake service's own test form, so the service can tell
    // which user is asking.
    signIns->tokenFor = [](const QString& uid) { return FakeBandService::testToken(uid); };
    client = std::make_shared<JoinApiClient>(service.baseUrl(), std::chrono::milliseconds(5000));
    // The manager shares the fixture's own objects, so a mark that a test sets later, such as
    // unsynced->flag, reaches it without a rebuild.
    manager = std::make_shared<DeviceBandManager>(BandManagerInputs{.activeBand = activeBand,
                                                                    .activeSync = activeSync,
                                                                    .bandService = client,
                                                                    .auth = signIns,
                                                                    .repositories = repositories,
                                                                    .deletedBands = deleted,
                                                                    .erasedBands = erased,
                                                                    .erasureStore = nullptr,
                                                                    .bandRepositories = repositories,
                                                                    .unsyncedBands = unsynced});
    // The earlier function is copied to a local before the member is replaced; calling the member
    // from inside the new lambda would recurse without end. The sign-in adjustments run first, so
    // the manager set here is the one that stays.
    auto signInInputs = adjustInputs;
    adjustInputs = [this, signInInputs](BandScreenInputs& inputs) {
      signInInputs(inputs);
      inputs.bandManager = manager;
    };
    // The clipboard is shared by the whole process. A known text replaces what an earlier test
    // left there and shows whether an operation wrote to it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  }
  // deleteLater takes effect only in the event loop, so the drain lets the hub go while the
  // fixture it works with still exists. This class lets go of the manager last, after the base
  // teardown.
  void TearDown() override {
    if (hub) hub->deleteLater();
    drainEvents();
    HubSignInTest::TearDown();
    manager.reset();
  }

  // Signed in as u1 ("Alex" remembered), band b1 active.
  BandScreen* givenInviteHub(const QString& name, const QString& code, int width = 900) {
    // User, name, band and active band are all stored before the hub is built, so it opens on the
    // finished state.
    signIns->user = account(QStringLiteral("u1"));
    givenSetting(QStringLiteral("ownName.u1"), QStringLiteral("Alex"));
    givenBand(kBand, name, code);
    givenActiveBand(kBand);
    // Sized before the hub is built, so its first layout already has the final width. 500 gives
    // the single pane that the narrow test asserts.
    resizeTo(width, 700);
    givenHub();
    settle();
    return hub;
  }
  // A cloud band of the service that u1 leads (or joined as a member).
  BandScreen* givenCloudHub(const QString& role = QStringLiteral("leader")) {
    // The service agrees with the stored role: the hub's bootstrap stores
    // what the service says.
    const bool leads = role == u"leader";
    // For "leader" the service's band belongs to u1. For "member" it belongs to a separate user,
    // "lead", and u1 is added to it on the next line.
    service.addBand(kBand, QStringLiteral("The Band"), QStringLiteral("K7MPQ4"),
                    leads ? QStringLiteral("u1") : QStringLiteral("lead"));
    if (!leads) service.addMember(kBand, QStringLiteral("u1"), role, QStringLiteral("Alex"));
    givenMembership(kBand, QStringLiteral("u1"), QStringLiteral("Alex"),
                    role == u"leader" ? MembershipRole::Leader : MembershipRole::Member);
    givenInviteHub(QStringLiteral("The Band"), QStringLiteral("K7MPQ4"));
    // The role comes with the memberships stream, from the database worker.
    pumpUntil([this] { return !hub->state().selectedMemberships.isEmpty(); });
    return hub;
  }

  // Reads the row from the repository and not from the hub's state. The result is dereferenced
  // unchecked, so the row must exist.
  Band storedBand() { return *runTask(repositories->bands().getById(kBand)); }
  // Waits in two stages. Straight after invite() the flag may still be false, and waiting only for
  // false would then end before the operation had begun. The wait for the start is bounded at 500
  // ms.
  void runInvite() {
    hub->invite();
    pumpUntil([this] { return hub->state().inviting; }, std::chrono::milliseconds(500));
    pumpUntil([this] { return !hub->state().inviting; });
    settle();
  }
  // One statement inserts all the rows through a recursive counter. With a count of 4001 it starts
  // at 1 and adds a row while i < 4001, so the ids run from s1 to s4001. The count must be at
  // least 1, because the first row does not depend on it.
  void addRows(const QString& table, int count) {
    const QString columns = table == u"songs" ? QStringLiteral("id, band_id, title, artist, tags_json")
                                              : QStringLiteral("id, band_id, name, entries_json");
    const QString values = table == u"songs" ? QStringLiteral("'s' || i, ?, 'Song', '', '[]'")
                                             : QStringLiteral("'l' || i, ?, 'List', '[]'");
    // The placeholders bind in the order of the text: the count goes to the counter's limit, the
    // band id to band_id. The last argument names the changed table for the streams that watch it.
    runTask(database().customStatement(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) INSERT INTO ") +
            table + QStringLiteral(" (") + columns + QStringLiteral(", updated_at, updated_by, deleted) SELECT ") +
            values + QStringLiteral(", 0, 'u', 0 FROM n"),
        {qint64(count), kBand}, {table}));
  }
  // The dialog is opened by a running task, so this pumps until the route on top shows one. The
  // route is looked up again after the wait, and null comes back if it holds no QvDialog; callers
  // assert on that.
  QvDialog* shownDialog() {
    pumpUntil([this] {
      auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
      return route && route->dialog() && route->dialog()->isVisible();
    });
    auto* route = qobject_cast<DialogRoute*>(navigator->currentRoute());
    return route ? qobject_cast<QvDialog*>(route->dialog()) : nullptr;
  }

  // Declared before the client and the manager, so it is destroyed after them and the service
  // outlives the objects that call it.
  FakeBandService service;
  std::shared_ptr<JoinApiClient> client;
  std::shared_ptr<DeviceBandManager> manager;
};

TEST_F(HubInviteTest, SyncAndInvite_KeepsTheIdGetsACodeRemembersTheNameAndOpensTheNarrowDetail) {
  givenInviteHub(QStringLiteral("The Band"), QString::fromUtf16(kLocalOnlyBandCode), 500);
  ASSERT_FALSE(hub->state().twoPane);
  runInvite();
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/bands")), 1);
  const Band cloud = storedBand();
  EXPECT_TRUE(isServerBacked(cloud));
  EXPECT_EQ(cloud.bandCode.size(), 6);
  ASSERT_NE(service.band(kBand), nullptr) << "the same id in the cloud";
  EXPECT_EQ(service.band(kBand)->code, cloud.bandCode);
  // This key is the new one. ownName.u1 was already set to "Alex" by givenInviteHub, so the next
  // line only shows that it was kept.
  EXPECT_EQ(storedSetting(QStringLiteral("bandOwnName.b1.u1")), QStringLiteral("Alex"));
  EXPECT_EQ(storedSetting(QStringLiteral("ownName.u1")), QStringLiteral("Alex"));
  EXPECT_TRUE(hub->state().narrowDetailOpen);
  // The section of the band as it is now shows its code and the QR of its
  // join link.
  pumpUntil([&] { return hub->selectedBand() && isServerBacked(*hub->selectedBand()); });
  // The test builds its own section from the current band and owns it here, apart from those the
  // hub shows.
  std::unique_ptr<QWidget> section(hub->buildInviteSection(*hub->selectedBand()));
  EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("band-invite-code"))->accessibleName(), cloud.bandCode);
  EXPECT_EQ(section->findChild<BandCodeQr*>()->text(), bandJoinUrl(cloud.bandCode));
}

TEST_F(HubInviteTest, SyncAndInvite_MyBandAlwaysAsksAndACancelLeavesItLocal) {
  givenInviteHub(QStringLiteral("My Band"), QString::fromUtf16(kLocalOnlyBandCode));
  // Called directly because runInvite would wait for an end that cannot come before the dialog is
  // answered.
  hub->invite();
  pumpUntil([this] { return window->findChild<QWidget*>(QStringLiteral("invite-sign-in-dialog")) != nullptr; });
  auto* dialog = window->findChild<QWidget*>(QStringLiteral("invite-sign-in-dialog"));
  ASSERT_NE(dialog, nullptr) << "a signed-in user with a known name is still asked";
  EXPECT_TRUE(hub->state().inviting);
  key(Qt::Key_Escape);
  pumpUntil([this] { return !hub->state().inviting; });
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/bands")), 0);
  EXPECT_FALSE(isServerBacked(storedBand()));
}

TEST_F(HubInviteTest, SyncAndInvite_OverTheCloudLimitsShowsTheLimitAndStaysLocal) {
  struct Case {
    QString table;
    int count;
    QString message;
  };
  // Each count is one over its limit, so the message asks for 4,001 - 4,000 = 1 song, or 401 - 400
  // = 1 setlist, to be moved.
  const std::vector<Case> cases{
      {QStringLiteral("songs"), 4001,
       QStringLiteral("\"The Band\" has 4,001 songs. A synced band holds up to 4,000. Move 1 to Trash first.")},
      {QStringLiteral("setlists"), 401,
       QStringLiteral("\"The Band\" has 401 setlists. A synced band holds up to 400. Move 1 to Trash first.")},
  };
  givenInviteHub(QStringLiteral("The Band"), QString::fromUtf16(kLocalOnlyBandCode));
  for (const Case& c : cases) {
    addRows(c.table, c.count);
    runInvite();
    EXPECT_EQ(bars->currentMessage(), c.message);
    EXPECT_EQ(service.requestCount(QStringLiteral("/v1/bands")), 0);
    EXPECT_FALSE(isServerBacked(storedBand()));
    // The rows must go before the next case: with 4,001 songs left behind, the song limit would
    // still be exceeded while the setlists are tested.
    runTask(database().customStatement(QStringLiteral("DELETE FROM ") + c.table, {}, {c.table}));
  }
}

TEST_F(HubInviteTest, PersistOwnName_KeepsAGuestsNameForTheDeviceAndNoEmailLikeName) {
  givenInviteHub(QStringLiteral("The Band"), QString::fromUtf16(kLocalOnlyBandCode));
  runTask(hub->persistOwnName(kBand, QStringLiteral("  Sam  ")));
  EXPECT_EQ(storedSetting(QStringLiteral("bandOwnName.b1.u1")), QStringLiteral("Sam"));
  EXPECT_EQ(storedSetting(QStringLiteral("ownName.u1")), QStringLiteral("Sam"));
  runTask(hub->persistOwnName(kBand, QStringLiteral("sam@example.com")));
  EXPECT_EQ(storedSetting(QStringLiteral("ownName.u1")), QStringLiteral("Sam")) << "an address is no name";
  // The user changes while the hub is open, and the next call already follows it: a guest's name
  // is kept under "local" and not under the uid g1.
  signIns->user = guest(QStringLiteral("g1"));
  runTask(hub->persistOwnName(kBand, QStringLiteral("Kim")));
  EXPECT_EQ(storedSetting(QStringLiteral("bandOwnName.b1.local")), QStringLiteral("Kim"));
  EXPECT_EQ(storedSetting(QStringLiteral("ownName.local")), QStringLiteral("Kim"));
  EXPECT_EQ(storedSetting(QStringLiteral("ownName.g1")), std::nullopt);
}

TEST_F(HubInviteTest, InviteOnACloudBandOnlyBringsTheSectionIntoViewAlignedToTheTop) {
  givenCloudHub();
  // The detail pane's scroll view, as the pane builds it.
  auto* scroll = new QScrollArea(hub);
  scroll->setObjectName(QStringLiteral("band-detail-scroll"));
  scroll->setWidgetResizable(true);
  auto* column = new QWidget;
  auto* fill = new QVBoxLayout(column);
  fill->addSpacing(700);
  auto* section = new QWidget;
  section->setObjectName(QStringLiteral("band-detail-section"));
  // The height leaves room to scroll: about 700 above and 900 of section make 1,600, less the 300
  // of the viewport gives a range of about 1,300. With a section of 100 the range would end near
  // 500, and the top at 700 could not be reached.
  section->setFixedHeight(900);
  fill->addWidget(section);
  scroll->setWidget(column);
  scroll->setGeometry(0, 0, 400, 300);
  scroll->show();
  settle();
  hub->invite();
  settle();
  EXPECT_EQ(scroll->verticalScrollBar()->value(), section->mapTo(column, QPoint(0, 0)).y());
  // The equality above would also hold as 0 == 0 before any layout, so this proves that the view
  // really moved.
  EXPECT_GT(scroll->verticalScrollBar()->value(), 600);
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/bands")), 0);
  EXPECT_FALSE(hub->state().inviting);
}

TEST_F(HubInviteTest, CopyAndShare_PutTheCodeOrTheInvitationOnTheClipboardWithTheirMessages) {
  givenCloudHub();
  hub->copyCode();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("K7MPQ4"));
  EXPECT_EQ(bars->currentMessage(), QStringLiteral("Band code K7MPQ4 copied"));
  runTask(hub->shareInvite());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Join The Band on Quorvella: ") +
                                                      bandJoinUrl(QStringLiteral("K7MPQ4")) +
                                                      QStringLiteral(" - band code K7MPQ4"));
  // The text above was compared with the output of the same function, so the form of the link is
  // pinned separately here.
  EXPECT_TRUE(bandJoinUrl(QStringLiteral("K7MPQ4")).endsWith(QStringLiteral("/join/K7MPQ4")));
  EXPECT_EQ(bars->currentMessage(), QStringLiteral("Invite copied - paste it into your band's chat"));
  // 3,900 ms is still inside the 4 s, and 200 ms more makes 4,100 ms, just past them.
  timers.advance(std::chrono::milliseconds(3900));
  EXPECT_FALSE(bars->currentMessage().isEmpty());
  timers.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(bars->currentMessage().isEmpty()) << "shown for 4 s";
}

TEST_F(HubInviteTest, CopyShareAndRotateDoNothingForBandsWithoutAUsableCode) {
  struct Case {
    const char* what;
    QString code;
    // Applied once the hub is open, so the change reaches a hub that already shows the band.
    std::function<void(HubInviteTest&)> given;
  };
  const std::vector<Case> cases{
      {"device-local", QString::fromUtf16(kLocalOnlyBandCode), [](HubInviteTest&) {}},
      {"sync off", QStringLiteral("K7MPQ4"), [](HubInviteTest& t) { t.unsynced->flag(kBand); }},
      {"deleted by its manager", QStringLiteral("K7MPQ4"),
       [](HubInviteTest& t) { runTask(t.deleted->markDeleted(kBand)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From the second case on, the hub of the case before is closed and the band row deleted, so
    // the same id can be stored again with another code.
    if (hub) {
      navigator->pop();
      settle();
    }
    runTask(database().customStatement(QStringLiteral("DELETE FROM bands"), {}, {QStringLiteral("bands")}));
    givenInviteHub(QStringLiteral("The Band"), c.code);
    c.given(*this);
    settle();
    hub->copyCode();
    runTask(hub->shareInvite());
    runTask(hub->rotateCode());
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_TRUE(bars->currentMessage().isEmpty());
    EXPECT_EQ(qobject_cast<DialogRoute*>(navigator->currentRoute()), nullptr);
  }
  // Counted after the loop, so it covers all the cases together.
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/rotate")), 0);
}

TEST_F(HubInviteTest, Rotate_AManagerConfirmsAndTheNewCodeShowsWithTheBandRow) {
  givenCloudHub();
  auto rotating = started(hub->rotateCode());
  QvDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->accessibleName(), QStringLiteral("Rotate band code?"));
  snapshot(QStringLiteral("rotate_confirmation"));
  key(Qt::Key_Return);
  pumpUntil([&] { return rotating->finished; });
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/rotate")), 1);
  // Read from the service, as the test cannot know the new code beforehand.
  const QString code = service.band(kBand)->code;
  EXPECT_NE(code, QStringLiteral("K7MPQ4"));
  // The service has the new code before the hub does; the hub's band changes only when the updated
  // row comes through.
  pumpUntil([&] { return hub->selectedBand() && hub->selectedBand()->bandCode == code; });
  std::unique_ptr<QWidget> section(hub->buildInviteSection(*hub->selectedBand()));
  EXPECT_EQ(section->findChild<QWidget*>(QStringLiteral("band-invite-code"))->accessibleName(), code);
  EXPECT_TRUE(bars->currentMessage().isEmpty()) << "no message on success";

  // A cancel asks the service nothing; a member is never asked.
  auto cancelled = started(hub->rotateCode());
  ASSERT_NE(shownDialog(), nullptr);
  key(Qt::Key_Escape);
  pumpUntil([&] { return cancelled->finished; });
  // Still the 1 from the confirmed rotation above.
  EXPECT_EQ(service.requestCount(QStringLiteral("/v1/rotate")), 1);
}

TEST_F(HubInviteTest, Rotate_ANonManagerIsNeverAskedButMayCopy) {
  givenCloudHub(QStringLiteral("member"));
  // Makes sure that the hub knows the role, so that the missing dialog below is due to it and not
  // to a membership still loading.
  ASSERT_TRUE(hub->isMemberDevice());
  // runTask returns only when the task has ended, so a rotation waiting for an answer would not
  // get past this line.
  runTask(hub->rotateCode());
  settle();
  EXPECT_EQ(qobject_cast<DialogRoute*>(navigator->currentRoute()), nullptr);
  hub->copyCode();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("K7MPQ4"));
}

}  // namespace
}  // namespace qv::test
