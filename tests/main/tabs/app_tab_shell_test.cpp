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
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <functional>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A tab screen that keeps what it was last told: a page with a field in a
// tall scrolled column.
class RecordedScreen final : public TabScreen {
 public:
  // The chip and the tab handed over at construction are kept here, so a test can read what the
  // screen was built with before any setter has been called.
  explicit RecordedScreen(const QString& name, const TabScreenInputs& inputs)
      : chip(inputs.bandChip), selectedTab(inputs.selectedTab) {
    setObjectName(name);
    scroll = new QScrollArea(this);
    auto* column = new QWidget;
    // The column has to be much taller than the viewport: a scroll bar clamps its value to its
    // range, and the sign-in test scrolls to 300 and expects to read 300 back.
    column->setMinimumHeight(3000);
    field = new QLineEdit(column);
    field->setObjectName(name + u"-field"_s);
    field->move(0, 400);
    scroll->setWidget(column);
    (new QVBoxLayout(this))->addWidget(scroll);
  }
  // Counts the hand-overs as well as keeping the last chip, because a repeated hand-over of an
  // equal chip would not show in `chip` alone.
  void setBandChip(BandChipData given) override {
    chip = std::move(given);
    ++chipsGiven;
  }
  void setSelectedTab(int tab) override { selectedTab = tab; }

  BandChipData chip;
  int selectedTab;
  // Counts calls of setBandChip only. The chip from the constructor is not included, so a freshly
  // built screen stands at 0.
  int chipsGiven = 0;
  QScrollArea* scroll;
  QLineEdit* field;
};

// Builds the recording screens and remembers both the inputs and the results. The builders capture
// `this`, so the object must stay in place, neither moved nor destroyed, for as long as the shell
// may call them. The screens are held by QPointer, which turns null when a screen is deleted and
// so reveals a rebuild or a disposal.
struct RecordedScreens {
  std::vector<TabScreenInputs> built;
  std::vector<QPointer<RecordedScreen>> screens;
  TabScreenBuilder builder(const QString& name) {
    return [this, name](TabScreenInputs inputs) -> TabScreen* {
      // Both vectors grow by one in each call, so an index means the same screen in `built` and in
      // `screens`, and the size of `built` is the number of builder calls so far.
      built.push_back(inputs);
      return screens.emplace_back(new RecordedScreen(name, inputs));
    };
  }
  // `inputs` with both tabs built by recording builders.
  TabShellInputs around(TabShellInputs inputs) {
    // `inputs` is a copy, so the caller's struct stays as it was; only the two tab builders are
    // replaced, and other services such as a trash screen are kept.
    inputs.services.songListScreen = builder(u"songs-screen"_s);
    inputs.services.setlistListScreen = builder(u"setlists-screen"_s);
    return inputs;
  }
  // Index 0 is the songs screen only because the shell builds that tab first. Both accessors need
  // the two screens built and alive: at() throws on a missing index, and a QPointer that has gone
  // null must not be dereferenced. That is why tests assert the build count first.
  RecordedScreen& songs() const { return *screens.at(0); }
  RecordedScreen& setlists() const { return *screens.at(1); }
};

class TabShellKeys : public TabShellTest {
 protected:
  // A state the shell is in while a key arrives; only "plain" leaves the
  // shell free to act on it.
  struct Covering {
    // `cover` and `uncover` are run as a pair around each key press; a cover left in place would
    // leak into the next case and make it fail for the wrong reason.
    const char* name;
    std::function<void()> cover;
    std::function<void()> uncover;
    bool acts;
  };
  // The lambdas capture the fixture, and the dialog and the pushed page share `route`, so only one
  // covering may be up at a time.
  std::vector<Covering> coverings() {
    return {
        {"plain", [] {}, [] {}, true},
        {"menu open", [] { GlobalMenuController::instance().open(); }, [] { GlobalMenuController::instance().close(); },
         false},
        {"coach tour running",
         [this] {
           // The tab key test runs this twice, once per key, with the same settings object. The
           // tour must therefore start again after resetForTesting, and the assertion below stops
           // a round in which it did not from passing as "covered".
           runTask(FirstRunCoachTour::instance().maybeStart(settings));
           ASSERT_TRUE(FirstRunCoachTour::instance().isRunning());
         },
         [] { FirstRunCoachTour::instance().resetForTesting(); }, false},
        {"dialog", [this] { navigator->pushDialog(route = new QWidget); }, [this] { navigator->removeRoute(route); },
         false},
        {"pushed page", [this] { navigator->push(route = new QWidget); }, [this] { navigator->pop(); }, false},
    };
  }

  std::shared_ptr<InMemorySettingsRepository> settings = std::make_shared<InMemorySettingsRepository>();
  QWidget* route = nullptr;
};

