// Creating, joining and renaming bands from the hub, through the real band
// manager over the library database and the band service on loopback.

#include "band_hub_fixture.h"
#include "sign_in_fakes.h"

#include "band/band_manager_service.h"
#include "band/join_links.h"
#include "band_service/join_api_client.h"
#include "core/background_task.h"
#include "fakes/fake_band_service.h"
#include "menu/text_prompt_dialog.h"
#include "records/local_identity.h"
#include "repositories/band_repository.h"
#include "screens/band_hub/band_name_dialog.h"
#include "screens/band_hub/band_prompts.h"
#include "support/captured_stderr.h"
#include "support/run_task.h"
#include "sync/active_sync_controller.h"
#include "ui/lists/focus_node.h"
#include "ui/qv_dialog.h"
#include "ui/sign_in_provider_tiles.h"
#include "ui/widgets/busy_indicator.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>
#include <QUrl>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

using qv::detail::BandAndNamePromptDialog;

const QString kJoin = u"/v1/join"_s;
const QString kRename = u"/v1/bands/rename"_s;

// Runs the hub against a real DeviceBandManager, so a test sees both ends of a flow: the requests
// the loopback service counted and the rows and settings left in the library. A test usually opens
// the hub with givenHub, begins a flow with start, fills the dialog with type and sends it with
// confirm; `done` then tells whether the flow itself has ended, which is not the same as the
// dialog having answered.
class BandPromptsTest : public BandHubTest {
 protected:
  void SetUp() override {
    BandHubTest::SetUp();
    // LocalIdentity is one instance for the whole process, so it is reset here and again in
    // TearDown; otherwise the identity of one test would reach into the next.
    LocalIdentity::resetForTesting();
    LocalIdentity::instance().markAuthResolved();
    // The designated initializers have to follow the order in which BandManagerInputs declares its
    // members. `repositories` fills two of them, so the manager and the tests look at the same
    // library.
    BandManagerInputs in{.activeBand = activeBand,
                         .activeSync = activeSync,
                         .bandService = std::make_shared<JoinApiClient>(service.baseUrl(), 5000ms),
                         .auth = auth,
                         .repositories = repositories,
                         .deletedBands = deleted,
                         .erasedBands = erased,
                         .erasureStore = nullptr,
                         .bandRepositories = repositories,
                         .unsyncedBands = unsynced};
    // The manager shares the fixture's timers. They have to be set before the next statement moves
    // `in` away.
    in.timers = &timers;
    manager = std::make_shared<DeviceBandManager>(std::move(in));
    // Runs when the hub's inputs are built, not here, and reads the fixture's members at that
    // moment. A test that sets `pendingCode` therefore has to do so before it opens the hub.
    adjustInputs = [this](BandScreenInputs& inputs) {
      inputs.bandManager = manager;
      inputs.termsAcceptance = terms;
      inputs.carryOverFailures = carryOver;
      inputs.nonFatalErrors = [this](std::exception_ptr, const QString&) { ++nonFatalErrors; };
      if (pendingCode) inputs.pendingJoinCode = pendingCode;
    };
    // The band that most tests join. It belongs to "boss" and not to the signed-in "u1", so
    // joining it is a real change of membership.
    service.addBand(u"owls"_s, u"Night Owls"_s, u"K7MPQ4"_s, u"boss"_s);
    signIn(u"u1"_s);
    resizeTo(900, 640);
  }
  // The hub's fixture goes first, then the terms fake is released and the events are drained while
  // the manager still exists, so that work resumed by the release does not run after the manager
  // was dropped.
  void TearDown() override {
    BandHubTest::TearDown();
    terms->release();
    drainEvents();
    manager.reset();
    LocalIdentity::resetForTesting();
  }

