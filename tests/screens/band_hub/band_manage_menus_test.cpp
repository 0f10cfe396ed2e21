// The hub's band menu, account menu and access cards as the user meets
// them: opened menus are read row by row, and choices run what the rows
// name.

#include "band_removal_fixture.h"

#include "band/band_id_sets.h"
#include "repositories/settings_repository.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/band_access_cards.h"
#include "screens/band_hub/band_manage_menus.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "sync/sync_now_controller.h"
#include "ui/foundation/navigator.h"
#include "ui/popup_menu_surface.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/section_card.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Opens the hub's menus and cards and checks which rows and buttons they offer and what a choice
// sets off. A popup is looked up in the window by object name once pending events have run, and
// the result is null when none is open. Its rows are compared by accessible name and in order,
// then one is clicked. Recording callbacks append their names to `started`, so a test can tell
// which action ran and how often. Some tests place a menu built from hand-made inputs on a page of
// its own, others go through the hub with its real bands and user.
PopupMenuSurface* openSurface(QWidget* window, const QString& name) {
  drainEvents();
  return dynamic_cast<PopupMenuSurface*>(window->findChild<QWidget*>(name));
}

// A null surface gives an empty list, so a menu that failed to open shows up as a failed
// comparison, not a crash.
QStringList rowLabels(PopupMenuSurface* surface) {
  QStringList labels;
  if (surface)
    for (PopupMenuRow* row : surface->rows()) labels << row->accessibleName();
  return labels;
}

// Needs a surface that is not null. It returns straight after the click, because the loop must not
// go on over rows that may be gone once the menu has closed.
void choose(PopupMenuSurface* surface, const QString& label) {
  for (PopupMenuRow* row : surface->rows())
    if (row->accessibleName() == label) {
      QTest::mouseClick(row, Qt::LeftButton);
      drainEvents();
      return;
    }
  // Records the failure without ending the test, so the checks after it still run.
  ADD_FAILURE() << "no row " << label.toStdString();
}

class HubMenusTest : public BandRemovalTest {
 protected:
  // A page on the navigator holding `view` at the top.
  QWidget* givenPage(QWidget* view, int margin = 16) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->addWidget(view);
    // The stretch takes the spare height, which keeps `view` at its own height at the top.
    column->addStretch(1);
    navigator->push(page);
    drainEvents();
    return page;
  }
  // The hub's band menu, put into the detail side, which it will have.
  // The band menu in the detail pane's header.
  BandManageMenu* menuInDetail() {
    drainEvents();
    // Searching inside the pane keeps a band menu elsewhere in the window from being taken for
    // this one. The result is null when there is no detail pane or it holds no menu.
    auto* pane = window->findChild<QWidget*>(u"band-detail-scroll"_s);
    return pane ? pane->findChild<BandManageMenu*>() : nullptr;
  }
  // Names in the order their callbacks ran. Nothing clears it within a test, so two choices in a
  // row leave two entries.
  QStringList started;
  std::function<void()> record(const QString& name) {
    // Holds a pointer to the fixture, so the callback must not run after the test has ended;
    // `name` is copied.
    return [this, name] { started << name; };
  }
};

// `rows` must be in menu order and end with the delete, leave or remove row, since the test clicks
// the last one. `name` also becomes part of the test's name and the image's file name, hence
// letters and underscores.
struct BandMenuCase {
  const char* name;
  BandManageMenuInputs inputs;
  QStringList rows;
};

class BandMenuRows : public HubMenusTest, public ::testing::WithParamInterface<BandMenuCase> {};

TEST_P(BandMenuRows, EachRowShowsOnlyWhereItApplies) {
  const BandMenuCase& c = GetParam();
  givenLocalBand();
  givenHub();
  // The parameters are built before any fixture exists, so the callbacks that write to `started`
  // can only be added here, to a copy.
  BandManageMenuInputs in = c.inputs;
  in.onRename = record(u"rename"_s);
  in.onDeleteOrLeave = record(u"remove"_s);
  auto* menu = new BandManageMenu(in);
  givenPage(menu);
  QTest::mouseClick(menu->button(), Qt::LeftButton);
  PopupMenuSurface* surface = openSurface(window.get(), u"band-manage-menu-items"_s);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(rowLabels(surface), c.rows);
  writeTestImage(window->grab().toImage(), u"band_hub", u"band_menu_"_s + QString::fromLatin1(c.name));
  choose(surface, c.rows.back());
  // Delete, leave and remove from this device are three labels for one callback, so each case
  // expects the same single entry.
  EXPECT_EQ(started, QStringList{u"remove"_s});
}

