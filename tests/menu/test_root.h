#pragma once

// The root the application shell will build, as the screen-scope scenarios
// need it: the theme and the hints scope on the window, the app-wide layer,
// the global menu host over the navigator, a home page holding two tabs in
// TabActive scopes (Songs selected, Setlists behind it) with a screen each,
// and the window's message bar host. Given-helpers push screens and
// dialogs, switch tabs and bind the menu states; keys go through the
// window, as the platform sends them.

#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "fakes/fake_window.h"
#include "menu/screen_shortcuts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <memory>

class QStackedWidget;

namespace qv {
class AppShortcuts;
class GlobalMenuController;
class GlobalMenuHost;
class MessageBarHost;
class Navigator;
class TabActive;
class VideoPositionController;
}  // namespace qv

namespace qv::test {

class MenuTestRoot : public ::testing::Test {
 public:
  MenuTestRoot();
  ~MenuTestRoot() override;
  void SetUp() override;
  void TearDown() override;

  // A spec named `name` whose Ctrl+Enter action records "<name>:confirm"
  // into `ran`.
  ScreenShortcutsSpec recordingSpec(const QString& name);
  // Replaces the screen of `tab` (0 Songs, 1 Setlists) with one of `spec`
  // around a fresh field; the tab keeps its selection.
  ScreenShortcuts* givenTabScreen(int tab, ScreenShortcutsSpec spec);
  // Pushes a page holding a screen of `spec` around a field that takes the
  // focus.
  ScreenShortcuts* givenPushedScreen(ScreenShortcutsSpec spec);
  // Pushes a dialog route with a field that takes the focus; closed with
  // closeDialog.
  QWidget* givenDialog();
  void closeDialog(QWidget* dialog);
  // Selects `tab`, as the tab shell does.
  void givenSelectedTab(int tab);
  void givenFocusOnRoot();
  void givenTraceSwitch(bool on);
  void givenTrashWithItems();
  void givenBandHubOpener(std::optional<QString> bandName);
  // A docked video whose reset moves the real position controller.
  void givenDockedVideo();
  void givenHintsOff();

  // Key-down and key-up through the window, then the loop runs what they
  // queued.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void keyUp(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // The focus widget of the window, or null.
  QWidget* focus() const;
  // The open shortcut help's header texts, or none when no help is open.
  std::optional<QStringList> helpHeader() const;
  GlobalMenuController& menu() const;
  QStringList footerKeys() const;

  std::unique_ptr<QWidget> window;
  AppShortcuts* app = nullptr;
  GlobalMenuHost* menuHost = nullptr;
  Navigator* navigator = nullptr;
  MessageBarHost* bars = nullptr;
  QStackedWidget* tabs = nullptr;
  TabActive* tabActive[2] = {nullptr, nullptr};
  QPointer<ScreenShortcuts> screens[2];
  QPointer<QLineEdit> fields[2];
  QStringList ran;
  FakeTimers timers;
  FakeWindow fakeWindow;
  FakeUrlLauncher launcher;
  std::unique_ptr<TempDir> dataDir;
  std::unique_ptr<VideoPositionController> videoPosition;
};

}  // namespace qv::test