  // The token is in place before the user is announced, so that whatever reacts to the new user
  // already finds a token for the same uid.
  void signIn(const QString& uid) {
    AuthUser user;
    user.uid = uid;
    auth->token = FakeBandService::testToken(uid);
    givenUser(user);
  }
  // Starts a flow of the hub; `done` is set when it ended.
  void start(QCoro::Task<> flow) {
    // Each start gets a flag of its own, shared with its detached task. A flow left over from an
    // earlier start can only set the old flag, never end the wait for the new one.
    done = std::make_shared<bool>(false);
    runDetached(u"test flow"_s, finish(std::move(flow), done));
    // Three things end the wait: the flow finished without asking, the band and name dialog
    // stands, or some other QvDialog does, such as the one a rename opens.
    pumpUntil([&] { return *done || dialog() || window->findChild<QvDialog*>(); });
    drainEvents();
  }
  // Static and with parameters by value: both are kept in the coroutine's own frame, so nothing
  // here depends on the caller's variables. If `flow` throws, the flag stays false.
  static QCoro::Task<> finish(QCoro::Task<> flow, std::shared_ptr<bool> out) {
    co_await std::move(flow);
    *out = true;
  }
  // Looked up anew on each call, since a flow may close its dialog and a later one builds another.
  // Null when none is in the window's tree.
  BandAndNamePromptDialog* dialog() const { return window->findChild<BandAndNamePromptDialog*>(); }
  // Selecting everything first makes the keys replace the old text. An empty `text` sends no key
  // and so leaves the old content standing; to empty a field, call clear() on it.
  void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
    drainEvents();
  }
  void enter(QWidget* field) {
    QTest::keyClick(field, Qt::Key_Return);
    drainEvents();
  }
  // Confirms and waits for the dialog to close or to answer with an error.
  void confirm(BandAndNamePromptDialog* d) {
    // A successful confirm destroys the dialog while the events are pumped. The QPointer turns
    // null then, so the condition below does not touch a deleted object.
    QPointer<BandAndNamePromptDialog> shown(d);
    d->confirm();
    drainEvents();
    pumpUntil([&] { return !shown || !shown->submitting(); });
    drainEvents();
  }
  // A text field of the last body the service took on `path`.
  QString lastSent(const QString& path, const QString& field) const {
    // The list is kept in a local because `member` points into it. Without a request on the path,
    // or without the field in its body, the result is an empty string.
    const QList<Value> bodies = service.bodies(path);
    const Value* member = bodies.isEmpty() ? nullptr : bodies.back().member(field);
    return member ? member->toString() : QString();
  }
  // Reads the row from the library and not from the hub's state, so it shows what was stored even
  // before the hub's watch has delivered it.
  std::optional<Band> bandRow(const QString& id) { return runTask(repositories->bands().getById(id)); }

  FakeBandService service;
  std::shared_ptr<ActiveSyncController> activeSync = std::make_shared<ActiveSyncController>();
  std::shared_ptr<HeldTermsAcceptance> terms = std::make_shared<HeldTermsAcceptance>();
  std::shared_ptr<DeviceBandManager> manager;
  // The join code the hub is opened with; unset, the hub's inputs keep their own value.
  std::optional<QString> pendingCode;
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  int nonFatalErrors = 0;
};