// The fullest set of inputs, which the local-only and member cases then cut down. An empty lambda
// is enough to make a logo row appear; a handler left as `{}` hides it.
BandManageMenuInputs cloudManager() {
  BandManageMenuInputs in;
  in.canRename = true;
  in.canReSync = true;
  in.onSetLogo = [] {};
  in.onRemoveLogo = [] {};
  in.onReSync = [] {};
  return in;
}

INSTANTIATE_TEST_SUITE_P(
    Bands, BandMenuRows,
    ::testing::Values(BandMenuCase{"manager",
                                   cloudManager(),
                                   {u"Band logo..."_s, u"Remove band logo"_s, u"Rename this band..."_s,
                                    u"Re-sync this band"_s, u"Delete this band..."_s}},
                      BandMenuCase{"local_only",
                                   [] {
                                     BandManageMenuInputs in = cloudManager();
                                     // `canReSync` is still true from `cloudManager`, yet the
                                     // re-sync row is expected to go: being local-only outweighs
                                     // it.
                                     in.localOnly = true;
                                     in.onRemoveLogo = {};
                                     return in;
                                   }(),
                                   {u"Band logo..."_s, u"Rename this band..."_s, u"Delete this band..."_s}},
                      BandMenuCase{"member",
                                   [] {
                                     BandManageMenuInputs in = cloudManager();
                                     in.canRename = false;
                                     // Turns the last row from deleting the band into leaving it.
                                     // Renaming and the logo rows are taken away separately around
                                     // it.
                                     in.memberDevice = true;
                                     in.onSetLogo = {};
                                     in.onRemoveLogo = {};
                                     return in;
                                   }(),
                                   {u"Re-sync this band"_s, u"Leave this band..."_s}},
                      BandMenuCase{"gone_upstream",
                                   [] {
                                     // Starts from the defaults, so there is nothing to rename,
                                     // re-sync or give a logo. With both flags set, `goneUpstream`
                                     // decides the label: remove from this device, not leave.
                                     BandManageMenuInputs in;
                                     in.memberDevice = true;
                                     in.goneUpstream = true;
                                     return in;
                                   }(),
                                   {u"Remove from this device..."_s}}),
    [](const ::testing::TestParamInfo<BandMenuCase>& info) { return std::string(info.param.name); });

// A member's band that this device no longer syncs, current and with a
// sync handler: local-only, so no re-sync; Shift+F10 opens the menu and its
// last row starts the leave.
TEST_F(HubMenusTest, TheHubsBandMenu_FollowsTheBand_AndOpensFromTheKeyboard) {
  givenCloudBand(u"u1"_s, MembershipRole::Member);
  auto syncNow = std::make_shared<SyncNowController>();
  syncNow->setHandler(SyncNowHandler([] {}));
  // Keeps the fixture's own adjustment and runs it first, so the sync handler is added to its
  // inputs and does not replace them.
  const auto previous = adjustInputs;
  adjustInputs = [&](BandScreenInputs& inputs) {
    previous(inputs);
    inputs.syncNow = syncNow;
  };
  signIn(u"u1"_s);
  BandHubActions actions;
  actions.renameBand = record(u"rename"_s);
  // Allows renaming whatever the role, which is why this member's menu has a rename row while the
  // member case above has none.
  actions.canRename = [](const Band&) { return true; };
  openHub(std::move(actions));
  // Switched off after the bootstrap, which would switch it on again.
  runTask(repositories->settings().set(u"unsyncedBandIds"_s, kRemovalBand));
  unsynced->setValue({kRemovalBand});
  drainEvents();
  BandManageMenu* menu = menuInDetail();
  EXPECT_TRUE(menu->button()->isEnabled());
  EXPECT_EQ(menu->button()->toolTip(), u"Band actions (Shift+F10 or Menu)"_s);
  givenHintsOff();
  EXPECT_EQ(menu->button()->toolTip(), u"Band actions"_s) << "the keys go with the hints";

  key(Qt::Key_F10, Qt::ShiftModifier);
  PopupMenuSurface* surface = openSurface(window.get(), u"band-manage-menu-items"_s);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(rowLabels(surface), (QStringList{u"Rename this band..."_s, u"Leave this band..."_s}));
  writeTestImage(window->grab().toImage(), u"band_hub", u"band_menu_from_keyboard"_s);
  choose(surface, u"Leave this band..."_s);
  waitForDialog(u"Leave The Band?"_s);
  // Choosing the row only asks. Backing out of the dialog must leave the band's row undeleted.
  key(Qt::Key_Escape);
  settle();
  EXPECT_FALSE(bandRow(kRemovalBand)->deleted);
}

