// The hub's commands through its real shortcut scope and global menu rows:
// which keys start which action and which menu rows show, by the edge
// cases of the hub's command table.

#include "band_hub_fixture.h"

#include "keyboard/shortcut_registry.h"
#include "menu/global_menu_controller.h"
#include "screens/band_hub/band_hub_commands.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Only the id and the guest flag are set; the other fields keep their defaults, so a test here
// depends on nothing else about the user.
AuthUser user(const QString& uid, bool guest) {
  AuthUser u;
  u.uid = uid;
  u.isAnonymous = guest;
  return u;
}

class BandHubCommandsTest : public BandHubTest {
 protected:
  // Each callback appends its own name to `started`, so the effect of a key press can be compared
  // as a plain list. The lambdas hold `this`, so they may only run while the fixture lives.
  BandHubActions recording() {
    auto record = [this](QString name) { return [this, name] { started << name; }; };
    BandHubActions a;
    a.newBand = record(u"new"_s);
    a.joinBand = record(u"join"_s);
    a.renameBand = record(u"rename"_s);
    a.invite = record(u"invite"_s);
    a.copyCode = record(u"copy"_s);
    a.shareInvite = record(u"share"_s);
    a.rotateCode = record(u"rotate"_s);
    a.deleteOrLeave = record(u"delete"_s);
    a.backupLibrary = record(u"backup"_s);
    a.restoreLibrary = record(u"restore"_s);
    a.openCloudBackup = record(u"cloudBackup"_s);
    a.signInWithGoogle = record(u"google"_s);
    a.signInWithEmail = record(u"email"_s);
    a.signInWithApple = record(u"apple"_s);
    a.upgrade = record(u"upgrade"_s);
    a.emailPreferences = record(u"emailPreferences"_s);
    a.signOut = record(u"signOut"_s);
    a.showManageMenu = record(u"manage"_s);
    return a;
  }
  // The rows are built anew from the hub's present commands at each call, so call it after the
  // state under test has arrived.
  QStringList menuLabels() {
    QStringList labels;
    for (const GlobalMenuItem& item : toMenuItems(hub->commands(), hub)) labels << item.label;
    return labels;
  }
  // The actions the keys started, in order.
  QStringList afterKeys(const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>& keys) {
    // Cleared first, so that the answer holds only what these keys started and not what an earlier
    // call left behind.
    started.clear();
    for (const auto& [k, modifiers] : keys) key(k, modifiers);
    return started;
  }
  QStringList started;
};

const auto kNone = Qt::NoModifier;
const auto kShift = Qt::ShiftModifier;

TEST_F(BandHubCommandsTest, SignedOutTheSignInKeysStartAndTheAccountRowsAreAbsent) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenHub(recording());
  // Four keys give three names: G, Shift+M and Shift+A each start a sign-in, and U, the upgrade
  // key, adds nothing while nobody is signed in. Comparing the whole list proves the silence of U
  // as well.
  EXPECT_EQ(afterKeys({{Qt::Key_G, kNone}, {Qt::Key_M, kShift}, {Qt::Key_A, kShift}, {Qt::Key_U, kNone}}),
            (QStringList{u"google"_s, u"email"_s, u"apple"_s}));
  const QStringList menu = menuLabels();
  for (const QString& absent : {u"Sign in to back up"_s, u"Email preferences"_s, u"Sign out"_s, u"Cloud backup..."_s})
    EXPECT_FALSE(menu.contains(absent)) << absent.toStdString();
  EXPECT_TRUE(menu.contains(u"Settings"_s));
}

TEST_F(BandHubCommandsTest, AGuestGetsTheUpgradeAndNotTheProviderSignIns) {
  givenBand(u"a"_s, u"Alpha"_s);
  // The user is put in place before the hub is built, so nothing needs to go through the state
  // stream as it does in givenUser.
  auth->user = user(u"guest"_s, true);
  givenHub(recording());
  // G and Shift+A are silent for a guest, so the four presses leave just the upgrade and the email
  // sign-in, in the order their keys were pressed.
  EXPECT_EQ(afterKeys({{Qt::Key_G, kNone}, {Qt::Key_A, kShift}, {Qt::Key_U, kNone}, {Qt::Key_M, kShift}}),
            (QStringList{u"upgrade"_s, u"email"_s}));
  const QStringList menu = menuLabels();
  EXPECT_TRUE(menu.contains(u"Sign in to back up"_s));
  EXPECT_TRUE(menu.contains(u"Sign out"_s));
  EXPECT_FALSE(menu.contains(u"Email preferences"_s));
  EXPECT_FALSE(menu.contains(u"Cloud backup..."_s));
}

TEST_F(BandHubCommandsTest, ALocalBandHasNoCodeCommandsButInvites) {
  // The code LOCAL1 makes this a local band; the fixture's default code stands for a band that has
  // a code to copy, share and rotate.
  givenBand(u"a"_s, u"Alpha"_s, u"LOCAL1"_s);
  givenHub(recording());
  // C, S and R would copy, share and rotate. They start nothing here, so I, pressed last, is the
  // sole entry.
  EXPECT_EQ(afterKeys({{Qt::Key_C, kNone}, {Qt::Key_S, kNone}, {Qt::Key_R, kNone}, {Qt::Key_I, kNone}}),
            (QStringList{u"invite"_s}));
  const QStringList menu = menuLabels();
  EXPECT_FALSE(menu.contains(u"Copy band code"_s));
  EXPECT_FALSE(menu.contains(u"Share invite"_s));
  EXPECT_FALSE(menu.contains(u"Rotate band code"_s));
  EXPECT_TRUE(menu.contains(u"Sync & invite..."_s));
  EXPECT_TRUE(menu.contains(u"Delete this band..."_s));
}