// Takes the whole path of a new band: the N key, both messages for empty fields, then a confirm
// with Enter. The result has to stay on the device, so the service must not have been asked.
TEST_F(BandPromptsTest, NewBandIsDeviceLocalActiveAndRemembersTheName) {
  givenHub();
  key(Qt::Key_N);
  pumpUntil([&] { return dialog() != nullptr; });
  // The field takes the focus on the turn after the dialog stands.
  drainEvents();
  BandAndNamePromptDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->spec().title, u"New band"_s);
  EXPECT_EQ(d->spec().confirmLabel, u"Create"_s);
  EXPECT_EQ(QApplication::focusWidget(), d->firstField());

  type(d->firstField(), u"Night Owls"_s);
  type(d->nameField(), u"Sam"_s);
  snapshot(u"band_and_name_create_idle"_s);

  // Cleared directly, as typing nothing would leave the old name. With an empty band name and a
  // name of blanks, one confirm has to show both messages, not just the first.
  d->firstField()->clear();
  type(d->nameField(), u"   "_s);
  confirm(d);
  EXPECT_EQ(d->firstErrorLabel()->text(), u"Enter a band name"_s);
  EXPECT_EQ(d->nameErrorLabel()->text(), u"Enter your name"_s);
  // Typing clears the first field's message; the name's stays until the
  // next confirm.
  type(d->firstField(), u" Night Owls "_s);
  EXPECT_FALSE(d->firstErrorLabel()->isVisible());
  EXPECT_TRUE(d->nameErrorLabel()->isVisible());
  type(d->nameField(), u"Sam"_s);

  enter(d->nameField());
  // The dialog closes, the active band changes and the hub's list arrives in turns of their own,
  // so the wait asks for all three before anything is checked.
  pumpUntil([&] { return !dialog() && activeBand->value() && hub->state().bands.size() == 1; });
  const QList<Band> rows = hub->state().bands;
  ASSERT_EQ(rows.size(), 1);
  // The name was typed as " Night Owls ", so the blanks around it were cut before it was stored.
  EXPECT_EQ(rows.front().name, u"Night Owls"_s);
  EXPECT_EQ(rows.front().bandCode, u"LOCAL1"_s);
  EXPECT_EQ(activeBand->value(), rows.front().id);
  // The name is stored under two keys, one for the user and one for the user in this band:
  // "ownName.u1" and "bandOwnName.<band id>.u1". The writes may end after the dialog closed, hence
  // the wait.
  pumpUntil([&] { return storedSetting(u"ownName.u1"_s).has_value(); });
  EXPECT_EQ(storedSetting(u"bandOwnName."_s + rows.front().id + u".u1"_s), u"Sam"_s);
  EXPECT_EQ(storedSetting(u"ownName.u1"_s), u"Sam"_s);
  EXPECT_EQ(service.requestCount(u"/v1/bands"_s), 0);
  EXPECT_TRUE(hub->listFocus()->hasFocus());
}

// Three spellings of one code have to reach the service as "K7MPQ4"; three wrong ones have to be
// stopped in the dialog.
TEST_F(BandPromptsTest, JoinCodesAndLinksAreUpperCasedAndShortOrForeignOnesNeverReachTheService) {
  givenHub();
  // The host is taken from a link the program itself makes, so the third spelling, with the code
  // in the query, stays on the right host if that changes.
  const QString host = QUrl(bandJoinUrl(u"X"_s)).host();
  for (const QString& typed : {u"k7mpq4"_s, bandJoinUrl(u"k7mpq4"_s), u"https://"_s + host + u"/join?code=k7mpq4"_s}) {
    SCOPED_TRACE(typed.toStdString());
    // The service counts over all rounds, so each round compares with the count before it. Every
    // round sends one request, also the second and third, when the band is already joined.
    const int before = service.requestCount(kJoin);
    start(hub->joinBand());
    BandAndNamePromptDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    type(d->firstField(), typed);
    type(d->nameField(), u"Sam"_s);
    confirm(d);
    pumpUntil([&] { return *done; });
    EXPECT_FALSE(dialog());
    EXPECT_EQ(service.requestCount(kJoin), before + 1);
    EXPECT_EQ(lastSent(kJoin, u"code"_s), u"K7MPQ4"_s);
  }
  EXPECT_EQ(activeBand->value(), u"owls"_s);
  ASSERT_TRUE(bandRow(u"owls"_s).has_value());
  EXPECT_EQ(bandRow(u"owls"_s)->bandCode, u"K7MPQ4"_s);

  start(hub->joinBand());
  BandAndNamePromptDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  // The name is filled in first, so that only the code can hold the confirm back.
  type(d->nameField(), u"Sam"_s);
  const int sent = service.requestCount(kJoin);
  // A good code on a foreign host, then five and seven characters. All three get the same message
  // about the length, the link too.
  for (const QString& typed : {u"https://example.com/join/K7MPQ4"_s, u"K7MPQ"_s, u"K7MPQ42"_s}) {
    SCOPED_TRACE(typed.toStdString());
    type(d->firstField(), typed);
    confirm(d);
    ASSERT_EQ(dialog(), d);
    EXPECT_EQ(d->firstErrorLabel()->text(), u"The band code is 6 characters"_s);
  }
  EXPECT_EQ(service.requestCount(kJoin), sent);
  // A refused code leaves the flow waiting for its dialog. Cancelling ends it within the test.
  d->cancelFromKeyboard();
  pumpUntil([&] { return *done; });
}

