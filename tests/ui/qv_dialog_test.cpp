// The dialog frame: its keys, its actions, its two forms and their layout.
#include "ui/qv_dialog.h"

#include "dialog_test_support.h"
#include "fakes/fake_timers.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "support/run_task.h"
#include "ui/dialog_route.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/keyboard/keyboard_dialog_bindings.h"
#include "ui/theme/button_style.h"
#include "ui/widgets/shortcut_tooltip.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Marks a key as auto-repeat, as if held down. The key is taken by value, so the shared constants
// stay as they are.
Key repeated(Key k) {
  k.repeat = true;
  return k;
}

// A body of a fixed natural size.
class Block : public QWidget {
 public:
  Block(int w, int h) : size_(w, h) { setObjectName(u"block"_s); }
  // A plain QWidget has no valid size hint, so without this a layout would have no natural size to
  // work with.
  QSize sizeHint() const override { return size_; }

 private:
  QSize size_;
};

// Opens dialogs through showDialogRoute and keeps what has to live beside them: the result tasks,
// the closer and the fake timers. A test opens a dialog, sends keys to the focused widget or
// clicks, and reads `outcomes`.
class Dialogs : public DialogWindow {
 protected:
  // The hint switch lives outside the fixture, so a test that turns hints off would otherwise
  // change the tests that run after it.
  void TearDown() override { shortcutHintsOff().resetForTesting(); }

  // Opens `spec` on the window; callbacks left empty stay empty.
  QvDialog* open(QvDialogSpec spec) {
    // Delays run on the fake timers unless the spec brings its own, so time passes when a test
    // calls `advance`.
    if (!spec.timers) spec.timers = &timers;
    // The builder refers to the parameter `spec` and moves from it, so it has to run before `open`
    // returns. The task is stored because it carries the dialog's result, which some tests read
    // later with runTask.
    tasks.push_back(showDialogRoute<bool>(home, [this, &spec](DialogCloser<bool> closer) {
      // Replaced at each `open`, so `closer_` belongs to the dialog opened last.
      closer_ = std::make_unique<DialogCloser<bool>>(closer);
      return new QvDialog(std::move(spec));
    }));
    // The casts are unchecked and rely on the new dialog being the current route at this point.
    auto* route = static_cast<DialogRoute*>(navigator->currentRoute());
    // Lets layout and focus settle before a test reads geometry or sends keys.
    QApplication::processEvents();
    return static_cast<QvDialog*>(route->dialog());
  }

  // Records "confirm" and "cancel", the keyboard variants as "kconfirm" and
  // "kcancel".
  QvDialogSpec recording(QvDialogSpec spec = {}) {
    // Overwrites both callbacks of the spec it is given. They record and do not close, so one
    // dialog can take many keys in a row.
    spec.onConfirm = [this] { outcomes << u"confirm"_s; };
    spec.onCancel = [this] { outcomes << u"cancel"_s; };
    return spec;
  }

  // Clears the record first, so the answer belongs to this key alone. An empty string means that
  // nothing ran, and a callback run twice would show as "confirm,confirm".
  QString outcomeOf(const Key& key) {
    outcomes.clear();
    press(QApplication::focusWidget(), key);
    return outcomes.join(u',');
  }

