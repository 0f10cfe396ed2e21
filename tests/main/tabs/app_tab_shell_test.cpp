// The tab shell: its two keys and when they may act, both tabs kept alive
// in their TabActive, the band chip, the trash entry of the global menu and
// what disposal leaves behind.
#include "main/shell/app_tab_shell.h"
#include "keyboard/early_key_handlers.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "records/local_identity.h"
#include "settings/in_memory_settings_repository.h"
#include "support/run_task.h"
#include "sync/sync_status_controller.h"
#include "tab_shell_fixture.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/tab_active.h"
#include "ui/onboarding/first_run_coach_tour.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <functional>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A tab screen that records what it was built with: a page with a field.
struct RecordedScreens {
  std::vector<TabScreenInputs> built;
  TabScreenBuilder builder(const QString& name) {
    return [this, name](TabScreenInputs inputs) -> QWidget* {
      built.push_back(inputs);
      auto* page = new QWidget;
      page->setObjectName(name);
      auto* field = new QLineEdit(page);
      field->setObjectName(name + u"-field"_s);
      (new QVBoxLayout(page))->addWidget(field);
      return page;
    };
  }
  // `inputs` with both tabs built by recording builders.
  TabShellInputs around(TabShellInputs inputs) {
    inputs.services.songListScreen = builder(u"songs-screen"_s);
    inputs.services.setlistListScreen = builder(u"setlists-screen"_s);
    return inputs;
  }
};

class TabShellKeys : public TabShellTest {};

TEST_F(TabShellKeys, CtrlTabAndCtrlShiftTabSwitchOnlyWithNothingCoveringTheShell) {
  showShell(inputsFor(kLocalBand));
  const auto settings = std::make_shared<InMemorySettingsRepository>();
  struct Case {
    const char* name;
    std::function<void()> cover;
    std::function<void()> uncover;
    bool switches;
  };
  QWidget* route = nullptr;
  const std::vector<Case> cases{
      {"plain", [] {}, [] {}, true},
      {"menu open", [] { GlobalMenuController::instance().open(); }, [] { GlobalMenuController::instance().close(); },
       false},
      {"coach tour running",
       [&] {
         runTask(FirstRunCoachTour::instance().maybeStart(settings));
         ASSERT_TRUE(FirstRunCoachTour::instance().isRunning());
       },
       [] { FirstRunCoachTour::instance().resetForTesting(); }, false},
      {"dialog", [&] { navigator->pushDialog(route = new QWidget); }, [&] { navigator->removeRoute(route); }, false},
      {"pushed page", [&] { navigator->push(route = new QWidget); }, [&] { navigator->pop(); }, false},
  };
  for (const Case& c : cases) {
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Tab ? " Ctrl+Tab" : " Ctrl+Shift+Tab"));
      const Qt::KeyboardModifiers modifiers =
          key == Qt::Key_Tab ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier;
      c.cover();
      drainEvents();
      const int before = shell->selectedTab();
      press(key, modifiers);
      EXPECT_EQ(shell->selectedTab(), c.switches ? 1 - before : before);
      c.uncover();
      drainEvents();
    }
  }
  const int before = shell->selectedTab();
  press(Qt::Key_Tab, Qt::ControlModifier, true);
  EXPECT_EQ(shell->selectedTab(), before) << "a repeat does nothing";
  press(Qt::Key_Tab);
  EXPECT_EQ(shell->selectedTab(), before) << "Tab alone is no tab switch";
}

TEST_F(TabShellKeys, CtrlBOpensTheBandHubOnlyWithAnOpenerAndNothingCoveringTheShell) {
  showShell(inputsFor(kLocalBand));
  int opened = 0;
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(opened, 0);

  BandMenuState::instance().bindOpener([&](QWidget*) { ++opened; });
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(opened, 1);
  press(Qt::Key_B, Qt::ControlModifier, true);
  EXPECT_EQ(opened, 1) << "a repeat does nothing";

  auto* dialog = new QWidget;
  navigator->pushDialog(dialog);
  drainEvents();
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(opened, 1) << "under a dialog";
  navigator->removeRoute(dialog);
  drainEvents();
  GlobalMenuController::instance().open();
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(opened, 1) << "with the menu open";
}