// With a code the cursor belongs in the next empty field, the name; without one it belongs in the
// code field. Nothing is sent until the user confirms.
TEST_F(BandPromptsTest, ALinkAtHubOpenPrefillsTheCodeAndFocusesTheName) {
  pendingCode = u"K7MPQ4"_s;
  givenHub();
  pumpUntil([&] { return dialog() != nullptr; });
  BandAndNamePromptDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  drainEvents();
  EXPECT_EQ(d->spec().title, u"Join a band"_s);
  EXPECT_EQ(d->firstField()->text(), u"K7MPQ4"_s);
  EXPECT_EQ(QApplication::focusWidget(), d->nameField());
  EXPECT_EQ(service.requestCount(kJoin), 0);

  // Rejoining a band opens the same dialog without a code.
  d->cancelFromKeyboard();
  // The first dialog has to be gone before the next is opened, or dialog() could still return the
  // old one.
  pumpUntil([&] { return dialog() == nullptr; });
  Band gone;
  gone.id = u"owls"_s;
  gone.bandCode = u"K7MPQ4"_s;
  hub->rejoin(gone);
  pumpUntil([&] { return dialog() != nullptr; });
  drainEvents();
  EXPECT_TRUE(dialog()->firstField()->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), dialog()->firstField());
  dialog()->cancelFromKeyboard();
  pumpUntil([&] { return dialog() == nullptr; });
}

// Follows the name through the join dialog: an empty one moves the focus, blanks are refused, and
// an address is sent but not remembered.
TEST_F(BandPromptsTest, TheNameFieldRulesOfTheJoinDialog) {
  givenHub();
  start(hub->joinBand());
  BandAndNamePromptDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), d->firstField());
  // Typed letters go in upper-cased.
  QTest::keyClicks(d->firstField(), u"k7mpq4"_s);
  EXPECT_EQ(d->firstField()->text(), u"K7MPQ4"_s);
  // Enter in the code field with an empty name moves to the name.
  enter(d->firstField());
  EXPECT_EQ(QApplication::focusWidget(), d->nameField());
  EXPECT_EQ(service.requestCount(kJoin), 0);

  type(d->nameField(), u"   "_s);
  confirm(d);
  EXPECT_EQ(d->nameErrorLabel()->text(), u"Enter your name"_s);
  EXPECT_EQ(service.requestCount(kJoin), 0);

  // An address passes as the display name for the service, yet neither the user's nor the band's
  // own-name setting may keep it.
  type(d->nameField(), u"sam@example.com"_s);
  confirm(d);
  pumpUntil([&] { return *done; });
  ASSERT_EQ(service.requestCount(kJoin), 1);
  EXPECT_EQ(lastSent(kJoin, u"displayName"_s), u"sam@example.com"_s);
  EXPECT_EQ(activeBand->value(), u"owls"_s);
  EXPECT_FALSE(storedSetting(u"ownName.u1"_s).has_value());
  EXPECT_FALSE(storedSetting(u"bandOwnName.owls.u1"_s).has_value());
  // Exactly one call: the confirm refused for its blank name recorded nothing, the one that joined
  // recorded the terms for u1.
  EXPECT_EQ(terms->calls, (QStringList{u"terms: record (u1)"_s}));
  QString sentence;
  for (const UrlTextPart& part : termsAgreementParts(false, u"https://site"_s, TermsWording::joining))
    sentence += part.text;
  EXPECT_EQ(sentence, u"By joining you agree to the Terms and Privacy Policy."_s);
}