  // The push buttons of `dialog`'s surface, left to right.
  static std::vector<QPushButton*> buttons(QvDialog* dialog) {
    std::vector<QPushButton*> out;
    for (auto* b : dialog->surface()->findChildren<QPushButton*>()) {
      if (b->isVisible()) out.push_back(b);
    }
    // findChildren follows the object tree, not the screen, so the buttons are sorted by x.
    // Positions are mapped to the dialog because buttons may have different parents.
    std::sort(out.begin(), out.end(), [dialog](QPushButton* a, QPushButton* b) {
      return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    return out;
  }
  static QStringList texts(const std::vector<QPushButton*>& list) {
    QStringList out;
    for (auto* b : list) out << b->text();
    return out;
  }
  // Puts the geometry of nested widgets into the dialog's coordinates, so that edges can be
  // compared.
  static QRect inDialog(QvDialog* dialog, QWidget* w) { return QRect(w->mapTo(dialog, QPoint()), w->size()); }

  FakeTimers timers;
  QStringList outcomes;
  std::vector<QCoro::Task<std::optional<bool>>> tasks;
  std::unique_ptr<DialogCloser<bool>> closer_;
};

TEST_F(Dialogs, Keys_EachConfirmKeyAgainstEachKey_RunConfirmCancelOrNothing) {
  struct Case {
    DialogConfirmKey confirmKey;
    bool enterCancelsFinalStep;
    std::vector<std::pair<Key, QString>> expected;
  };
  // Under consentY just Y confirms, and Enter does nothing unless enterCancelsFinalStep turns it
  // into a cancel. In the other modes Y does nothing. With ctrlEnter a plain Enter is left free,
  // as a text field needs it.
  const Case cases[] = {
      {DialogConfirmKey::enter,
       false,
       {{kEsc, u"cancel"_s},
        {kEnter, u"confirm"_s},
        {kNumpadEnter, u"confirm"_s},
        {kCtrlEnter, u"confirm"_s},
        {kCtrlNumpadEnter, u"confirm"_s},
        {kY, u""_s}}},
      {DialogConfirmKey::ctrlEnter,
       false,
       {{kEsc, u"cancel"_s},
        {kEnter, u""_s},
        {kNumpadEnter, u""_s},
        {kCtrlEnter, u"confirm"_s},
        {kCtrlNumpadEnter, u"confirm"_s},
        {kY, u""_s}}},
      {DialogConfirmKey::consentY,
       false,
       {{kEsc, u"cancel"_s},
        {kEnter, u""_s},
        {kNumpadEnter, u""_s},
        {kCtrlEnter, u""_s},
        {kCtrlNumpadEnter, u""_s},
        {kY, u"confirm"_s}}},
      {DialogConfirmKey::consentY,
       true,
       {{kEnter, u"cancel"_s}, {kNumpadEnter, u"cancel"_s}, {kCtrlEnter, u"cancel"_s}, {kY, u"confirm"_s}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.confirmKey).toStdString() + (c.enterCancelsFinalStep ? " enterCancels" : ""));
    QvDialogSpec spec = recording();
    spec.confirmLabel = u"OK"_s;
    spec.confirmKey = c.confirmKey;
    spec.autofocus = true;
    spec.enterCancelsFinalStep = c.enterCancelsFinalStep;
    open(std::move(spec));
    for (const auto& [key, outcome] : c.expected) {
      SCOPED_TRACE(QKeySequence(key.key | key.modifiers).toString().toStdString());
      EXPECT_EQ(outcomeOf(key), outcome);
      EXPECT_EQ(outcomeOf(repeated(key)), outcome) << "a repeat counts";
    }
    // The recording callbacks leave the dialog open, so it is dismissed here before the next case
    // opens its own.
    closer_->dismiss();
  }
}

TEST_F(Dialogs, Keys_CallbackVariants_FollowTheConfirmAndCancelRules) {
  struct Case {
    const char* name;
    QvDialogSpec spec;
    QString enter;
    QString esc;
  };
  // Both the plain and the keyboard callbacks are set. A key must run the keyboard one alone:
  // "kconfirm", not both.
  auto keyboardVariants = recording();
  keyboardVariants.onKeyboardConfirm = [this] { outcomes << u"kconfirm"_s; };
  keyboardVariants.onKeyboardCancel = [this] { outcomes << u"kcancel"_s; };
  // With no confirm label there is nothing to confirm, and Enter runs the cancel callback. The
  // next spec adds a label but no confirm callback, and then Enter does nothing.
  QvDialogSpec notice;
  notice.onCancel = [this] { outcomes << u"cancel"_s; };
  QvDialogSpec labelled = notice;
  labelled.confirmLabel = u"OK"_s;
  auto locked = recording();
  // Esc is silent although onCancel is set; confirming still works.
  locked.canCancel = false;
  // Not const, because the loop moves each spec out of its case.
  Case cases[] = {
      {"keyboard callbacks win", keyboardVariants, u"kconfirm"_s, u"kcancel"_s},
      {"a notice closes on Enter", notice, u"cancel"_s, u"cancel"_s},
      {"a label without a callback", labelled, u""_s, u"cancel"_s},
      {"cancelling disabled", locked, u"confirm"_s, u""_s},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(std::move(c.spec));
    EXPECT_EQ(outcomeOf(kEnter), c.enter);
    EXPECT_EQ(outcomeOf(kEsc), c.esc);
    closer_->dismiss();
  }
}

TEST_F(Dialogs, CtrlEnterDialog_FocusedTextField_EnterInsertsALineAndCtrlEnterConfirms) {
  auto* editor = new QPlainTextEdit;
  // Focus is asked for before the editor belongs to a window. The dialog has to honour that when
  // it opens, which the assertion after `open` checks.
  editor->setFocus();
  QvDialogSpec spec = recording();
  spec.content = editor;
  spec.confirmLabel = u"Save"_s;
  spec.confirmKey = DialogConfirmKey::ctrlEnter;
  open(std::move(spec));
  ASSERT_EQ(QApplication::focusWidget(), editor);
  QTest::keyClicks(editor, u"a"_s);
  // Enter runs no callback and goes on to the editor, where it becomes the line break checked
  // next.
  EXPECT_EQ(outcomeOf(kEnter), u""_s);
  EXPECT_EQ(editor->toPlainText(), u"a\n"_s);
  EXPECT_EQ(outcomeOf(kCtrlEnter), u"confirm"_s);
}

TEST_F(Dialogs, CtrlEnterDialog_ContentFocusesNothing_SurfaceTakesFocusAndEscCancels) {
  QvDialogSpec spec = recording();
  spec.content = new QLabel(u"Nothing to focus"_s);
  spec.confirmLabel = u"Save"_s;
  spec.confirmKey = DialogConfirmKey::ctrlEnter;
  QvDialog* dialog = open(std::move(spec));
  // A label takes no focus, so the dialog must take it itself. Keys go to the focused widget, and
  // Esc would otherwise not reach the dialog.
  EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
  EXPECT_EQ(outcomeOf(kEsc), u"cancel"_s);
}

TEST_F(Dialogs, Consent_DelayOf400ms_YIgnoredAt100AndConfirmsAt450_ClosingCancelsTheTimer) {
  QvDialogSpec spec = recording();
  spec.confirmLabel = u"Delete"_s;
  spec.confirmKey = DialogConfirmKey::consentY;
  spec.consentDelay = 400ms;
  open(std::move(spec));
  timers.advance(100ms);
  EXPECT_EQ(outcomeOf(kY), u""_s);
  // 100 + 350 = 450 ms, past the 400 ms delay, so the same key now counts.
  timers.advance(350ms);
  EXPECT_EQ(outcomeOf(kY), u"confirm"_s);
  closer_->dismiss();

  QvDialogSpec early = recording();
  early.confirmKey = DialogConfirmKey::consentY;
  early.consentDelay = 400ms;
  open(std::move(early));
  EXPECT_EQ(timers.pending(), 1);
  closer_->dismiss();
  // The count is read after the events have run, since closing may finish in them. A timer left
  // pending could fire for a dialog that is gone.
  drainEvents();
  EXPECT_EQ(timers.pending(), 0);
}

TEST_F(Dialogs, Actions_WithoutConfirmLabel_OneCancelStyleButtonAndTheSecondary) {
  struct Case {
    const char* name;
    QvDialogSpec spec;
    QStringList texts;
    bool cancelEnabled;
    ShortcutTooltipSpec tooltip;
  };
  const DialogSecondaryAction extra{.label = u"Export"_s};
  // The single button reads "Close" on its own and "Cancel" beside a secondary action, unless the
  // spec names it. showCancel = false does not remove it here, and canCancel = false leaves it
  // visible but disabled.
  Case cases[] = {
      {"plain notice", {.showCancel = false}, {u"Close"_s}, true, {u"Close"_s, u"Esc"_s, true}},
      {"with a secondary", {.secondaryAction = extra}, {u"Cancel"_s, u"Export"_s}, true, {u"Cancel"_s, u"Esc"_s, true}},
      {"own label and tooltip",
       {.cancelLabel = u"Done"_s, .cancelTooltip = u"Leave"_s, .cancelShortcut = u"Esc or Q"_s},
       {u"Done"_s},
       true,
       {u"Leave"_s, u"Esc or Q"_s, true}},
      {"cannot cancel", {.canCancel = false}, {u"Close"_s}, false, {u"Close"_s, u"Esc"_s, true}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool cancelled = false;
    c.spec.onCancel = [&cancelled] { cancelled = true; };
    QvDialog* dialog = open(std::move(c.spec));
    auto list = buttons(dialog);
    EXPECT_EQ(texts(list), c.texts);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0]->isEnabled(), c.cancelEnabled);
    EXPECT_EQ(shortcutTooltipOf(list[0]), std::optional(c.tooltip));
    // A disabled button ignores the click, so `cancelled` has to match `cancelEnabled` in each
    // case.
    QTest::mouseClick(list[0], Qt::LeftButton);
    EXPECT_EQ(cancelled, c.cancelEnabled);
    closer_->dismiss();
  }
}

TEST_F(Dialogs, Actions_WithConfirmLabel_CancelSecondaryConfirmInOrder) {
  const DialogSecondaryAction extra{.label = u"Preview"_s};
  QvDialogSpec spec = recording();
  spec.confirmLabel = u"Save"_s;
  spec.confirmKey = DialogConfirmKey::ctrlEnter;
  spec.secondaryAction = extra;
  QvDialog* dialog = open(std::move(spec));
  auto list = buttons(dialog);
  EXPECT_EQ(texts(list), (QStringList{u"Cancel"_s, u"Preview"_s, u"Save"_s}));
  // The shortcut text follows from confirmKey; the spec does not give it.
  EXPECT_EQ(shortcutTooltipOf(list[2]), std::optional(ShortcutTooltipSpec{u"Save"_s, u"Ctrl+Enter"_s, true}));
  // End-aligned: the confirm button ends near the surface's right edge.
  EXPECT_GT(inDialog(dialog, list[2]).right(), inDialog(dialog, dialog->surface()).right() - 20);
  closer_->dismiss();

  QvDialogSpec hinted = recording();
  hinted.confirmLabel = u"Save"_s;
  hinted.confirmKey = DialogConfirmKey::ctrlEnter;
  hinted.confirmKeyHint = true;
  // With a confirm button present, showCancel = false does remove the cancel button, unlike in a
  // notice without a confirm label.
  hinted.showCancel = false;
  dialog = open(std::move(hinted));
  EXPECT_EQ(texts(buttons(dialog)), QStringList{u"Save (Ctrl+Enter)"_s});
  // The open dialog must react to the switch: the key in brackets leaves the label without a new
  // spec. TearDown sets the switch back.
  shortcutHintsOff().setValue(true);
  EXPECT_EQ(texts(buttons(dialog)), QStringList{u"Save"_s});
}

// The error tones come from the theme at each paint, so a theme change
// reaches the open dialog.
TEST_F(Dialogs, Actions_LeadingActionAndDestructive_ErrorColoursOfTheCurrentThemeAndTheRowSpreads) {
  installThemeButtonStyle();
  QvDialogSpec spec = recording();
  spec.confirmLabel = u"Delete"_s;
  spec.destructive = true;
  spec.leadingAction = DialogSecondaryAction{.label = u"Remove"_s, .onPressed = [] {}};
  spec.secondaryAction = DialogSecondaryAction{.label = u"Archive"_s, .onPressed = [] {}, .destructive = true};
  QvDialog* dialog = open(std::move(spec));
  auto list = buttons(dialog);
  // The leading action comes first, then cancel, secondary and confirm.
  ASSERT_EQ(texts(list), (QStringList{u"Remove"_s, u"Cancel"_s, u"Archive"_s, u"Delete"_s}));
  EXPECT_LT(inDialog(dialog, list[0]).left(), inDialog(dialog, dialog->surface()).left() + 20) << "far left";

  // A copy taken before the theme changes, to compare the new paint with.
  const QColor oldError = themeOf(window.get()).scheme.error;
  scopeOf<ThemeScope>(window.get())->setTheme(buildAppTheme(AppThemeChoice::acoustic));
  QApplication::processEvents();
  const ColorScheme& s = themeOf(window.get()).scheme;
  // If both themes had the same error colour, the checks below would prove nothing.
  ASSERT_NE(s.error, oldError);
  // Renders without the window background, so the image holds just what the button paints.
  const auto rendered = [](QPushButton* button) {
    QImage image(button->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  };
  const QImage confirm = rendered(list[3]);
  writeTestImage(confirm, u"ui", u"dialog_destructive_confirm_after_theme_change");
  // Three pixels below the top, at the centre, lies above the text, so this reads the fill. The
  // text colour is then looked for anywhere in the image.
  EXPECT_EQ(confirm.pixelColor(confirm.width() / 2, 3), s.error);
  EXPECT_TRUE(showsColor(confirm, s.onError));
  // "Remove" has no destructive flag, yet it is held to the same colours as "Archive": the leading
  // action gets the error tone by its place.
  for (QPushButton* action : {list[0], list[2]}) {
    SCOPED_TRACE(action->text().toStdString());
    const QImage label = rendered(action);
    EXPECT_TRUE(showsColor(label, s.error));
    EXPECT_FALSE(showsColor(label, oldError));
  }
}

TEST_F(Dialogs, SetSpec_ShownDialog_UpdatesActionsInPlaceAndKeepsContentAndFocus) {
  auto* field = new QLineEdit;
  field->setFocus();
  QvDialogSpec spec;
  spec.content = field;
  spec.confirmLabel = u"Save"_s;
  spec.confirmKey = DialogConfirmKey::ctrlEnter;
  QvDialog* dialog = open(std::move(spec));
  QTest::keyClicks(field, u"typed"_s);
  ASSERT_EQ(buttons(dialog).size(), 2u);
  EXPECT_FALSE(buttons(dialog).back()->isEnabled()) << "no confirm callback: disabled";

  QvDialogSpec next = dialog->spec();
  // Null content leaves the body as it is and does not remove it; the field keeps its text and
  // focus below.
  next.content = nullptr;
  // Giving a confirm callback is what enables the button, which was disabled while there was none.
  next.onConfirm = [this] { outcomes << u"confirm"_s; };
  next.confirmLabel = u"Saving"_s;
  dialog->setSpec(std::move(next));
  EXPECT_EQ(buttons(dialog).back()->text(), u"Saving"_s);
  EXPECT_TRUE(buttons(dialog).back()->isEnabled());
  EXPECT_EQ(field->text(), u"typed"_s);
  EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(Dialogs, Callback_Throws_LogsOneLineAndTheDialogStaysOpen) {
  QvDialogSpec spec;
  // An exception must not leave the key handler, as Qt's event loop is no place to catch it. It is
  // logged, and the dialog goes on.
  spec.onConfirm = [] { throw StateError(u"boom"_s); };
  spec.confirmLabel = u"OK"_s;
  open(std::move(spec));
  // Capturing starts after the dialog is open, so the text comes from the key press.
  testing::internal::CaptureStderr();
  press(QApplication::focusWidget(), kEnter);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("keyboard: "), std::string::npos) << log;
  EXPECT_NE(log.find("failed: "), std::string::npos) << log;
  // The home page and the dialog make a depth of 2, so the failed callback closed nothing.
  EXPECT_EQ(navigator->depth(), 2);
}

// The four ways to ask a dialog to go without a button of its own.
enum class LeaveRequest { pop, esc, barrierClick, closeRequest };

struct LeaveCase {
  const char* name;
  LeaveRequest request;
};

constexpr LeaveCase kLeaveCases[] = {
    {"Navigator::pop", LeaveRequest::pop},
    {"Esc", LeaveRequest::esc},
    {"click on the dim background", LeaveRequest::barrierClick},
    {"close request of the dialog", LeaveRequest::closeRequest},
};

// Makes one request and lets its events finish, so the caller can check the result at once.
// `dialog` is used for closeRequest alone, which is why a pop may pass null.
void askToLeave(Navigator* navigator, QvDialog* dialog, LeaveRequest request) {
  switch (request) {
    case LeaveRequest::pop: navigator->pop(); break;
    case LeaveRequest::esc: press(QApplication::focusWidget(), kEsc); break;
    case LeaveRequest::barrierClick:
      // A point near the corner of the route lies outside the centred surface, so the click lands
      // on the barrier.
      QTest::mouseClick(navigator->currentRoute(), Qt::LeftButton, {}, QPoint(5, 5));
      break;
    case LeaveRequest::closeRequest: dialog->close(); break;
  }
  QApplication::processEvents();
}

TEST_F(Dialogs, CannotCancel_PopEscBarrierAndCloseRequest_EachRefusedAndTheDialogStays) {
  for (const LeaveCase& c : kLeaveCases) {
    SCOPED_TRACE(c.name);
    QvDialogSpec spec = recording({.title = u"Busy"_s, .confirmLabel = u"Save"_s, .canCancel = false});
    QvDialog* dialog = open(std::move(spec));
    // A QPointer becomes null if the route is deleted, so the comparison fails cleanly where a
    // plain pointer would dangle.
    QPointer<QWidget> route = navigator->currentRoute();
    outcomes.clear();
    askToLeave(navigator, dialog, c.request);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->currentRoute(), route.data());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(outcomes.isEmpty()) << outcomes.join(u',').toStdString();
    EXPECT_FALSE(navigator->pop()) << "a later pop is refused too";
    // canCancel = false holds back requests to leave, not the closer: the program can still end
    // the dialog, and its value is what the task returns.
    closer_->close(true);
    EXPECT_EQ(runTask(std::move(tasks.back())), std::optional<bool>(true));
    // The task was moved into runTask, so its empty entry is removed before the next case adds
    // one.
    tasks.pop_back();
  }
}

TEST_F(Dialogs, CanCancel_PopEscBarrierAndCloseRequest_EachClosesTheDialogOnce) {
  for (const LeaveCase& c : kLeaveCases) {
    SCOPED_TRACE(c.name);
    int cancels = 0;
    QvDialogSpec spec{.title = u"Notice"_s, .confirmLabel = u"Save"_s};
    // The callback has to close the dialog itself; running cancel does not do it.
    spec.onCancel = [this, &cancels] {
      ++cancels;
      closer_->close(false);
    };
    QvDialog* dialog = open(std::move(spec));
    int removed = 0;
    auto counting = QObject::connect(navigator, &Navigator::routeRemoved, [&removed] { ++removed; });
    askToLeave(navigator, dialog, c.request);
    // A second pop meets the home page alone. The depth stays 1 and `removed` stays 1, so the
    // dialog went once and the home page remains.
    askToLeave(navigator, nullptr, LeaveRequest::pop);
    // The handler refers to the local `removed`, so the connection must end within this pass.
    QObject::disconnect(counting);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(removed, 1);
    // Esc cancels through the caller, who closes with false; the others pop.
    const bool byEsc = c.request == LeaveRequest::esc;
    EXPECT_EQ(cancels, byEsc ? 1 : 0);
    EXPECT_EQ(runTask(std::move(tasks.back())), byEsc ? std::optional<bool>(false) : std::nullopt);
    tasks.pop_back();
  }
}

TEST_F(Dialogs, ResolvedWidth_ClassesAgainstWindowWidths) {
  struct Case {
    QvDialogWidth width;
    int window;
    std::optional<int> expected;
  };
  // The class width applies where it fits; otherwise the window less 24 does: 400 gives 376 and
  // 500 gives 476. A window of 20 would give -4, which is held at 0. The intrinsic class has no
  // fixed width and returns nothing.
  const Case cases[] = {
      {QvDialogWidth::form, 400, 376}, {QvDialogWidth::form, 20, 0},         {QvDialogWidth::picker, 1000, 460},
      {QvDialogWidth::wide, 500, 476}, {QvDialogWidth::intrinsic, 1000, {}}, {QvDialogWidth::hero, 1000, 280},
  };
  QWidget probe;
  for (const Case& c : cases) {
    probe.resize(c.window, 600);
    EXPECT_EQ(QvDialog::resolvedWidth(&probe, c.width), c.expected) << c.window;
  }
  // Full screen starts below 600: 599 is narrow and 600 is not.
  probe.resize(599, 600);
  EXPECT_TRUE(QvDialog::showsFullScreen(&probe));
  probe.resize(600, 600);
  EXPECT_FALSE(QvDialog::showsFullScreen(&probe));
}

TEST_F(Dialogs, FloatingWidth_FormAndMaxWidth_SurfaceWithinTheWindowLessItsInset) {
  resizeWindow(1000, 700);
  QvDialog* dialog = open({.content = new Block(100, 40)});
  // The class width of 420 plus 16 of padding on both sides makes 452.
  EXPECT_EQ(dialog->body()->width(), 452);
  EXPECT_EQ(dialog->body()->layout()->contentsMargins(), QMargins(16, 8, 16, 8));
  EXPECT_EQ(dialog->body()->layout()->contentsRect().width(), 420) << "the body gets exactly the class width";
  // The spec does not ask for full screen, so the dialog floats even below 600. 400 less an inset
  // of 12 on both sides leaves 376.
  resizeWindow(400, 700);
  EXPECT_EQ(dialog->surface()->width(), 376);
  EXPECT_EQ(inDialog(dialog, dialog->surface()).left(), 12);
  closer_->dismiss();

  resizeWindow(1000, 700);
  struct Case {
    qreal maxWidth;
    int min;
    int max;
  };
  // Without a limit in the way the surface is at least 280 wide, but a smaller maxWidth wins: 200
  // gives exactly 200, while 560 leaves room from 280 to 560.
  for (const Case& c : {Case{200, 200, 200}, Case{560, 280, 560}}) {
    dialog = open({.content = new Block(100, 40), .width = QvDialogWidth::intrinsic, .maxWidth = c.maxWidth});
    EXPECT_GE(dialog->surface()->width(), c.min);
    EXPECT_LE(dialog->surface()->width(), c.max);
    closer_->dismiss();
  }
}

TEST_F(Dialogs, Padding_FlushScrollableAndTextScale_AsTheFrameComputesThem) {
  struct Case {
    const char* name;
    qreal scale;
    bool scrollable;
    bool flush;
    bool hideTitle;
    QMarginsF expected;
  };
  // In the scrollable form the side padding shrinks as text grows: times 1 at 1.0, 2/3 at 1.5 and
  // 1/3 at 2.0, where it stops, so 3.0 gives the same 16/3. The top shrinks too when the title is
  // hidden, 8/3 at 3.0, while the bottom stays 8.
  const Case cases[] = {
      {"compact", 1.0, false, false, false, {16, 8, 16, 8}},
      {"flush", 1.0, false, true, false, {0, 0, 0, 0}},
      {"scrollable at 1.0", 1.0, true, false, false, {16, 8, 16, 8}},
      {"scrollable at 1.5", 1.5, true, false, false, {16 * 2.0 / 3, 8, 16 * 2.0 / 3, 8}},
      {"scrollable at 2.0", 2.0, true, false, false, {16.0 / 3, 8, 16.0 / 3, 8}},
      {"scrollable at 3.0 without title", 3.0, true, false, true, {16.0 / 3, 8.0 / 3, 16.0 / 3, 8}},
  };
  auto* scope = new TextScaleScope(window.get(), TextScaler{1.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scope->setScaler(TextScaler{c.scale});
    QvDialog* dialog = open({.title = u"T"_s,
                             .content = new Block(100, 40),
                             .scrollable = c.scrollable,
                             .hideTitle = c.hideTitle,
                             .flushContent = c.flush});
    const QMargins m = dialog->body()->layout()->contentsMargins();
    // Margins are whole pixels, so the expected values are rounded: 16 * 2/3 = 10.67 becomes 11,
    // and 16/3 = 5.33 becomes 5.
    EXPECT_EQ(m, c.expected.toMargins());
    if (c.scrollable) {
      auto* actions = dialog->surface()->findChild<QWidget*>(u"dialog-actions"_s);
      ASSERT_TRUE(actions);
      EXPECT_TRUE(dialog->body()->parentWidget()->isAncestorOf(actions)) << "actions scroll with the body";
      EXPECT_EQ(actions->layout()->contentsMargins(), QMargins(12, 8, 12, 8));
    }
    closer_->dismiss();
  }
}

TEST_F(Dialogs, Title_PlainStandardCompactOrHidden) {
  QvDialog* dialog = open({.title = u"<b>x</b>"_s, .content = new Block(10, 10)});
  auto* title = dialog->findChild<QLabel*>(u"dialog-title"_s);
  ASSERT_TRUE(title);
  // Without the fixed format a QLabel would take this title for markup and show a bold x; names
  // typed by users must appear as they are.
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_EQ(title->text(), u"<b>x</b>"_s);
  EXPECT_EQ(title->contentsMargins(), QMargins(16, 12, 16, 0));
  EXPECT_EQ(title->font().pointSizeF(), themeOf(window.get()).text.headlineSmall.font().pointSizeF());
  closer_->dismiss();

  dialog = open({.title = u"Small"_s, .titleSize = QvDialogTitleSize::compact});
  EXPECT_EQ(dialog->findChild<QLabel*>(u"dialog-title"_s)->font().pointSizeF(), fontOfPixelSize({}, 18).pointSizeF());
  closer_->dismiss();

  dialog = open({.title = u"Hidden"_s, .hideTitle = true});
  EXPECT_FALSE(dialog->findChild<QLabel*>(u"dialog-title"_s));
  // A hidden title has no label, but it still names the dialog for screen readers.
  EXPECT_EQ(dialog->accessibleName(), u"Hidden"_s);
}

TEST_F(Dialogs, Scrolling_TallBody_OneScrollbarAndOverflowReportedOncePerTurn) {
  resizeWindow(800, 400);
  std::vector<bool> reports;
  QvDialog* dialog =
      open({.content = new Block(100, 1200), .onOverflowChanged = [&reports](bool over) { reports.push_back(over); }});
  int bars = 0;
  // Scroll areas keep hidden scroll bars as children, so just the visible ones are counted.
  for (auto* bar : dialog->findChildren<QScrollBar*>()) bars += bar->isVisible() ? 1 : 0;
  EXPECT_EQ(bars, 1);
  // 48 pixels of the window height stay free around the surface.
  EXPECT_LE(dialog->surface()->height(), 400 - 48);
  // Overflow is reported from a timer, not from the layout itself, so nothing arrives until the
  // timers that are due have run.
  timers.advance(0ms);
  EXPECT_EQ(reports, std::vector<bool>{true});
  // Both heights hold the 1200 body, and no timer runs between them, so the two changes end in a
  // single false.
  resizeWindow(800, 1600);
  resizeWindow(800, 1500);
  timers.advance(0ms);
  EXPECT_EQ(reports, (std::vector<bool>{true, false})) << "two layouts in one turn, one report";
}

TEST_F(Dialogs, Footer_LayoutOverWidths_StackedBelow762SideBySideFrom762) {
  struct Case {
    qreal w;
    bool stacked;
    QRectF leading;
    QRectF actions;
    qreal height;
  };
  // Side by side needs 450 for the leading part, a gap of 12 and 300 for the actions: 762.
  // Stacked, the height is 30 + 8 + 40 = 78, and the actions end at the right: 700 - 300 = 400.
  // Side by side, the lower leading part is centred: (40 - 30) / 2 = 5. Extra width goes into the
  // gap, as at 780.
  const Case cases[] = {
      {700, true, {0, 0, 700, 30}, {400, 38, 300, 40}, 78},
      {761, true, {0, 0, 761, 30}, {461, 38, 300, 40}, 78},
      {762, false, {0, 5, 450, 30}, {462, 0, 300, 40}, 40},
      {780, false, {0, 5, 450, 30}, {480, 0, 300, 40}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    // The callback gives the height of the leading part for a width; here it is 30 whatever the
    // width.
    const DialogFooterLayout l = layoutDialogFooter(c.w, {300, 40}, [](qreal) { return 30.0; });
    EXPECT_EQ(l.stacked, c.stacked);
    EXPECT_EQ(l.leading, c.leading);
    EXPECT_EQ(l.actions, c.actions);
    EXPECT_EQ(l.height, c.height);
  }
}

TEST_F(Dialogs, Footer_FormWithLeadingView_TabGoesBodyFooterActions) {
  auto* field = new QLineEdit;
  field->setObjectName(u"body-field"_s);
  field->setFocus();
  auto* leading = new QPushButton(u"Help"_s);
  leading->setObjectName(u"footer-help"_s);
  open(recording({.title = u"New song"_s, .content = field, .confirmLabel = u"Create"_s, .footerLeading = leading}));
  // The list starts with the widget that has focus on opening, followed by three Tab steps.
  QStringList order{QApplication::focusWidget()->objectName()};
  for (int i = 0; i < 3; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Widgets without an object name are recorded by their text, which is how "Cancel" gets into
    // the list.
    order << (QApplication::focusWidget()->objectName().isEmpty()
                  ? QApplication::focusWidget()->property("text").toString()
                  : QApplication::focusWidget()->objectName());
  }
  EXPECT_EQ(order, (QStringList{u"body-field"_s, u"footer-help"_s, u"Cancel"_s, u"dialog-confirm"_s}));
  writeTestImage(grab(), u"ui", u"dialog_form_with_footer");
}

TEST_F(Dialogs, Look_DarkAndLightThemes_BorderOnlyInDark) {
  for (AppThemeChoice choice : kAppThemeChoices) {
    const AppTheme theme = buildAppTheme(choice);
    // Passes over the dark themes other than backstage; the break at the end stops after the first
    // light one.
    if (choice != AppThemeChoice::backstage && theme.isDark()) continue;
    build(choice);
    QvDialogSpec spec = recording();
    spec.title = u"Delete this song?"_s;
    spec.content = new QLabel(u"It goes to the trash for 30 days."_s);
    spec.confirmLabel = u"Delete"_s;
    spec.destructive = true;
    QvDialog* dialog = open(std::move(spec));
    const QImage image = grab();
    const QRect surface = inDialog(dialog, dialog->surface());
    EXPECT_EQ(theme.looks.dialog.radius, 14);
    EXPECT_EQ(theme.looks.dialog.border.has_value(), theme.isDark());
    // The middle of the left edge: the border colour over the dialog in
    // dark themes, the plain dialog background in light ones.
    const QColor edge = image.pixelColor(surface.left(), surface.center().y());
    // Four pixels further in is past any border, so this is the plain background to compare the
    // edge with.
    const QColor inside = image.pixelColor(surface.left() + 4, surface.center().y());
    EXPECT_EQ(inside, theme.looks.dialog.background);
    EXPECT_EQ(edge != inside, theme.isDark());
    // The barrier dims the page: black at 0.54 over it.
    const QColor dimmed = image.pixelColor(3, 3);
    // Black at 0.54 turns even a white page into 255 * 0.46, about 117, so 130 leaves a little
    // room.
    EXPECT_LT(dimmed.lightness(), 130);
    writeTestImage(image, u"ui", theme.isDark() ? u"dialog_confirmation_dark" : u"dialog_confirmation_light");
    closer_->dismiss();
    if (!theme.isDark()) break;
  }
}

TEST_F(Dialogs, FullScreen_NarrowWindow_BarWithCloseTitleAndActions_SwitchesBackKeepingText) {
  // One pixel below the limit of 600, the widest window that still gives the full-screen form.
  resizeWindow(599, 700);
  auto* field = new QLineEdit;
  field->setFocus();
  const DialogSecondaryAction extra{.label = u"Preview"_s};
  QvDialogSpec spec = recording();
  spec.title = u"A very long title that cannot possibly fit on the bar of a narrow window"_s;
  spec.content = field;
  spec.confirmLabel = u"Save"_s;
  spec.secondaryAction = extra;
  spec.fullScreenOnNarrow = true;
  spec.hideTitle = true;
  spec.cancelTooltip = u"Discard"_s;
  QvDialog* dialog = open(std::move(spec));
  QTest::keyClicks(field, u"kept"_s);
  ASSERT_TRUE(dialog->isFullScreen());
  EXPECT_EQ(dialog->surface()->size(), window->size());
  auto* bar = dialog->findChild<QWidget*>(u"dialog-bar"_s);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->height(), 44);
  auto* close = dialog->findChild<QAbstractButton*>(u"dialog-close"_s);
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->isEnabled());
  ASSERT_TRUE(ShortcutTooltip::of(close));
  // The close button takes the tooltip meant for cancel, since it does the same job.
  EXPECT_EQ(ShortcutTooltip::of(close)->data().message, u"Discard"_s);
  EXPECT_EQ(ShortcutTooltip::of(close)->data().shortcut, u"Esc"_s);
  EXPECT_EQ(close->x(), 0);
  auto* title = dialog->findChild<QLabel*>(u"dialog-title"_s);
  ASSERT_TRUE(title) << "shown even with hideTitle";
  // The title is cut to the room on the bar and ends in an ellipsis.
  EXPECT_TRUE(title->text().endsWith(u"…"_s)) << title->text().toStdString();
  auto list = buttons(dialog);
  // "Cancel" is not among the bar's push buttons, because the close button takes its place.
  EXPECT_EQ(texts(list), (QStringList{u"Preview"_s, u"Save"_s}));
  EXPECT_GE(list.back()->minimumHeight(), 40);
  EXPECT_EQ(dialog->body()->layout()->contentsMargins(), QMargins(16, 16, 16, 16));
  writeTestImage(grab(), u"ui", u"dialog_full_screen_599");
  // Runs onCancel, which just records, so the dialog is still open for the change of size below.
  close->click();
  EXPECT_EQ(outcomes, QStringList{u"cancel"_s});

  // At 600 the dialog floats again. The same field has to move across with its text and focus; a
  // body built anew would lose both.
  resizeWindow(600, 700);
  EXPECT_FALSE(dialog->isFullScreen());
  EXPECT_EQ(field->text(), u"kept"_s);
  EXPECT_TRUE(dialog->isAncestorOf(field));
  EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(Dialogs, FullScreen_CannotCancel_CloseButtonDisabledWithCancelTooltip) {
  resizeWindow(500, 700);
  QvDialog* dialog = open({.title = u"Busy"_s, .fullScreenOnNarrow = true, .canCancel = false});
  auto* close = dialog->findChild<QAbstractButton*>(u"dialog-close"_s);
  ASSERT_TRUE(close);
  // The close button stays visible but disabled, like the cancel button of a floating dialog that
  // cannot be cancelled.
  EXPECT_FALSE(close->isEnabled());
  ASSERT_TRUE(ShortcutTooltip::of(close));
  // The default tooltip here is "Cancel", while a floating notice without a confirm label says
  // "Close".
  EXPECT_EQ(ShortcutTooltip::of(close)->data().message, u"Cancel"_s);
  EXPECT_TRUE(buttons(dialog).empty()) << "no bar actions without a confirm label";
}

}  // namespace
