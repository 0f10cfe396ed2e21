// Scenarios of the keyboard road over the test root: the app-wide layer,
// the screens' scopes, leaving, stranded and covered focus, the menu
// binding and its footer rows.

#include "keyboard/focus_gate.h"
#include "keyboard/intent.h"
#include "keyboard/key_texts.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/pending_undo.h"
#include "keyboard/shortcut_registry.h"
#include "keyboard/unsaved_changes_guard.h"
#include "menu/app_shortcuts.h"
#include "menu/commands.h"
#include "menu/global_menu_controller.h"
#include "menu/menu_states.h"
#include "menu/shortcuts_help.h"
#include "menu/test_root.h"
#include "settings/video_dock_controllers.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/route_observer.h"
#include "ui/foundation/tab_active.h"
#include "ui/widgets/message_bar_host.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QApplication>
#include <QFuture>
#include <QLabel>
#include <QPromise>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace qv::test {
namespace {

// An intent known only to these tests, so that a screen's own Ctrl+Enter row can be told apart
// from the usual confirm action.
inline constexpr Intent kSaveIntent{"SaveIntent"};

// With the defaults the row is text for the help only: it has no key that triggers it and no
// intent to run.
ShortcutEntry row(QString keys, QString description, std::vector<KeyActivator> activators = {},
                  std::optional<Intent> intent = std::nullopt) {
  ShortcutEntry entry;
  entry.activators = std::move(activators);
  entry.keysLabel = std::move(keys);
  entry.description = std::move(description);
  entry.intent = intent;
  return entry;
}

// Tests compare the whole `ran` list, in order, so an action that runs twice or out of turn fails
// as surely as one that never runs.
class ScreenScope : public MenuTestRoot {
 protected:
  // A spec for a pushed screen whose leave confirmation records that it
  // was asked and answers `answer`.
  ScreenShortcutsSpec confirmingSpec(bool answer) {
    ScreenShortcutsSpec spec = recordingSpec(u"Edit Song"_s);
    // `answer` is copied into the lambda, which outlives this call inside the spec. The
    // confirmation never suspends, so its answer is ready as soon as it has been asked.
    spec.confirmLeave = [this, answer](QWidget*) -> QCoro::Task<bool> {
      ran << u"asked"_s;
      co_return answer;
    };
    return spec;
  }
  // The focus moves to `widget` without a gate being asked, as Qt's own
  // moves do.
  static void focusOn(QWidget* widget) {
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->setFocus();
    // Work that the move has queued runs before the test looks at the focus again.
    drainEvents();
  }
  // isAncestorOf() is false for the widget itself, so the scope is compared separately. Without
  // any focus the answer is false.
  bool insideScreen(int tab) const {
    QWidget* now = focus();
    QWidget* scope = screens[tab]->focusScope();
    return now && (now == scope || scope->isAncestorOf(now));
  }
};

// --- App-wide keys ---------------------------------------------------------

TEST_F(ScreenScope, F11_AnyScreen_FlipsFullScreenOnceThroughTheWindow) {
  key(Qt::Key_F11);
  pumpUntil([&] { return fakeWindow.fullScreen; });
  EXPECT_TRUE(fakeWindow.fullScreen);
  // The list of calls is compared as well as the flag: two setFullScreen(true) for one key press
  // would leave the flag looking right.
  EXPECT_EQ(fakeWindow.calls.filter(u"setFullScreen"_s), (QStringList{u"setFullScreen(true)"_s}));

  key(Qt::Key_F11);
  pumpUntil([&] { return !fakeWindow.fullScreen; });
  EXPECT_EQ(fakeWindow.calls.filter(u"setFullScreen"_s),
            (QStringList{u"setFullScreen(true)"_s, u"setFullScreen(false)"_s}));
}

TEST_F(ScreenScope, MenuKeys_F2AndBackquote_ToggleTheMenu) {
  focusOn(screens[0]->focusScope());  // a text field would take the backquote
  for (const Qt::Key k : {Qt::Key_F2, Qt::Key_QuoteLeft}) {
    SCOPED_TRACE(QKeySequence(k).toString().toStdString());
    key(k);
    EXPECT_TRUE(menu().isOpen());
    // The same key closes what it opened, so the next key in the loop starts with a closed menu
    // again.
    key(k);
    EXPECT_FALSE(menu().isOpen());
  }
}

TEST_F(ScreenScope, ConsumedKeys_NothingBelowTakesThem_AreTakenAndDoNothing) {
  // A spec with nothing but a name brings no actions of its own, so the keys get past the screen
  // to the app-wide layer.
  givenTabScreen(0, ScreenShortcutsSpec{.screenName = u"Songs"_s});
  focusOn(screens[0]->focusScope());
  for (const Key& k : {Key{Qt::Key_Return, Qt::ControlModifier}, Key{Qt::Key_F, Qt::ControlModifier},
                       Key{Qt::Key_Slash, Qt::NoModifier, u"/"_s}}) {
    SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
    // press() tells whether the key was taken, which is the point here: the key must be used up
    // although focus, route depth and menu stay as they were.
    EXPECT_TRUE(press(focus(), k)) << "consumed by the app-wide layer";
    drainEvents();
    EXPECT_EQ(focus(), screens[0]->focusScope());
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_FALSE(menu().isOpen());
  }
}

TEST_F(ScreenScope, CtrlZ_UndoArmedOrNot_RunsItOrPassesTheKeyOn) {
  const Key ctrlZ{Qt::Key_Z, Qt::ControlModifier};
  focusOn(screens[0]->focusScope());
  EXPECT_FALSE(press(focus(), ctrlZ)) << "no undo armed: the key goes on";

  int undone = 0;
  // Arming lasts for one use. The press runs the callback, `undone` goes from 0 to 1, and the undo
  // is no longer armed afterwards.
  PendingUndo::instance().arm([&] { ++undone; }, nullptr);
  EXPECT_TRUE(press(focus(), ctrlZ));
  EXPECT_EQ(undone, 1);
  EXPECT_FALSE(PendingUndo::instance().isArmed());
}

TEST_F(ScreenScope, F1_FocusOutsideEveryScreen_ShowsTheUniversalHelpWithoutBadge) {
  // The dialog takes the focus out of every screen, so the help has no screen name to show as its
  // badge.
  QWidget* dialog = givenDialog();
  key(Qt::Key_F1);
  pumpUntil([&] { return helpHeader().has_value(); });
  // helpHeader() is an optional; the assertion guards the dereferences that follow.
  ASSERT_TRUE(helpHeader().has_value());
  EXPECT_TRUE(helpHeader()->contains(u"Keyboard shortcuts"_s));
  EXPECT_FALSE(helpHeader()->contains(u"Songs"_s)) << "no badge";
  key(Qt::Key_Escape);
  closeDialog(dialog);
}

TEST_F(ScreenScope, NumpadNavigation_WhileAppShortcutsLives_MovesTheCaret) {
  FakeKeyboardState numLockOff;
  // Declared after the fake, so it is destroyed first and the fake is no longer in use when it
  // goes.
  const ScopedKeyboardState held(numLockOff);
  // Shift with Num Lock off: the keymap gives the digit, the user means Home.
  const Key shiftKeypad7{Qt::Key_7, Qt::KeypadModifier | Qt::ShiftModifier, u"7"_s};
  fields[0]->setText(u"abc"_s);
  fields[0]->setCursorPosition(3);
  press(fields[0], shiftKeypad7);
  EXPECT_EQ(fields[0]->text(), u"abc"_s);
  EXPECT_EQ(fields[0]->cursorPosition(), 0) << "moved to the start, as Shift+Home does";

  // The app-wide layer goes with the window, and so do its fields. The same key on a field of its
  // own then shows plain Qt behaviour: the digit is added and \"abc\" becomes \"abc7\".
  window.reset();
  QLineEdit alone;
  alone.setText(u"abc"_s);
  alone.setCursorPosition(3);
  press(&alone, shiftKeypad7);
  EXPECT_EQ(alone.text(), u"abc7"_s) << "without the layer the key types its digit";
}

// --- Screen keys -------------------------------------------------------------

TEST_F(ScreenScope, CtrlEnter_ScreenRowWithItsOwnIntent_RunsTheScreensAction) {
  // The row is registered under the screen's name, which has to match the name in the spec below;
  // nothing else in this test links the two.
  AppShortcutRegistry::registerScreen(
      u"Songs"_s, {row(u"Ctrl+Enter"_s, u"Save"_s, {primaryActivator(Qt::Key_Return)}, kSaveIntent)}, window.get());
  ScreenShortcutsSpec spec = recordingSpec(u"Songs"_s);
  // The recording spec has a confirm action for Ctrl+Enter too. As only \"Songs:save\" is
  // recorded, the row's own intent wins over it.
  spec.actions.push_back({kSaveIntent, std::make_shared<CallbackAction>([this] { ran << u"Songs:save"_s; })});
  givenTabScreen(0, std::move(spec));
  fields[0]->setFocus();
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(ran, (QStringList{u"Songs:save"_s}));
}

TEST_F(ScreenScope, F1_OnAScreen_ShowsItsHelpWithItsRowsFirstAndItsNameAsBadge) {
  AppShortcutRegistry::registerScreen(u"Songs"_s, {row(u"Ctrl+N"_s, u"New song"_s)}, window.get());
  givenTabScreen(0, recordingSpec(u"Songs"_s));
  fields[0]->setFocus();
  key(Qt::Key_F1);
  pumpUntil([&] { return helpHeader().has_value(); });
  ASSERT_TRUE(helpHeader().has_value());
  EXPECT_TRUE(helpHeader()->contains(u"Songs"_s));
  auto* view = window->findChild<ShortcutsHelpView*>();
  // The screen's own section comes first and at least one more must follow it; the next assertion
  // makes sure that front() has a row to return.
  ASSERT_GE(view->sectionCount(), 2);
  ASSERT_FALSE(view->sectionView(0)->rows().empty());
  EXPECT_EQ(view->sectionView(0)->rows().front()->description()->text(), u"New song"_s);
  key(Qt::Key_Escape);
}

TEST_F(ScreenScope, F1_ScreenActionForTheHelp_ReplacesIt) {
  ScreenShortcutsSpec spec = recordingSpec(u"Songs"_s);
  // The action is bound to the same intent that F1 sends to the app-wide layer. The screen is
  // nearer to the focus, so its action runs and no help opens.
  spec.actions.push_back(
      {ShowShortcutHelpIntent, std::make_shared<CallbackAction>([this] { ran << u"Songs:help"_s; })});
  givenTabScreen(0, std::move(spec));
  fields[0]->setFocus();
  key(Qt::Key_F1);
  EXPECT_EQ(ran, (QStringList{u"Songs:help"_s}));
  EXPECT_FALSE(shortcutHelpOpen());
}

TEST_F(ScreenScope, F5_CommandRow_RunsThroughTheCallbackIntentAndADisabledOneStillTakesTheKey) {
  bool enabled = true;
  Command refresh;
  refresh.id = u"song.refresh"_s;
  refresh.label = u"Refresh"_s;
  refresh.action = [this](QWidget*) { ran << u"refreshed"_s; };
  refresh.activators = {{.key = Qt::Key_F5}};
  refresh.keysLabel = u"F5"_s;
  // The condition reads `enabled` by reference and is asked at the time of the key press, so the
  // test can switch the command off without registering the row again.
  refresh.enabledWhen = [&] { return enabled; };
  AppShortcutRegistry::registerScreen(u"Songs"_s, {refresh.toShortcutEntry(window.get())}, window.get());
  givenTabScreen(0, ScreenShortcutsSpec{.screenName = u"Songs"_s});
  fields[0]->setFocus();
  key(Qt::Key_F5);
  EXPECT_EQ(ran, (QStringList{u"refreshed"_s}));

  enabled = false;
  // Were the key let through, something further up could act on F5 while the command is disabled.
  EXPECT_TRUE(press(focus(), {Qt::Key_F5})) << "a disabled command still consumes its key";
  EXPECT_EQ(ran, (QStringList{u"refreshed"_s}));
}

// --- Leaving -----------------------------------------------------------------

TEST_F(ScreenScope, Esc_LeaveConfirmationAnswers_KeepsTheScreenOrPopsItOnce) {
  for (const bool answer : {false, true}) {
    SCOPED_TRACE(answer);
    ran.clear();
    // The QPointer turns null when the screen is destroyed, which is how the test tells a popped
    // screen from a kept one.
    QPointer<ScreenShortcuts> editor = givenPushedScreen(confirmingSpec(answer));
    key(Qt::Key_Escape);
    drainEvents();
    EXPECT_EQ(ran, (QStringList{u"asked"_s}));
    EXPECT_EQ(navigator->depth(), answer ? 1 : 2);
    EXPECT_EQ(editor.isNull(), answer);
    // After the answer false the screen is still there and is removed by hand, so that the second
    // round also starts at depth 1.
    if (editor) navigator->removeRoute(editor);
    drainEvents();
  }
}

TEST_F(ScreenScope, LeaveConfirmation_WhileTheScreenLives_SitsInTheUnsavedChangesGuard) {
  QPointer<ScreenShortcuts> editor = givenPushedScreen(confirmingSpec(false));
  UnsavedChangesGuard& guard = *app->services().leaveChecks;
  // The guard is asked directly, without a key, so this shows that the screen has put its
  // confirmation there by itself.
  EXPECT_FALSE(runTask(guard.confirmLeave(window.get())));
  EXPECT_EQ(ran, (QStringList{u"asked"_s}));

  // removeRoute() does not ask the confirmation: the list still holds the single \"asked\" from
  // above when it is compared at the end.
  navigator->removeRoute(editor);
  drainEvents();
  ASSERT_TRUE(editor.isNull());
  EXPECT_TRUE(runTask(guard.confirmLeave(window.get())));
  EXPECT_EQ(ran, (QStringList{u"asked"_s})) << "gone with its screen";
}

TEST_F(ScreenScope, Esc_ScreenWithOnBack_RunsItAndNothingPops) {
  ScreenShortcutsSpec spec = recordingSpec(u"Band Hub"_s);
  // With onBack set, Esc belongs to the screen: the callback runs and the depth stays 2, since
  // this one does not pop.
  spec.onBack = [this] { ran << u"back"_s; };
  givenPushedScreen(std::move(spec));
  key(Qt::Key_Escape);
  EXPECT_EQ(ran, (QStringList{u"back"_s}));
  EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(ScreenScope, Esc_OnBackThatPops_LeavesThePageExactlyOnce) {
  ScreenShortcutsSpec spec = recordingSpec(u"Band Hub"_s);
  spec.onBack = [this] {
    ran << u"back"_s;
    EXPECT_TRUE(navigator->pop()) << "the screen's own back step may leave it";
  };
  // A second page lies between the hub and the first page. If Esc popped once more after onBack
  // had done so, the depth would be 1 instead of 2.
  QPointer<ScreenShortcuts> chart = givenPushedScreen(recordingSpec(u"Chart View"_s));
  QPointer<ScreenShortcuts> hub = givenPushedScreen(std::move(spec));
  ASSERT_EQ(navigator->depth(), 3);

  key(Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(ran, (QStringList{u"back"_s}));
  EXPECT_TRUE(hub.isNull());
  EXPECT_EQ(navigator->depth(), 2) << "only the hub went";
  EXPECT_EQ(navigator->currentRoute(), chart.data());
}

TEST_F(ScreenScope, Esc_ScreenWithoutGuards_RemovesTheMessageAndPopsButNotTheFirstPage) {
  givenPushedScreen(recordingSpec(u"Trash"_s));
  // The message is expected to go together with the page. The second half shows the same bar
  // surviving an Esc that has no page to pop.
  bars->showMessage(u"Song deleted"_s);
  key(Qt::Key_Escape);
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(bars->currentMessage(), QString());

  fields[0]->setFocus();
  bars->showMessage(u"Song deleted"_s);
  key(Qt::Key_Escape);
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(bars->currentMessage(), u"Song deleted"_s) << "nothing pops on the first page, so the bar stays";
}

TEST_F(ScreenScope, LeaveConfirmation_Fails_IsLoggedWithTheScreenAndKeepsIt) {
  ScreenShortcutsSpec spec = recordingSpec(u"Edit Song"_s);
  spec.confirmLeave = [](QWidget*) -> QCoro::Task<bool> {
    // Thrown inside a coroutine, the error is kept in the task and surfaces where the task is
    // awaited, not where confirmLeave is called.
    throw StateError(u"disk full"_s);
    // Never reached, but it is what makes the lambda a coroutine.
    co_return true;
  };
  givenPushedScreen(std::move(spec));
  // The capture spans the key press and the drained events, so the log line is caught whether it
  // is written at once or from a queued step.
  testing::internal::CaptureStderr();
  key(Qt::Key_Escape);
  drainEvents();
  const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(log.contains(u"Edit Song: leave confirmation failed"_s)) << log.toStdString();
  EXPECT_TRUE(log.contains(u"disk full"_s)) << log.toStdString();
  EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(ScreenScope, LeaveConfirmation_AnswersAfterTheScreenIsGone_ChangesNothing) {
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> answer = promise->future();
  promise->start();
  ScreenShortcutsSpec spec = recordingSpec(u"Edit Song"_s);
  // The confirmation hangs on the future until the promise is finished below, which lets the test
  // take the screen away in between.
  spec.confirmLeave = [answer](QWidget*) -> QCoro::Task<bool> {
    const bool leave = co_await answer;
    co_return leave;
  };
  QPointer<ScreenShortcuts> editor = givenPushedScreen(std::move(spec));
  key(Qt::Key_Escape);
  // The chart page is pushed before the editor is removed, so depth 2 is the first page and the
  // chart. A late answer that still popped would take the chart and leave 1.
  givenPushedScreen(recordingSpec(u"Chart View"_s));
  navigator->removeRoute(editor);
  drainEvents();
  ASSERT_EQ(navigator->depth(), 2);

  promise->addResult(true);
  promise->finish();
  drainEvents();
  EXPECT_EQ(navigator->depth(), 2) << "the late answer pops nothing";
}

TEST_F(ScreenScope, Esc_MenuOpen_ClosesOnlyTheMenu) {
  givenPushedScreen(recordingSpec(u"Trash"_s));
  key(Qt::Key_F2);
  ASSERT_TRUE(menu().isOpen());
  // One Esc does one thing: with the menu open it is used up by closing it and does not reach the
  // screen's leave step.
  key(Qt::Key_Escape);
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(navigator->depth(), 2) << "the screen stays";
}

TEST_F(ScreenScope, Pop_MenuOpen_IsRefusedByTheLeaveCheckAndClosesTheMenu) {
  givenPushedScreen(recordingSpec(u"Trash"_s));
  menu().open();
  drainEvents();
  ASSERT_TRUE(menu().isOpen());
  // The pop is called directly, not through Esc, so the refusal comes from the leave check. The
  // first call closes the menu and returns false; the second finds it closed and succeeds.
  EXPECT_FALSE(navigator->pop());
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(navigator->pop()) << "with the menu closed the screen goes";
}

// --- Stranded focus ----------------------------------------------------------

TEST_F(ScreenScope, CtrlEnter_DialogLeftTheFocusOnTheRoot_RunsTheScreensActionOnce) {
  // The focus is on the root before the dialog opens as well, so no field of the screen holds it
  // at that moment.
  givenFocusOnRoot();
  QWidget* dialog = givenDialog();
  closeDialog(dialog);
  givenFocusOnRoot();
  // The key arrives above the screen. The focus is first brought back into the screen, to the
  // widget that had it last, and the action then runs a single time.
  key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(ran, (QStringList{u"Songs:confirm"_s}));
  EXPECT_TRUE(insideScreen(0));
  EXPECT_EQ(focus(), fields[0].data()) << "the screen's last focused widget";
}

TEST_F(ScreenScope, Reclaim_KeyForAnotherTopLevelWindow_ReachesItsFieldAndRunsNothing) {
  QWidget other;
  auto* otherField = new QLineEdit(&other);
  other.show();
  otherField->setFocus();
  givenFocusOnRoot();
  // Each top-level window remembers a focus widget of its own, so the other window keeps its field
  // although the focus was put on the main window's root.
  ASSERT_EQ(other.focusWidget(), otherField);

  // The keys are sent to the native window, not to the field, so they take the route of real
  // input, on which a reclaim for the wrong window would show.
  QTest::keyClick(other.windowHandle(), Qt::Key_X, Qt::NoModifier);
  QTest::keyClick(other.windowHandle(), Qt::Key_Return, Qt::ControlModifier);
  drainEvents();
  EXPECT_EQ(otherField->text(), u"x"_s) << "the first typed character is not lost";
  EXPECT_TRUE(ran.isEmpty()) << "the screen's action does not run";
  EXPECT_EQ(focus(), navigator) << "the main window's focus stays where it was";
  EXPECT_EQ(fields[0]->text(), QString());
}

TEST_F(ScreenScope, Reclaim_KeyUpMenuOpenDialogOrInactiveTab_LeavesTheFocusAlone) {
  // `screen` is the index of the screen that must not pull the focus in. In the last case that is
  // screen 0, whose tab is not the selected one.
  struct Case {
    const char* name;
    std::function<void()> given;
    std::function<void()> press;
    int screen;
  };
  QPointer<QWidget> dialog;
  const std::vector<Case> cases{
      {"key-up", [] {}, [this] { keyUp(Qt::Key_A); }, 0},
      {"menu open", [this] { menu().open(); },
       [this] {
         press(navigator, {Qt::Key_A, Qt::NoModifier, u"a"_s});
       },
       0},
      {"under a dialog", [&] { dialog = givenDialog(); }, [this] { press(navigator, {Qt::Key_A}); }, 0},
      {"inactive tab", [this] { givenSelectedTab(1); }, [this] { key(Qt::Key_A); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The setup comes before the focus is stranded, because opening a menu or a dialog moves the
    // focus itself.
    c.given();
    givenFocusOnRoot();
    c.press();
    EXPECT_FALSE(insideScreen(c.screen));
    // Each case is undone here so that the next one starts with the menu closed, no dialog and tab
    // 0 selected. The QPointer keeps a destroyed dialog from being closed again.
    menu().close();
    if (dialog) closeDialog(dialog);
    givenSelectedTab(0);
  }
}

// --- Trace -------------------------------------------------------------------

TEST_F(ScreenScope, Space_TraceSwitchAndFocus_WritesTheStrandedLine) {
  struct Case {
    const char* name;
    bool traceOn;
    bool focusOutside;
    QString line;  // empty: nothing written
  };
  const std::vector<Case> cases{
      {"stranded above", true, false, u"spotify-trace-5820: Chart View: focus stranded above it=true"_s},
      {"outside, not above", true, true, u"spotify-trace-5820: Chart View: focus stranded above it=false"_s},
      {"switch off", false, false, QString()},
  };
  givenTabScreen(0, recordingSpec(u"Chart View"_s));
  // The field is a child of the page but lies outside the screen's scope. Focus there is outside
  // the screen without being above it, which gives the \"=false\" line.
  auto* outside = new QLineEdit(navigator->currentRoute());
  outside->setObjectName(u"outside-field"_s);
  outside->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    givenTraceSwitch(c.traceOn);
    if (c.focusOutside) {
      outside->setFocus();
    } else {
      givenFocusOnRoot();
    }
    // The capture starts after the focus has been placed, so only what the key itself writes is
    // counted.
    testing::internal::CaptureStderr();
    key(Qt::Key_Space);
    const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
    if (c.line.isEmpty()) {
      EXPECT_FALSE(log.contains(u"spotify-trace-5820"_s)) << log.toStdString();
    } else {
      // The count catches a line written twice, which contains() alone would let pass.
      EXPECT_EQ(log.count(u"spotify-trace-5820"_s), 1) << log.toStdString();
      EXPECT_TRUE(log.contains(c.line)) << log.toStdString();
    }
    if (c.focusOutside) {
      EXPECT_EQ(focus(), outside) << "the focus stays";
    }
  }
}

// --- Covered focus -----------------------------------------------------------

TEST_F(ScreenScope, RequestFocus_ADialogCoversTheScreen_IsRefused) {
  QWidget* dialog = givenDialog();
  QWidget* before = focus();
  // requestFocus() asks before it moves anything: a refusal returns false and leaves the focus
  // where it was. The same call succeeds once the dialog is closed.
  EXPECT_FALSE(requestFocus(fields[0]));
  EXPECT_EQ(focus(), before);
  closeDialog(dialog);
  EXPECT_TRUE(requestFocus(fields[0]));
  EXPECT_EQ(focus(), fields[0].data());
}

TEST_F(ScreenScope, PoppedPage_FocusStrandedAboveTheScreen_GivesTheLineEditTheFocusOnce) {
  // Makes the field the one the screen remembers as last focused; the later steps depend on it.
  fields[0]->setFocus();
  givenPushedScreen(recordingSpec(u"Chart View"_s));
  focusOn(navigator);
  navigator->pop();
  drainEvents();
  ASSERT_EQ(navigator->depth(), 1);
  ASSERT_EQ(focus(), navigator) << "stranded above the screen";

  // Popping alone did not move the focus. Only its arrival on the window hands it to the
  // remembered field, and the second arrival finds nothing remembered and stays on the window.
  focusOn(window.get());
  EXPECT_EQ(focus(), fields[0].data());
  focusOn(window.get());
  EXPECT_EQ(focus(), window.get()) << "the remembered widget is used once";
}

// --- Menu binding ------------------------------------------------------------

TEST_F(ScreenScope, MenuBinding_CurrentScreenOfTheActiveTab_BindsWithItsNameAndKeys) {
  EXPECT_EQ(menu().owner(), screens[0].data());
  EXPECT_EQ(menu().title(), u"Songs"_s);
  // The default label names both menu keys; a spec can replace it, as the pushed screen below
  // does.
  EXPECT_EQ(menu().menuKeysLabel(), u"F2 or `"_s);

  ScreenShortcutsSpec spec = recordingSpec(u"Edit Song"_s);
  spec.menuKeysLabel = u"F2"_s;
  ScreenShortcuts* editor = givenPushedScreen(std::move(spec));
  EXPECT_EQ(menu().owner(), editor);
  EXPECT_EQ(menu().menuKeysLabel(), u"F2"_s);
}

TEST_F(ScreenScope, MenuBinding_PushedScreenThenPopped_BindsEachInTurnButNeverTheInactiveTab) {
  EXPECT_EQ(screens[0]->state(), ScreenShortcuts::State::live);
  EXPECT_EQ(screens[1]->state(), ScreenShortcuts::State::inactive);
  ScreenShortcuts* chart = givenPushedScreen(recordingSpec(u"Chart View"_s));
  EXPECT_EQ(menu().owner(), chart);
  EXPECT_EQ(menu().title(), u"Chart View"_s);
  // Covered and inactive are different states: a covered screen has a page above it in the stack,
  // an inactive one sits in a tab that is not selected.
  EXPECT_EQ(screens[0]->state(), ScreenShortcuts::State::covered);
  navigator->pop();
  drainEvents();
  EXPECT_EQ(menu().owner(), screens[0].data());
  EXPECT_EQ(screens[0]->state(), ScreenShortcuts::State::live);

  // Both a rebuild and a new spec on the hidden tab are tried, as either might take the menu over
  // from the visible screen.
  screens[1]->rebuild();
  givenTabScreen(1, recordingSpec(u"Setlists"_s));
  EXPECT_EQ(menu().owner(), screens[0].data()) << "the inactive tab's screen never binds";
  givenSelectedTab(1);
  EXPECT_EQ(menu().owner(), screens[1].data());
}

TEST_F(ScreenScope, F2_UnderADialog_DoesNothingAndOpensTheMenuOnceItCloses) {
  QWidget* dialog = givenDialog();
  key(Qt::Key_F2);
  EXPECT_FALSE(menu().isOpen());
  // The binding stays in place under the dialog, so the menu does not stay shut for want of an
  // owner, and F2 works again as soon as the dialog is closed.
  EXPECT_EQ(menu().owner(), screens[0].data()) << "the covered screen stays bound";
  closeDialog(dialog);
  key(Qt::Key_F2);
  EXPECT_TRUE(menu().isOpen());
}

TEST_F(ScreenScope, OnTabActivated_TabBecomesActive_RunsOnlyOnThatChange) {
  ScreenShortcutsSpec spec = recordingSpec(u"Setlists"_s);
  spec.onTabActivated = [this] { ran << u"activated"_s; };
  givenTabScreen(1, std::move(spec));
  ScreenShortcutsSpec songs = recordingSpec(u"Songs"_s);
  songs.onTabActivated = [this] { ran << u"songs activated"_s; };
  givenTabScreen(0, std::move(songs));
  // Giving a spec to the tab that is already active counts as no change, so neither callback has
  // run yet.
  EXPECT_TRUE(ran.isEmpty()) << "not at start";

  givenSelectedTab(1);
  EXPECT_EQ(ran, (QStringList{u"activated"_s}));
  givenSelectedTab(0);
  givenSelectedTab(1);
  // Going to tab 0 and back adds one entry for each switch, each from the tab that became active.
  EXPECT_EQ(ran, (QStringList{u"activated"_s, u"songs activated"_s, u"activated"_s}));
}

// --- Footer rows -------------------------------------------------------------

struct FooterCase {
  const char* name;
  // A function, not ready-made state: the parameters are built before any fixture exists, so the
  // setup has to run later, on the fixture of the running test.
  std::function<void(MenuTestRoot&)> given;
  QString screen;
  QStringList keys;
};

// Adding the parameter interface to ScreenScope gives the parameterised test the same window and
// helpers as the tests above.
class FooterRows : public ScreenScope, public ::testing::WithParamInterface<FooterCase> {};

TEST_P(FooterRows, MenuStates_FollowTheScreensItemsInOrder) {
  const FooterCase& c = GetParam();
  c.given(*this);
  ScreenShortcutsSpec spec = recordingSpec(c.screen);
  // The spec brings one item of its own, so the test can check that it is placed ahead of the
  // footer rows.
  spec.menuItems = [] {
    GlobalMenuItem edit;
    edit.label = u"Edit song"_s;
    edit.section = MenuSection::look;
    return std::vector<GlobalMenuItem>{edit};
  };
  givenTabScreen(0, std::move(spec));
  const std::vector<GlobalMenuItem> items = menu().buildItems();
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front().label, u"Edit song"_s) << "the screen's items come first";
  EXPECT_EQ(footerKeys(), c.keys);
}

// The same opener is bound in both band hub cases; only the screen name differs, and on the band
// hub itself the row is left out. With hints off the shortcuts row goes and support remains. The
// last argument turns each name into part of the test name, which is why they use only letters and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    ScreenScope, FooterRows,
    ::testing::Values(
        FooterCase{
            "nothing_bound", [](MenuTestRoot&) {}, u"Songs"_s, {u"menu-footer-shortcuts"_s, u"menu-footer-support"_s}},
        FooterCase{"trash_with_items",
                   [](MenuTestRoot& r) { r.givenTrashWithItems(); },
                   u"Songs"_s,
                   {u"menu-footer-trash"_s, u"menu-footer-shortcuts"_s, u"menu-footer-support"_s}},
        FooterCase{"band_hub_opener",
                   [](MenuTestRoot& r) { r.givenBandHubOpener(std::nullopt); },
                   u"Songs"_s,
                   {u"menu-footer-band-hub"_s, u"menu-footer-shortcuts"_s, u"menu-footer-support"_s}},
        FooterCase{"on_the_band_hub",
                   [](MenuTestRoot& r) { r.givenBandHubOpener(std::nullopt); },
                   u"Band Hub"_s,
                   {u"menu-footer-shortcuts"_s, u"menu-footer-support"_s}},
        FooterCase{"docked_video",
                   [](MenuTestRoot& r) { r.givenDockedVideo(); },
                   u"Songs"_s,
                   {u"menu-footer-video"_s, u"menu-footer-shortcuts"_s, u"menu-footer-support"_s}},
        FooterCase{"hints_off", [](MenuTestRoot& r) { r.givenHintsOff(); }, u"Songs"_s, {u"menu-footer-support"_s}}),
    [](const ::testing::TestParamInfo<FooterCase>& info) { return std::string(info.param.name); });

TEST_F(ScreenScope, FooterRows_EveryStateBound_CarryTheirTextsKeysAndActions) {
  givenTrashWithItems();
  givenBandHubOpener(u"The Sliders"_s);
  givenDockedVideo();
  givenTabScreen(0, recordingSpec(u"Songs"_s));
  const std::vector<GlobalMenuItem> items = menu().buildItems();
  // The count is asserted, not merely expected, because the loop and the checks after it index
  // into the list.
  ASSERT_EQ(items.size(), 5u);

  struct Row {
    QString key, label, shortLabel, keys;
    ViewIcon icon;
  };
  const std::vector<Row> rows{
      {u"menu-footer-trash"_s, u"Trash"_s, u"Trash"_s, QString(), ViewIcon::deleteOutlined},
      {u"menu-footer-band-hub"_s, u"Band Hub - The Sliders"_s, u"The Sliders"_s, u"Ctrl+B"_s, ViewIcon::groupsOutlined},
      {u"menu-footer-video"_s, u"Reset video position"_s, u"Video"_s, QString(), ViewIcon::restartAlt},
      {u"menu-footer-shortcuts"_s, u"Keyboard shortcuts"_s, u"Shortcuts"_s, u"F1"_s, ViewIcon::keyboard},
      {u"menu-footer-support"_s, u"Support & feedback"_s, u"Support"_s, QString(), ViewIcon::helpOutline},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].key.toStdString());
    EXPECT_EQ(items[i].key, rows[i].key);
    EXPECT_EQ(items[i].label, rows[i].label);
    EXPECT_EQ(items[i].shortLabel, rows[i].shortLabel);
    // A row without a key has no label at all, which is compared here as an empty string.
    EXPECT_EQ(items[i].keysLabel.value_or(QString()), rows[i].keys);
    EXPECT_EQ(items[i].icon, rows[i].icon);
    EXPECT_EQ(items[i].section, MenuSection::app);
    EXPECT_FALSE(items[i].compact);
    EXPECT_FALSE(items[i].destructive);
  }
  EXPECT_EQ(items[1].activators, (std::vector<KeyActivator>{primaryActivator(Qt::Key_B)}));
  EXPECT_EQ(items[3].activators, (std::vector<KeyActivator>{{.key = Qt::Key_F1}}));

  // The rows are selected from the list built earlier, one after the other. Trash and band hub
  // leave an entry in `ran`; the video, support and shortcuts rows are checked by their own
  // effects.
  for (const GlobalMenuItem& item : items) item.onSelected();
  // The reset and the launch may finish after onSelected() has returned. A default-made position
  // is the corner, which the check below spells out as {1, 1}.
  pumpUntil([&] { return videoPosition->value() == VideoDockPosition{} && !launcher.opened.isEmpty(); });
  EXPECT_EQ(ran, (QStringList{u"trash opened"_s, u"band hub opened"_s}));
  EXPECT_EQ(videoPosition->value(), (VideoDockPosition{1, 1}));
  ASSERT_EQ(launcher.opened.size(), 1);
  pumpUntil([&] { return helpHeader().has_value(); });
  EXPECT_TRUE(helpHeader().has_value()) << "the shortcuts row opens the help";
}

TEST_F(ScreenScope, FooterKeys_MenuOpen_CtrlBAndF1RunTheBandHubAndShortcutsTiles) {
  givenBandHubOpener(u"<b>x</b>"_s);
  givenTrashWithItems();
  givenDockedVideo();
  givenTabScreen(0, recordingSpec(u"Songs"_s));
  fields[0]->setFocus();
  key(Qt::Key_F2);
  ASSERT_TRUE(menu().isOpen());
  timers.advance(std::chrono::milliseconds(200));  // the opening fade
  drainEvents();
  writeTestImage(window->grab().toImage(), u"menu"_s, u"screen_scope_footer"_s);
  // While the menu is open the key triggers the tile, which closes the menu and runs the opener.
  // The menu therefore has to be opened again before F1 is tried.
  key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(menu().isOpen());
  EXPECT_EQ(ran, (QStringList{u"band hub opened"_s}));

  key(Qt::Key_F2);
  ASSERT_TRUE(menu().isOpen());
  key(Qt::Key_F1);
  EXPECT_FALSE(menu().isOpen());
  pumpUntil([&] { return helpHeader().has_value(); });
  // The badge shows that the help opened from the tile still belongs to the screen under the menu.
  EXPECT_TRUE(helpHeader().has_value() && helpHeader()->contains(u"Songs"_s));
}

TEST_F(ScreenScope, F1_HintsOff_StillOpensTheHelp) {
  // Hints off takes the shortcuts row out of the footer, but the key itself must go on working.
  givenHintsOff();
  fields[0]->setFocus();
  key(Qt::Key_F1);
  pumpUntil([&] { return shortcutHelpOpen(); });
  EXPECT_TRUE(shortcutHelpOpen());
}

// --- Scopes and the route observer --------------------------------------------

TEST_F(ScreenScope, TabActiveAndIsRouteCurrent_OutsideTheirScopes_AnswerTrue) {
  QWidget lone;
  // A widget without a tab or route around it counts as active and current, and so does null for
  // the tab, so code that asks needs no special case for standalone widgets.
  EXPECT_TRUE(TabActive::of(&lone));
  EXPECT_TRUE(isRouteCurrent(&lone));
  EXPECT_TRUE(TabActive::of(nullptr));

  QSignalSpy changes(tabActive[0], &TabActive::activeChanged);
  tabActive[0]->setActive(true);
  EXPECT_EQ(changes.count(), 0) << "no change, no signal";
  // The first false is a change and is signalled; the second repeats the value and is not, so the
  // count is 1.
  tabActive[0]->setActive(false);
  tabActive[0]->setActive(false);
  EXPECT_EQ(changes.count(), 1);
}

TEST_F(ScreenScope, RouteObserver_PageAboveOrDialogPops_SendsDidPopNextOnlyForThePage) {
  struct Listener final : RouteAware {
    int popNext = 0;
    int pushNext = 0;
    void didPopNext() override { ++popNext; }
    void didPushNext() override { ++pushNext; }
  } listener;
  // The listener is tied to the first page's route, so it hears when a page covers that route and
  // when it comes to the top again.
  routeObserver().subscribe(&listener, navigator->currentRoute());
  givenPushedScreen(recordingSpec(u"Chart View"_s));
  navigator->pop();
  drainEvents();
  EXPECT_EQ(listener.pushNext, 1);
  EXPECT_EQ(listener.popNext, 1);

  // A dialog is opened and closed above the page, and both counts stay at the 1 they had from the
  // real page.
  closeDialog(givenDialog());
  EXPECT_EQ(listener.pushNext, 1);
  EXPECT_EQ(listener.popNext, 1) << "a dialog is no page route";
  // The listener is a local variable, so it is taken off the observer before it goes out of scope.
  routeObserver().unsubscribe(&listener);
}

TEST_F(ScreenScope, Rebuild_PinnedControlsWhileTheMenuIsOpenAndBound_RaisesTheRevisionAfterTheFrame) {
  ScreenShortcutsSpec spec = recordingSpec(u"Chart View"_s);
  spec.pinnedMenuControls = [](QWidget*) { return new QWidget; };
  ScreenShortcuts* chart = givenPushedScreen(std::move(spec));
  menu().open();
  ASSERT_TRUE(menu().isOpen());
  const int before = menu().pinnedControlsRevision();
  // Two rebuilds within one frame are folded together: the revision stays put until the fake clock
  // passes the frame, then rises by one, not two.
  chart->rebuild();
  chart->rebuild();
  EXPECT_EQ(menu().pinnedControlsRevision(), before) << "not before the frame";
  timers.advance(std::chrono::milliseconds(20));
  drainEvents();
  EXPECT_EQ(menu().pinnedControlsRevision(), before + 1);
}

}  // namespace
}  // namespace qv::test