// Two failures, one from the service and one from the library after the service agreed. Both have
// to leave the same dialog open with the fields usable, so the user can try again.
TEST_F(BandPromptsTest, JoinFailuresStayUnderTheCodeField) {
  givenHub();
  start(hub->joinBand());
  BandAndNamePromptDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  // No band was added with this code, so the refusal comes from the service and not from the
  // length check.
  type(d->firstField(), u"zzzzzz"_s);
  EXPECT_EQ(d->firstField()->text(), u"ZZZZZZ"_s);
  type(d->nameField(), u"Sam"_s);
  confirm(d);
  ASSERT_EQ(dialog(), d);
  EXPECT_FALSE(d->submitting());
  EXPECT_EQ(d->firstErrorLabel()->text(), u"That band code is not valid - check it and try again."_s);
  EXPECT_FALSE(d->nameErrorLabel()->isVisible());
  EXPECT_TRUE(d->firstField()->isEnabled());
  snapshot(u"band_and_name_join_error"_s);

  // Joined on the service, but the library refuses the membership.
  runTask(
      database().customStatement(u"CREATE TRIGGER refuse_membership BEFORE INSERT ON memberships "
                                 u"BEGIN SELECT RAISE(ABORT, 'membership refused'); END"_s,
                                 {}, {}));
  CapturedStderr log;
  type(d->firstField(), u"K7MPQ4"_s);
  confirm(d);
  ASSERT_EQ(dialog(), d);
  EXPECT_EQ(d->firstErrorLabel()->text(),
            u"You joined the band, but this device couldn't finish saving it. Tap Join again with the same code."_s);
  // One error for both attempts together: the wrong code is an answer to the user and is not
  // reported, the failed save is.
  EXPECT_EQ(nonFatalErrors, 1);
  EXPECT_TRUE(log.text().contains(u"Join local phase failed: "_s)) << log.text().toStdString();
  EXPECT_FALSE(*done);
  d->cancelFromKeyboard();
  pumpUntil([&] { return *done; });
}

TEST_F(BandPromptsTest, WhileSubmittingTheDialogCannotBeLeftOrConfirmedAgain) {
  givenHub();
  ValueMap answer;
  answer.set(u"bandId"_s, u"owls"_s);
  answer.set(u"name"_s, u"Night Owls"_s);
  answer.set(u"role"_s, u"member"_s);
  LoopbackHttpServer::Route slow = FakeBandService::json(200, answer);
  // Long enough to look at the dialog while the request is still under way. The answer is written
  // by hand because the route replaces the service's own.
  slow.delay = 600ms;
  service.answerNext(kJoin, slow);
  start(hub->joinBand(u"K7MPQ4"_s));
  BandAndNamePromptDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  type(d->nameField(), u"Sam"_s);
  // Calls the dialog directly: the fixture's confirm() would wait until submitting is over, and
  // the state to be checked would be gone.
  d->confirm();
  drainEvents();
  ASSERT_TRUE(d->submitting());
  EXPECT_FALSE(d->firstField()->isEnabled());
  EXPECT_FALSE(d->nameField()->isEnabled());
  EXPECT_NE(d->findChild<BusyIndicator*>(), nullptr);
  snapshot(u"band_and_name_join_submitting"_s);
  // Neither the cancel nor the second confirm may have an effect. The dialog still stands below,
  // and one request in total is counted at the end.
  d->cancelFromKeyboard();
  d->confirm();
  drainEvents();
  EXPECT_EQ(dialog(), d);
  pumpUntil([&] { return *done; });
  EXPECT_EQ(service.requestCount(kJoin), 1);
  EXPECT_EQ(activeBand->value(), u"owls"_s);
}

TEST_F(BandPromptsTest, RenamingToTheSameNameMakesNoCallAndANewNameGoesToTheService) {
  service.addBand(u"b1"_s, u"Alpha"_s, u"C0DE42"_s, u"u1"_s);
  givenBand(u"b1"_s, u"Alpha"_s);
  givenMembership(u"b1"_s, u"u1"_s, u"Sam"_s, MembershipRole::Leader);
  givenBand(u"local"_s, u"Garage"_s, u"LOCAL1"_s);
  givenHub();
  // Each call reads the band's row afresh, so a second rename starts from the name the first one
  // stored. The wait includes the hub's busy state, because the rename goes on after the prompt
  // closed.
  auto rename = [&](const QString& id, const QString& typed) {
    start(hub->renameBand(*bandRow(id)));
    auto* field = window->findChild<QLineEdit*>(u"text-prompt-field"_s);
    ASSERT_NE(field, nullptr);
    type(field, typed);
    enter(field);
    pumpUntil([&] { return *done && !hub->busy(); });
  };
  // Trimmed, this is the name the band already has, so neither the service nor the row is touched.
  rename(u"b1"_s, u"  Alpha "_s);
  EXPECT_EQ(service.requestCount(kRename), 0);
  EXPECT_EQ(bandRow(u"b1"_s)->name, u"Alpha"_s);

  rename(u"b1"_s, u" Beta "_s);
  ASSERT_EQ(service.requestCount(kRename), 1);
  EXPECT_EQ(lastSent(kRename, u"name"_s), u"Beta"_s);
  EXPECT_EQ(bandRow(u"b1"_s)->name, u"Beta"_s);

  rename(u"local"_s, u"Basement"_s);
  // Still the one request from "Beta": a band with the local code is renamed in the library alone.
  EXPECT_EQ(service.requestCount(kRename), 1);
  EXPECT_EQ(bandRow(u"local"_s)->name, u"Basement"_s);
}