// Each covering is tried with both keys. The plain case comes first and moves the shell from tab 0
// to 1 and back to 0, which shows that the keys do arrive; the remaining cases then expect the
// selection to stay put.
TEST_F(TabShellKeys, CtrlTabAndCtrlShiftTabSwitchOnlyWithNothingCoveringTheShell) {
  showShell(inputsFor(kLocalBand));
  for (const Covering& c : coverings()) {
    // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so Ctrl+Shift+Tab has
    // to be sent as that key and not as Key_Tab.
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Tab ? " Ctrl+Tab" : " Ctrl+Shift+Tab"));
      const Qt::KeyboardModifiers modifiers =
          key == Qt::Key_Tab ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier;
      c.cover();
      drainEvents();
      const int before = shell->selectedTab();
      press(key, modifiers);
      // With two tabs, forwards and backwards both lead to the other one, so 1 - before is right
      // for either key: 0 gives 1 and 1 gives 0.
      EXPECT_EQ(shell->selectedTab(), c.acts ? 1 - before : before);
      c.uncover();
      drainEvents();
    }
  }
  const int before = shell->selectedTab();
  // The third argument marks the press as an auto-repeat, as when the keys are held down. `before`
  // serves this check and the next, since neither press may change the tab.
  press(Qt::Key_Tab, Qt::ControlModifier, true);
  EXPECT_EQ(shell->selectedTab(), before) << "a repeat does nothing";
  press(Qt::Key_Tab);
  EXPECT_EQ(shell->selectedTab(), before) << "Tab alone is no tab switch";
}