TEST_F(HubMenusTest, BothMenusWaitWhileTheHubIsBusy) {
  givenLocalBand();
  givenHub();
  auto* bandMenu = new BandManageMenu({.busy = true});
  auto* accountMenu = new ManageMenu({.busy = true});
  auto* row = new QWidget;
  auto* fill = new QHBoxLayout(row);
  fill->addWidget(bandMenu);
  fill->addWidget(accountMenu);
  givenPage(row);
  EXPECT_FALSE(bandMenu->button()->isEnabled());
  EXPECT_FALSE(accountMenu->button()->isEnabled());
  // A disabled button ignores the click. `openSurface` drains events before it looks, so a popup
  // that was merely late would still be found.
  QTest::mouseClick(bandMenu->button(), Qt::LeftButton);
  EXPECT_EQ(openSurface(window.get(), u"band-manage-menu-items"_s), nullptr);
}

// `dots` says whether the button is expected to be the icon button; otherwise it carries the word.
struct StripWidthCase {
  int width;
  bool dots;
};

class AccountMenuButton : public HubMenusTest, public ::testing::WithParamInterface<StripWidthCase> {};

TEST_P(AccountMenuButton, IsTheWordManageFrom480AndThreeDotsBelow) {
  const StripWidthCase& c = GetParam();
  givenLocalBand();
  signIn(u"u1"_s);
  // Sized before the hub opens, so the strip is laid out at this width from the start.
  resizeTo(c.width);
  givenHub();
  drainEvents();
  qv::detail::AccountStrip* strip = hub->accountStrip();
  ASSERT_NE(strip, nullptr);
  // The width that matters is the strip's own. If it differed from the window's, the case would
  // check another width than the one it names.
  ASSERT_EQ(strip->width(), c.width);
  auto* menu = strip->findChild<ManageMenu*>();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(dynamic_cast<IconButton*>(menu->button()) != nullptr, c.dots);
  EXPECT_GE(menu->button()->height(), 44);
  EXPECT_TRUE(menu->button()->isEnabled());
  writeTestImage(window->grab().toImage(), u"band_hub", u"account_menu_button_"_s + QString::number(c.width));
}

// The two sides of the limit: 479 must still give the dots, 480 already the word.
INSTANTIATE_TEST_SUITE_P(Widths, AccountMenuButton,
                         ::testing::Values(StripWidthCase{479, true}, StripWidthCase{480, false}),
                         [](const ::testing::TestParamInfo<StripWidthCase>& info) {
                           return std::to_string(info.param.width);
                         });