// Asks the hub first, with the facts set up in the real stores, then the plain rule with facts
// given by hand.
TEST_F(BandPromptsTest, WhoMayRenameABand) {
  // The service knows the cloud bands, so that the hub's bootstrap keeps
  // them synced.
  service.addBand(u"b1"_s, u"Alpha"_s, u"C0DE42"_s, u"u1"_s);
  service.addBand(u"b2"_s, u"Beta"_s, u"BBBB22"_s, u"boss"_s);
  service.addMember(u"b2"_s, u"u1"_s, u"contributor"_s);
  givenBand(u"b1"_s, u"Alpha"_s);
  givenMembership(u"b1"_s, u"u1"_s, u"Sam"_s, MembershipRole::Leader);
  givenBand(u"b2"_s, u"Beta"_s, u"BBBB22"_s);
  givenMembership(u"b2"_s, u"u1"_s, u"Sam"_s, MembershipRole::Contributor);
  givenBand(u"local"_s, u"Garage"_s, u"LOCAL1"_s);
  givenActiveBand(u"b1"_s);
  givenHub();
  // The hub's bootstrap ends by choosing an active band when none is stored:
  // it settles before the test switches bands or marks one deleted.
  pumpUntil([&] { return hub->state().deletionRestore.isFinished(); });
  pumpUntil([&] { return hub->state().selectedMemberships.size() == 1; });
  EXPECT_TRUE(hub->canRename(bandRow(u"b1"_s)));
  EXPECT_TRUE(hub->canRename(bandRow(u"local"_s)));
  EXPECT_FALSE(hub->canRename(std::nullopt));
  // The flag is taken back before the next fact is set, so each refusal has one cause. The
  // deletion mark stays, which is why the test goes on with b2.
  carryOver->flag(u"b1"_s);
  EXPECT_FALSE(hub->canRename(bandRow(u"b1"_s)));
  carryOver->unflag(u"b1"_s);
  runTask(deleted->markDeleted(u"b1"_s));
  EXPECT_FALSE(hub->canRename(bandRow(u"b1"_s)));

  givenActiveBand(u"b2"_s);
  // The id shows that the watch has moved to b2, the rows that its first answer came. Before both
  // hold, the contributor role is not yet known to the hub.
  pumpUntil([&] { return hub->state().membershipsBandId == u"b2"_s && !hub->state().selectedMemberships.isEmpty(); });
  EXPECT_FALSE(hub->canRename(bandRow(u"b2"_s)));
  // A cloud band this device no longer syncs is local-only here.
  unsynced->flag(u"b2"_s);
  EXPECT_TRUE(hub->canRename(bandRow(u"b2"_s)));

  using qv::detail::DetailPaneRenameFacts;
  struct Case {
    DetailPaneRenameFacts facts;
    bool may;
  };
  // Facts not named keep their defaults, and with defaults alone renaming is allowed. `localOnly`
  // outweighs `nonManager`; each of the other four facts is enough to forbid it.
  for (const Case& c : {Case{{.localOnly = true, .nonManager = true}, true}, Case{{}, true},
                        Case{{.nonManager = true}, false}, Case{{.carryOverFailed = true}, false},
                        Case{{.unsynced = true}, false}, Case{{.deletedByManager = true}, false}})
    EXPECT_EQ(qv::detail::detailPaneCanRename(c.facts), c.may);
}

}  // namespace
