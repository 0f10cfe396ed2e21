/*
 * Builds a live window for menu and shortcut tests, drives it with key events and given-helpers,
 * and takes it down again. SetUp nests the app-wide layer, the menu host and the navigator, then
 * fills two tabs with screens whose confirm action appends to `ran`. Helpers that touch the
 * widgets drain the event loop before they return, so a test sees settled state. The menu
 * controller, the menu states and the leave checks are shared by the whole process, so what a
 * helper binds there is not a member of the fixture.
 */
#include "menu/test_root.h"

#include "core/background_task.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "menu/global_menu_controller.h"
#include "menu/global_menu_host.h"
#include "menu/menu_states.h"
#include "menu/shortcuts_help.h"
#include "reference/spotify_trace.h"
#include "settings/shared_preferences.h"
#include "settings/video_dock_controllers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/dialog_tab_bar.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/tab_active.h"
#include "ui/launch_external_url.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/window/app_window.h"

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// The leave checks quitting asks; app/main keeps the process's.
UnsavedChangesGuard& testLeaveChecks() {
  // Allocated once and never deleted, so the pointer AppShortcuts receives stays valid for every
  // test; SetUp and TearDown reset its state instead.
  static auto* guard = new UnsavedChangesGuard;
  return *guard;
}

// A page of `spec` around a field named after the screen.
ScreenShortcuts* screenAround(ScreenShortcutsSpec spec, QLineEdit** field) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  *field = new QLineEdit(content);
  (*field)->setObjectName(spec.screenName + u"-field"_s);
  layout->addWidget(*field);
  layout->addStretch(1);
  // The spec is moved only here, after its name has been read for the field's object name.
  return new ScreenShortcuts(std::move(spec), content);
}

// What start-up binds as the video state's reset callback.
QCoro::Task<> reset(VideoPositionController& position) {
  // The coroutine holds `position` by reference across the await, so the controller must outlive
  // it.
  QCoro::Task<bool> resetting = position.reset();
  co_await resetting;
}

}  // namespace

// Defined here because the header only forward-declares VideoPositionController, and the
// unique_ptr needs the complete type to destroy it.
MenuTestRoot::MenuTestRoot() = default;
MenuTestRoot::~MenuTestRoot() = default;