class TabShellTabs : public TabShellTest {};

TEST_F(TabShellTabs, BothTabsStayAliveEachInItsTabActiveAndTheHiddenOneTakesNoFocus) {
  RecordedScreens screens;
  showShell(screens.around(inputsFor(kLocalBand)));
  ASSERT_EQ(screens.built.size(), 2u);
  EXPECT_EQ(screens.built[0].bandId, kLocalBand);
  EXPECT_EQ(screens.built[0].repositories, repositories);
  const QPointer<QWidget> songs = shell->tabScreen(0);
  const QPointer<QWidget> setlists = shell->tabScreen(1);
  auto* songsField = songs->findChild<QLineEdit*>();
  auto* setlistsField = setlists->findChild<QLineEdit*>();

  for (const int tab : {1, 0, 1}) {
    SCOPED_TRACE(tab);
    screens.built[0].selectTab(tab);
    drainEvents();
    EXPECT_EQ(shell->selectedTab(), tab);
    ASSERT_TRUE(songs && setlists) << "switching keeps both screens";
    EXPECT_EQ(TabActive::of(songsField), tab == 0);
    EXPECT_EQ(TabActive::of(setlistsField), tab == 1);
    QLineEdit* hidden = tab == 0 ? setlistsField : songsField;
    QLineEdit* shown = tab == 0 ? songsField : setlistsField;
    hidden->setFocus();
    EXPECT_NE(QApplication::focusWidget(), hidden);
    shown->setFocus();
    EXPECT_EQ(QApplication::focusWidget(), shown);
  }
  EXPECT_EQ(screens.built.size(), 2u) << "selecting builds nothing";
}

TEST_F(TabShellTabs, TheBandChipCarriesTheSyncStatusOnlyForACloudBandThatWasGivenOne) {
  const auto status = std::make_shared<SyncStatusController>();
  struct Case {
    QString band;
    bool given;
    bool carried;
  };
  for (const Case& c :
       {Case{kSyncedBand, true, true}, Case{kSyncedBand, false, false}, Case{kLocalBand, true, false}}) {
    SCOPED_TRACE((c.band + (c.given ? u" given"_s : u" not given"_s)).toStdString());
    TabShellInputs inputs = inputsFor(c.band);
    if (c.given) inputs.syncStatus = status;
    inputs.unsynced = true;
    inputs.deletedByManager = true;
    showShell(std::move(inputs));
    const BandChipData chip = shell->bandChip();
    EXPECT_EQ(chip.syncStatus, c.carried ? status.get() : nullptr);
    EXPECT_EQ(chip.isCloudBand, c.band == kSyncedBand);
    EXPECT_EQ(chip.bandName, c.band);
    EXPECT_EQ(chip.band.id, c.band);
    EXPECT_TRUE(chip.unsynced);
    EXPECT_FALSE(chip.erased);
    EXPECT_TRUE(chip.deletedByManager);
    EXPECT_TRUE(chip.signedOut);
  }
}

TEST_F(TabShellTabs, SignedOutFollowsTheIdentityAndRebuildsOnlyOnAChange) {
  RecordedScreens screens;
  showShell(screens.around(inputsFor(kSyncedBand)));
  ASSERT_EQ(screens.built.size(), 2u);
  EXPECT_TRUE(screens.built.back().bandChip.signedOut);

  LocalIdentity::instance().setUid(u"user-1"_s);
  drainEvents();
  ASSERT_EQ(screens.built.size(), 4u);
  EXPECT_FALSE(screens.built[2].bandChip.signedOut);
  EXPECT_FALSE(screens.built[3].bandChip.signedOut);
  EXPECT_FALSE(shell->bandChip().signedOut);

  LocalIdentity::instance().setIsAnonymous(true);
  drainEvents();
  EXPECT_EQ(screens.built.size(), 4u) << "the same signed-in state rebuilds nothing";

  LocalIdentity::instance().setUid(std::nullopt);
  drainEvents();
  ASSERT_EQ(screens.built.size(), 6u);
  EXPECT_TRUE(screens.built.back().bandChip.signedOut);
}