TEST_F(TabShellKeys, CtrlBOpensTheBandHubOnlyWithAnOpenerAndNothingCoveringTheShell) {
  showShell(inputsFor(kLocalBand));
  int opened = 0;
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(opened, 0) << "no opener";

  // The opener only counts. From here on a press that does nothing is due to the repeat or the
  // covering, no longer to a missing opener.
  BandMenuState::instance().bindOpener([&](QWidget*) { ++opened; });
  press(Qt::Key_B, Qt::ControlModifier, true);
  EXPECT_EQ(opened, 0) << "a repeat does nothing";
  for (const Covering& c : coverings()) {
    SCOPED_TRACE(c.name);
    c.cover();
    drainEvents();
    const int before = opened;
    press(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(opened, c.acts ? before + 1 : before);
    c.uncover();
    drainEvents();
  }
}

class TabShellTabs : public TabShellTest {};

TEST_F(TabShellTabs, BothTabsStayAliveEachInItsTabActiveAndTheHiddenOneTakesNoFocus) {
  RecordedScreens screens;
  showShell(screens.around(inputsFor(kLocalBand)));
  ASSERT_EQ(screens.built.size(), 2u);
  EXPECT_EQ(screens.built[0].bandId, kLocalBand);
  EXPECT_EQ(screens.built[0].repositories, repositories);
  // Held as QPointers so that a screen deleted during a switch reads as null in the loop instead
  // of leaving a dangling pointer.
  const QPointer<TabScreen> songs = shell->tabScreen(0);
  const QPointer<TabScreen> setlists = shell->tabScreen(1);
  auto* songsField = songs->findChild<QLineEdit*>();
  auto* setlistsField = setlists->findChild<QLineEdit*>();

  // The shell starts on tab 0, so each of the three steps is a real switch, and each tab is left
  // at least once.
  for (const int tab : {1, 0, 1}) {
    SCOPED_TRACE(tab);
    // The callback given to the songs screen is used throughout, also while that screen is the
    // hidden one, so it has to keep working after its own tab was left.
    screens.built[0].selectTab(tab);
    drainEvents();
    EXPECT_EQ(shell->selectedTab(), tab);
    ASSERT_TRUE(songs && setlists) << "switching keeps both screens";
    EXPECT_EQ(TabActive::of(songsField), tab == 0);
    EXPECT_EQ(TabActive::of(setlistsField), tab == 1);
    QLineEdit* hidden = tab == 0 ? setlistsField : songsField;
    QLineEdit* shown = tab == 0 ? songsField : setlistsField;
    // The hidden field is tried first and the shown one straight after. The second check proves
    // that the window can give focus at all, without which the refusal before it would mean
    // nothing.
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
  // The three cases separate the two conditions: a cloud band with a controller carries it, the
  // same band without one has null, and a local band drops the controller it was given.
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
    // `erased` is the one flag left unset among neighbours that are set, so a chip that mixed up
    // its flags would be caught.
    EXPECT_FALSE(chip.erased);
    EXPECT_TRUE(chip.deletedByManager);
    EXPECT_TRUE(chip.signedOut);
  }
}

TEST_F(TabShellTabs, ASignInChangeReachesBothScreensInPlaceKeepingTheirScrollAndFocus) {
  RecordedScreens screens;
  showShell(screens.around(inputsFor(kSyncedBand)));
  ASSERT_EQ(screens.built.size(), 2u);
  EXPECT_TRUE(screens.songs().chip.signedOut);
  // Scroll position and focus live only in the widgets. A shell that answered the sign-in by
  // building new screens would lose both, even if the chips came out right.
  screens.songs().scroll->verticalScrollBar()->setValue(300);
  screens.songs().field->setFocus();
  drainEvents();
  ASSERT_EQ(QApplication::focusWidget(), screens.songs().field);

  LocalIdentity::instance().setUid(u"user-1"_s);
  drainEvents();
  EXPECT_EQ(screens.built.size(), 2u) << "nothing is rebuilt";
  ASSERT_TRUE(screens.screens[0] && screens.screens[1]);
  EXPECT_EQ(shell->tabScreen(0), screens.screens[0]);
  EXPECT_FALSE(screens.songs().chip.signedOut);
  EXPECT_FALSE(screens.setlists().chip.signedOut);
  EXPECT_FALSE(shell->bandChip().signedOut);
  EXPECT_EQ(screens.songs().scroll->verticalScrollBar()->value(), 300);
  EXPECT_EQ(QApplication::focusWidget(), screens.songs().field);

  // This changes the identity but not whether someone is signed in. The count therefore stays at
  // 1, the hand-over caused by setUid above.
  LocalIdentity::instance().setIsAnonymous(true);
  drainEvents();
  EXPECT_EQ(screens.songs().chipsGiven, 1) << "the same signed-in state tells nothing";

  LocalIdentity::instance().setUid(std::nullopt);
  drainEvents();
  EXPECT_TRUE(screens.songs().chip.signedOut);
  EXPECT_TRUE(screens.setlists().chip.signedOut);
}

TEST_F(TabShellTabs, BothScreensKnowTheSelectedTabAcrossASignIn) {
  RecordedScreens screens;
  showShell(screens.around(inputsFor(kSyncedBand)));
  EXPECT_EQ(screens.songs().selectedTab, 0);
  EXPECT_EQ(screens.setlists().selectedTab, 0);
  shell->select(1);
  EXPECT_EQ(screens.songs().selectedTab, 1);
  EXPECT_EQ(screens.setlists().selectedTab, 1);
  // The sign-in refreshes the chips while tab 1 is selected; the screens must not be told tab 0
  // again along with it.
  LocalIdentity::instance().setUid(u"user-1"_s);
  drainEvents();
  EXPECT_EQ(screens.songs().selectedTab, 1);
  EXPECT_EQ(screens.setlists().selectedTab, 1);
  press(Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(screens.songs().selectedTab, 0);
  EXPECT_EQ(screens.setlists().selectedTab, 0);
}

TEST_F(TabShellTabs, TakingInputsRefreshesTheChipsAndTheEraseHandlerInPlaceAndIgnoresAnotherBand) {
  RecordedScreens screens;
  const auto before = std::make_shared<SyncStatusController>();
  const auto after = std::make_shared<SyncStatusController>();
  std::vector<TrashScreenInputs> trashes;
  TabShellInputs inputs = screens.around(inputsFor(kSyncedBand));
  inputs.syncStatus = before;
  inputs.services.trashScreen = [&](TrashScreenInputs trash) -> QWidget* {
    trashes.push_back(trash);
    return new QWidget;
  };
  // A copy is passed, because the same struct is edited below and handed to takeInputs. Its tab
  // builders are still set then, so a rebuild would be possible and would show in `built`.
  showShell(inputs);
  const QPointer<TabScreen> songs = shell->tabScreen(0);

  int erasedBy = 0;
  inputs.bandName = u"Renamed"_s;
  inputs.unsynced = true;
  inputs.erased = true;
  inputs.syncStatus = after;
  // A coroutine lambda reads its captures from the closure object and not from the coroutine
  // frame, so the closure has to live until the task is done. Running the task to its end with
  // runTask keeps to that.
  inputs.remoteErase = [&erasedBy](QString, ErasableCollection, QString) -> QCoro::Task<EraseOutcome> {
    erasedBy = 2;
    co_return EraseOutcome::Erased;
  };
  shell->takeInputs(inputs);
  drainEvents();
  EXPECT_EQ(screens.built.size(), 2u) << "nothing is rebuilt";
  EXPECT_EQ(shell->tabScreen(0), songs);
  for (const RecordedScreen* screen : {&screens.songs(), &screens.setlists()}) {
    SCOPED_TRACE(screen->objectName().toStdString());
    EXPECT_EQ(screen->chip.bandName, u"Renamed"_s);
    EXPECT_TRUE(screen->chip.unsynced);
    EXPECT_TRUE(screen->chip.erased);
    EXPECT_EQ(screen->chip.syncStatus, after.get());
  }
  // The optional tells a missing opener from a started visit. The task is kept, the page is popped
  // further down, and only then is the task run to its end.
  std::optional<QCoro::Task<>> opening = TrashMenuState::instance().open(shell);
  ASSERT_TRUE(opening.has_value());
  drainEvents();
  ASSERT_EQ(trashes.size(), 1u);
  runTask(trashes[0].remoteErase(kSyncedBand, ErasableCollection::Songs, u"doc"_s));
  EXPECT_EQ(erasedBy, 2) << "the trash erases with the new handler";
  navigator->pop();
  runTask(std::move(*opening));

  // Inputs for a different band are dropped as a whole: neither the name nor the band id of the
  // running shell changes.
  TabShellInputs other = inputsFor(kLocalBand);
  shell->takeInputs(other);
  EXPECT_EQ(screens.songs().chip.bandName, u"Renamed"_s);
  EXPECT_EQ(shell->bandId(), kSyncedBand);
}

TEST_F(TabShellTabs, TheScreensGoWhileTheSyncStatusTheirChipNamesStillLives) {
  // A screen that, as it goes, still reaches the controller its chip names.
  class ChipReadingScreen final : public TabScreen {
   public:
    ChipReadingScreen(std::weak_ptr<SyncStatusController> status, std::vector<bool>& alive)
        : status_(std::move(status)), alive_(alive) {}
    // Records during destruction whether the controller still exists. The screen holds only a weak
    // pointer, since a shared one would itself keep the controller alive and make the answer true
    // regardless of the shell's order.
    ~ChipReadingScreen() override { alive_.push_back(!status_.expired()); }
    void setBandChip(BandChipData) override {}
    void setSelectedTab(int) override {}

   private:
    std::weak_ptr<SyncStatusController> status_;
    std::vector<bool>& alive_;
  };
  std::vector<bool> alive;
  auto status = std::make_shared<SyncStatusController>();
  const std::weak_ptr<SyncStatusController> weak = status;
  TabShellInputs inputs = inputsFor(kSyncedBand);
  // The test gives away its only strong reference here, and `inputs` is moved into the shell as
  // well. A copy left behind in either place would keep the controller alive and break the last
  // expectation.
  inputs.syncStatus = std::move(status);
  inputs.services.songListScreen = [&](TabScreenInputs) -> TabScreen* { return new ChipReadingScreen(weak, alive); };
  inputs.services.setlistListScreen = inputs.services.songListScreen;
  showShell(std::move(inputs));
  host.reset();
  // One entry for each of the two tabs, since both use the same builder; true means the controller
  // outlived that screen.
  EXPECT_EQ(alive, (std::vector<bool>{true, true}));
  EXPECT_TRUE(weak.expired()) << "the shell held it last";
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
  // Waits for the menu to have entries first; otherwise the missing "Trash" below could simply
  // come from an empty menu.
  pumpUntil([] { return !GlobalMenuController::instance().buildItems().empty(); });
  EXPECT_FALSE(TrashMenuState::instance().hasItems());
  EXPECT_FALSE(menuLabels().contains(u"Trash"_s));

  seedSongs(kSyncedBand, 1);
  // The id has to match the one seedSongs gives the first song of this band, or nothing is trashed
  // and the wait below does not see an item.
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
  // Taken before the shell exists, so that handlers registered elsewhere do not matter; the later
  // counts are compared with this base.
  const int handlersBefore = earlyKeyHandlerCount();
  TabShellInputs inputs = inputsFor(kLocalBand);
  inputs.services.trashScreen = [](TrashScreenInputs) -> QWidget* { return new QWidget; };
  showShell(std::move(inputs));
  // The shell's two, and the five of the Songs tab's browser.
  EXPECT_EQ(earlyKeyHandlerCount(), handlersBefore + 2 + 5);
  // The startup maintenance is left to finish before the host goes, so that the checks after
  // disposal are not mixed with work still running.
  pumpUntil([] { return runningStartupMaintenances() == 0; });

  host.reset();
  drainEvents();
  EXPECT_EQ(earlyKeyHandlerCount(), handlersBefore);
  EXPECT_TRUE(TrashMenuState::instance().hasOpener()) << "left for the next shell";
  // Both sources the shell listened to are now changed: a song is trashed and the identity signs
  // in. A trash subscription that survived would turn hasItems true.
  trashSong(u"gone"_s, kLocalBand, 1);
  LocalIdentity::instance().setUid(u"user-1"_s);
  drainEvents();
  EXPECT_FALSE(TrashMenuState::instance().hasItems()) << "the trash watch ended with the shell";
}

}  // namespace