void MenuTestRoot::SetUp() {
  testLeaveChecks().resetForTesting();
  // The fakes go in before the widgets, so code that runs while the tree is built already finds
  // them.
  setAppWindowController(&fakeWindow);
  setUrlLauncher(&launcher);
  menu().useTimers(timers);

  window = std::make_unique<QWidget>();
  window->setFont(testFont(14));
  new ThemeScope(window.get(), buildAppTheme(AppThemeChoice::backstage));
  new KeyboardHintsScope(window.get());

  auto* home = new QWidget;
  home->setObjectName(u"home"_s);
  tabs = new QStackedWidget(home);
  (new QVBoxLayout(home))->addWidget(tabs);
  // Tab 0 starts active to match the stacked widget, which makes the first page added its current
  // one.
  for (int tab = 0; tab < 2; ++tab) {
    auto* page = new QWidget;
    new QVBoxLayout(page);
    page->layout()->setContentsMargins(0, 0, 0, 0);
    tabActive[tab] = new TabActive(page, tab == 0);
    tabs->addWidget(page);
  }
  navigator = new Navigator(home);
  navigator->addObserver(routeObserver().link(*navigator));
  menuHost = new GlobalMenuHost(menu(), navigator, nullptr, timers);
  app = new AppShortcuts({.menu = &menu(),
                          .leaveChecks = &testLeaveChecks(),
                          .band = &BandMenuState::instance(),
                          .trash = &TrashMenuState::instance(),
                          .video = &VideoPositionMenuState::instance()},
                         window.get());
  app->setChild(menuHost);
  (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
  window->layout()->addWidget(app);
  bars = new MessageBarHost(window.get(), timers);
  window->resize(800, 600);

  givenTabScreen(0, recordingSpec(u"Songs"_s));
  givenTabScreen(1, recordingSpec(u"Setlists"_s));
  window->show();
  // The application's focus widget belongs to the active window, so the window is activated before
  // the first field takes the focus.
  QApplication::setActiveWindow(window.get());
  fields[0]->setFocus();
  drainEvents();
}

void MenuTestRoot::TearDown() {
  // The widgets go first, while the controller and the fakes they were built with still exist.
  window.reset();
  drainEvents();
  videoPosition.reset();
  setAppWindowController(nullptr);
  setUrlLauncher(nullptr);
  setSpotifyTraceForTesting(std::nullopt);
  testLeaveChecks().resetForTesting();
  // `dataDir` is set by givenDockedVideo, so tests without a docked video skip this reset.
  if (dataDir) resetSharedPreferencesForTesting();
}

ScreenShortcutsSpec MenuTestRoot::recordingSpec(const QString& name) {
  ScreenShortcutsSpec spec;
  spec.screenName = name;
  const auto record = [this, name](const QString& what) {
    return std::make_shared<CallbackAction>([this, name, what] { ran << name + u":"_s + what; });
  };
  spec.actions = {{ConfirmIntent, record(u"confirm"_s)}};
  return spec;
}

ScreenShortcuts* MenuTestRoot::givenTabScreen(int tab, ScreenShortcutsSpec spec) {
  // Deleting the old screen also takes it out of the page's layout. The QPointer is null on the
  // first call, and deleting null does nothing.
  delete screens[tab];
  QLineEdit* field = nullptr;
  ScreenShortcuts* screen = screenAround(std::move(spec), &field);
  tabs->widget(tab)->layout()->addWidget(screen);
  screens[tab] = screen;
  fields[tab] = field;
  drainEvents();
  return screen;
}

ScreenShortcuts* MenuTestRoot::givenPushedScreen(ScreenShortcutsSpec spec) {
  QLineEdit* field = nullptr;
  ScreenShortcuts* screen = screenAround(std::move(spec), &field);
  navigator->push(screen);
  field->setFocus();
  drainEvents();
  return screen;
}

QWidget* MenuTestRoot::givenDialog() {
  auto* dialog = new QWidget;
  dialog->setObjectName(u"test-dialog"_s);
  auto* field = new QLineEdit(dialog);
  field->setObjectName(u"dialog-field"_s);
  navigator->pushDialog(dialog);
  field->setFocus();
  drainEvents();
  return dialog;
}

void MenuTestRoot::closeDialog(QWidget* dialog) {
  navigator->removeRoute(dialog);
  drainEvents();
}

void MenuTestRoot::givenSelectedTab(int tab) {
  // The stack's index and both flags change together; the index alone would show the page and
  // leave its scope inactive.
  tabs->setCurrentIndex(tab);
  tabActive[0]->setActive(tab == 0);
  tabActive[1]->setActive(tab == 1);
  drainEvents();
}

void MenuTestRoot::givenFocusOnRoot() {
  if (QWidget* now = focus()) now->clearFocus();
  navigator->setFocusPolicy(Qt::ClickFocus);
  navigator->setFocus();
  drainEvents();
}

void MenuTestRoot::givenTraceSwitch(bool on) { setSpotifyTraceForTesting(on); }

void MenuTestRoot::givenTrashWithItems() {
  TrashMenuState::instance().setHasItems(true);
  // The opener is a coroutine by signature only: it records the call and finishes without awaiting
  // anything.
  TrashMenuState::instance().bindOpener([this](QWidget*) -> QCoro::Task<> {
    ran << u"trash opened"_s;
    co_return;
  });
}

void MenuTestRoot::givenBandHubOpener(std::optional<QString> bandName) {
  BandMenuState::instance().bindOpener([this](QWidget*) { ran << u"band hub opened"_s; });
  BandMenuState::instance().setBandName(std::move(bandName));
}

void MenuTestRoot::givenDockedVideo() {
  // The storage must point at the temporary directory before the controller loads from it. The
  // member keeps the directory for the length of the test.
  dataDir = std::make_unique<TempDir>();
  runTask(configureSharedPreferencesStorage(dataDir->path()));
  videoPosition = runTask(VideoPositionController::load(processPreferences()));
  runTask(videoPosition->setPosition({.x = 0.2, .y = 0.3}));
  VideoPositionController* position = videoPosition.get();
  // The lambda captures a plain pointer, so `videoPosition` stays the owner and must live until a
  // started reset has finished.
  VideoPositionMenuState::instance().bind([] { return true; },
                                          [position] { runDetached(u"reset video position"_s, reset(*position)); });
}

void MenuTestRoot::givenHintsOff() { shortcutHintsOff().setValue(true); }

void MenuTestRoot::key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
  // The event goes to the native window, so Qt chooses the receiver by focus. windowHandle() is
  // there because SetUp has shown the window.
  QTest::keyPress(window->windowHandle(), k, modifiers);
  drainEvents();
}

void MenuTestRoot::keyUp(Qt::Key k, Qt::KeyboardModifiers modifiers) {
  QTest::keyRelease(window->windowHandle(), k, modifiers);
  drainEvents();
}

// Asks the window and not the application, so the answer holds even while the window is inactive.
QWidget* MenuTestRoot::focus() const { return window ? window->focusWidget() : nullptr; }

std::optional<QStringList> MenuTestRoot::helpHeader() const {
  auto* view = window->findChild<ShortcutsHelpView*>();
  if (!view) return std::nullopt;
  QStringList texts;
  for (auto* label : view->findChild<DialogTabbedHeader*>()->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

GlobalMenuController& MenuTestRoot::menu() const { return GlobalMenuController::instance(); }

QStringList MenuTestRoot::footerKeys() const {
  QStringList keys;
  for (const GlobalMenuItem& item : menu().buildItems()) {
    // An app item without a key adds an empty string, so the list keeps one entry per app item in
    // menu order.
    if (item.section == MenuSection::app) keys << item.key.value_or(QString());
  }
  return keys;
}

}  // namespace qv::test