class TabShellTrash : public TabShellTest {};

// The rows of the open menu, by label.
QStringList menuLabels() {
  QStringList labels;
  for (const GlobalMenuItem& item : GlobalMenuController::instance().buildItems()) labels << item.label;
  return labels;
}

TEST_F(TabShellTrash, TheMenuShowsTrashOnceTheBandTrashesASongAndTheOpenerPushesTheTrashScreen) {
  std::vector<TrashScreenInputs> opened;
  TabShellInputs inputs = inputsFor(kSyncedBand);
  inputs.services.trashScreen = [&](TrashScreenInputs trash) -> QWidget* {
    opened.push_back(trash);
    auto* screen = new QLabel(u"trash"_s);
    screen->setObjectName(u"trash-screen"_s);
    return screen;
  };
  bool erased = false;
  inputs.remoteErase = [&erased](QString, ErasableCollection, QString) -> QCoro::Task<EraseOutcome> {
    erased = true;
    co_return EraseOutcome::Erased;
  };
  showShell(std::move(inputs));
  pumpUntil([] { return !GlobalMenuController::instance().buildItems().empty(); });
  EXPECT_FALSE(TrashMenuState::instance().hasItems());
  EXPECT_FALSE(menuLabels().contains(u"Trash"_s));

  seedSongs(kSyncedBand, 1);
  runTask(repositories->songs().softDelete(u"seed-band-synced-1"_s, u"u"_s));
  pumpUntil([] { return TrashMenuState::instance().hasItems(); });
  EXPECT_TRUE(menuLabels().contains(u"Trash"_s));

  std::optional<QCoro::Task<>> opening = TrashMenuState::instance().open(shell);
  ASSERT_TRUE(opening.has_value());
  drainEvents();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].bandId, kSyncedBand);
  EXPECT_EQ(opened[0].repositories, repositories);
  ASSERT_TRUE(opened[0].remoteErase);
  runTask(opened[0].remoteErase(kSyncedBand, ErasableCollection::Songs, u"doc"_s));
  EXPECT_TRUE(erased);
  EXPECT_EQ(navigator->currentRoute()->objectName(), u"trash-screen"_s);
  navigator->pop();
  runTask(std::move(*opening));
}

TEST_F(TabShellTrash, WithoutATrashScreenNoOpenerIsBound) {
  showShell(inputsFor(kLocalBand));
  EXPECT_FALSE(TrashMenuState::instance().hasOpener());
}

TEST_F(TabShellTrash, DisposalUnregistersBothKeysAndBothSubscriptionsAndLeavesTheOpener) {
  const int handlersBefore = earlyKeyHandlerCount();
  TabShellInputs inputs = inputsFor(kLocalBand);
  inputs.services.trashScreen = [](TrashScreenInputs) -> QWidget* { return new QWidget; };
  showShell(std::move(inputs));
  EXPECT_EQ(earlyKeyHandlerCount(), handlersBefore + 2);
  pumpUntil([] { return runningStartupMaintenances() == 0; });

  host.reset();
  drainEvents();
  EXPECT_EQ(earlyKeyHandlerCount(), handlersBefore);
  EXPECT_TRUE(TrashMenuState::instance().hasOpener()) << "left for the next shell";
  trashSong(u"gone"_s, kLocalBand, 1);
  LocalIdentity::instance().setUid(u"user-1"_s);
  drainEvents();
  EXPECT_FALSE(TrashMenuState::instance().hasItems()) << "the trash watch ended with the shell";
}

}  // namespace