TEST_F(BandHubCommandsTest, AMemberDeviceLeavesAndCannotRotate) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenMembership(u"a"_s, u"me"_s, u"Sam"_s, MembershipRole::Member);
  givenMembership(u"a"_s, u"boss"_s, u"Kim"_s, MembershipRole::Leader);
  auth->user = user(u"me"_s, false);
  givenHub(recording());
  // givenHub waits for the band list alone. The roles come from the memberships, so without this
  // wait the commands could be read before the hub knows that this user is a plain member.
  pumpUntil([this] { return hub->state().selectedMemberships.size() == 2; });
  EXPECT_EQ(afterKeys({{Qt::Key_R, kNone}, {Qt::Key_C, kNone}}), (QStringList{u"copy"_s}));
  // Kept in a named vector because the iterator found below points into it and its icon is read
  // afterwards.
  const std::vector<GlobalMenuItem> items = toMenuItems(hub->commands(), hub);
  const auto leave = std::find_if(items.begin(), items.end(),
                                  [](const GlobalMenuItem& item) { return item.label == u"Leave this band..."_s; });
  // This must stop the test on failure, since the next line reads through the iterator.
  ASSERT_NE(leave, items.end());
  EXPECT_EQ(leave->icon, ViewIcon::logout);
}

TEST_F(BandHubCommandsTest, ABandDeletedByItsManagerIsRemovedAndNotInvited) {
  givenBand(u"a"_s, u"Alpha"_s);
  // Marked before the hub is built, so its first commands already see the deletion.
  runTask(deleted->markDeleted(u"a"_s));
  givenHub(recording());
  EXPECT_TRUE(afterKeys({{Qt::Key_I, kNone}}).isEmpty());
  const QStringList menu = menuLabels();
  EXPECT_TRUE(menu.contains(u"Remove from this device..."_s));
  EXPECT_FALSE(menu.contains(u"Sync & invite..."_s));
}

TEST_F(BandHubCommandsTest, WithoutBandsOnlyTheCommandsThatNeedNoBandWork) {
  givenHub(recording());
  EXPECT_EQ(afterKeys({{Qt::Key_N, kNone},
                       {Qt::Key_J, kNone},
                       {Qt::Key_Delete, kNone},
                       {Qt::Key_F10, kShift},
                       {Qt::Key_I, kNone},
                       {Qt::Key_G, kNone}}),
            (QStringList{u"new"_s, u"join"_s, u"google"_s}));
  const QStringList menu = menuLabels();
  EXPECT_TRUE(menu.contains(u"Backup library..."_s));
  EXPECT_TRUE(menu.contains(u"Restore from backup..."_s));
  EXPECT_TRUE(menu.contains(u"Settings"_s));
  EXPECT_FALSE(menu.contains(u"Delete this band..."_s));
}

TEST_F(BandHubCommandsTest, ResizingAcrossTheTwoPaneWidthRegistersTheRowsOfTheNewLayout) {
  givenBand(u"a"_s, u"Alpha"_s);
  givenHub(recording());
  // Reads the registry afresh at each call, so the same lambda shows the rows before and after the
  // resize.
  auto descriptions = [] {
    QStringList out;
    for (const ShortcutEntry& entry : AppShortcutRegistry::forScreen(u"Band Hub"_s)) out << entry.description;
    return out;
  };
  // The fixture's window starts wide enough for two panes; the width of 600 below brings the
  // narrow layout.
  EXPECT_TRUE(descriptions().contains(u"Pick a band (the panel shows it)"_s));
  resizeTo(600);
  drainEvents();
  EXPECT_TRUE(descriptions().contains(u"Close the details, back to your bands"_s));
  EXPECT_FALSE(descriptions().contains(u"Pick a band (the panel shows it)"_s));
}

// Needs no hub: the commands are built from default facts and empty actions, and just their ids
// and key activators are looked at.
TEST(BandHubCommandList, DeleteDoesNotRepeatHeldLettersDoAndAMissingIdFails) {
  Command settings;
  settings.id = u"app.settings"_s;
  const std::vector<Command> commands = bandHubCommands([] { return BandHubCommandFacts{}; }, {}, settings);
  for (const Command& command : commands) {
    for (const KeyActivator& activator : command.activators)
      EXPECT_EQ(activator.includeRepeats, command.id != u"band.deleteOrLeave"_s) << command.id.toStdString();
  }
  QWidget context;
  // The full list goes first, so the failure below can come only from the command that is taken
  // out.
  EXPECT_NO_THROW(bandHubShortcutEntries(commands, &context, true));
  // Dropping the first command takes out band.new, the id that the expected message names.
  std::vector<Command> lacking(commands.begin() + 1, commands.end());
  try {
    bandHubShortcutEntries(lacking, &context, true);
    ADD_FAILURE() << "no failure";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), u"missing command: band.new"_s);
  }
}

}  // namespace