TEST_F(HubMenusTest, TheAccountMenu_OffersTheGuestTheUpgradeAndAnAccountItsEmails) {
  givenLocalBand();
  signIn(u"u1"_s);
  BandHubActions actions;
  actions.deleteAccount = record(u"deleteAccount"_s);
  actions.signOut = record(u"signOut"_s);
  givenHub(std::move(actions));
  // Finds the menu again on each call, so no pointer is kept across a change of user that may
  // rebuild the strip.
  auto open = [&] {
    auto* menu = hub->accountStrip()->findChild<ManageMenu*>();
    QTest::mouseClick(menu->button(), Qt::LeftButton);
    return openSurface(window.get(), u"account-manage-menu-items"_s);
  };
  PopupMenuSurface* surface = open();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(rowLabels(surface),
            (QStringList{u"Email preferences"_s, u"Support & feedback"_s, u"Sign out"_s, u"Delete account"_s}));
  writeTestImage(window->grab().toImage(), u"band_hub", u"account_menu_open"_s);
  choose(surface, u"Delete account"_s);
  drainEvents();
  EXPECT_TRUE(hub->accountStrip()->findChild<ManageMenu*>()->button()->hasFocus())
      << "the focus is back on the menu's button";
  surface = open();
  choose(surface, u"Sign out"_s);
  EXPECT_EQ(started, (QStringList{u"deleteAccount"_s, u"signOut"_s}));
  choose(open(), u"Support & feedback"_s);
  // The page is opened some time after the click, so the launcher is polled before its address is
  // read.
  pumpUntil([&] { return !launcher.opened.isEmpty(); });
  ASSERT_EQ(launcher.opened.size(), 1);
  EXPECT_TRUE(launcher.opened.front().query().startsWith(u"message="_s)) << "the support page, prefilled";

  // Swaps the user under the open hub. The email row must give way to the sign-in row, while the
  // other three stay as they were.
  auth->send(AuthUser{.uid = u"g1"_s, .isAnonymous = true});
  drainEvents();
  EXPECT_EQ(rowLabels(open()),
            (QStringList{u"Sign in to back up"_s, u"Support & feedback"_s, u"Sign out"_s, u"Delete account"_s}));
  writeTestImage(window->grab().toImage(), u"band_hub", u"account_menu_guest"_s);
}

TEST_F(HubMenusTest, TheRejoinCard_OpensTheJoinDialogOrTheGivenRejoin_AndWaitsWhileBusy) {
  givenCloudBand(u"u1"_s, MembershipRole::Member);
  BandHubActions actions;
  actions.joinBand = record(u"join"_s);
  openHub(std::move(actions));
  QStringList rejoined;
  // Same band twice: this section gets its own rejoin callback, the next has none and falls back
  // to the hub's `joinBand`.
  QWidget* given = hub->buildRejoinSection(*hub->selectedBand(), [&](const Band& band) { rejoined << band.id; });
  auto* plain = static_cast<RejoinSection*>(hub->buildRejoinSection(*hub->selectedBand()));
  auto* column = new QWidget;
  auto* fill = new QVBoxLayout(column);
  SectionCardOptions options;
  options.title = u"Rejoin"_s;
  fill->addWidget(new SectionCard(options, plain));
  fill->addWidget(given);
  fill->addWidget(new RejoinSection({.busy = true}));
  givenPage(column);
  writeTestImage(window->grab().toImage(), u"band_hub", u"rejoin_card"_s);
  QTest::mouseClick(plain->button(), Qt::LeftButton);
  QTest::mouseClick(static_cast<RejoinSection*>(given)->button(), Qt::LeftButton);
  // One entry in each list shows that the two paths stay apart: the given callback replaces
  // `joinBand` and does not run beside it.
  EXPECT_EQ(started, QStringList{u"join"_s});
  EXPECT_EQ(rejoined, QStringList{kRemovalBand});
  // `back()` is the section added last, the one built busy.
  EXPECT_FALSE(column->findChildren<RejoinSection*>().back()->button()->isEnabled());
}

TEST_F(HubMenusTest, TheContributorCard_OpensTheUpgradeChooserBelowItsButton) {
  givenCloudBand(u"g1"_s, MembershipRole::Contributor);
  // Must be the same id as the membership's, and set before the hub opens, so that the contributor
  // is the anonymous user now signed in.
  givenUser(AuthUser{.uid = u"g1"_s, .isAnonymous = true});
  openHub();
  drainEvents();
  // The detail pane shows it above the section.
  auto* prompt = window->findChild<ContributorSignInPrompt*>();
  ASSERT_NE(prompt, nullptr);
  writeTestImage(window->grab().toImage(), u"band_hub", u"contributor_card"_s);
  EXPECT_TRUE(prompt->button()->isEnabled());
  QTest::mouseClick(prompt->button(), Qt::LeftButton);
  drainEvents();
  // Looked up from the window, since the chooser need not be a child of the card that opens it.
  QWidget* chooser = window->findChild<QWidget*>(u"upgrade-chooser"_s);
  ASSERT_NE(chooser, nullptr);
  // The two may have different parents, so both tops are mapped to the window first; the larger y
  // is the lower one.
  EXPECT_GT(chooser->mapTo(window.get(), QPoint()).y(), prompt->button()->mapTo(window.get(), QPoint()).y());
  writeTestImage(window->grab().toImage(), u"band_hub", u"contributor_card_chooser"_s);
}

}  // namespace
