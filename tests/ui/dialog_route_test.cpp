// Dialog routes: the typed result, the barrier and pop guard, and where the
// focus and the keys go while a dialog is open.
#include "ui/dialog_route.h"

#include "dialog_test_support.h"
#include "support/run_task.h"
#include "ui/qv_dialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Both the page layer and the app layer bind this key to the recorded intent, so the recorder that
// hears it tells which way the key went.
const Key kF5{Qt::Key_F5};

// Writes to the caller's list by reference, so that list must outlive the pushes and pops it is
// meant to log. The navigator takes ownership of the observer itself.
class CountingObserver : public NavigatorObserver {
 public:
  explicit CountingObserver(QStringList& log) : log_(log) {}
  void didPush(QWidget* route, QWidget*) override { log_ << u"push "_s + route->objectName(); }
  void didPop(QWidget* route, QWidget*) override { log_ << u"pop "_s + route->objectName(); }

 private:
  QStringList& log_;
};

// Each dialog's closer is kept in the order of opening, which lets a test act as the dialog's own
// callbacks from outside. `open` starts from the home page unless another widget is given.
class DialogRoutes : public DialogWindow {
 protected:
  // Opens a plain route over a button; the closer is kept for the test.
  QCoro::Task<std::optional<QString>> open(DialogRouteOptions options = {}, QWidget* from = nullptr) {
    return showDialogRoute<QString>(
        from ? from : home,
        [this](DialogCloser<QString> closer) {
          closers.push_back(closer);
          auto* dialog = new QWidget;
          markDialogBarrierArea(dialog);
          auto* layout = new QVBoxLayout(dialog);
          auto* a = new QPushButton(u"A"_s);
          // Neither button asks for the focus, which the key test relies on. The object names are
          // how tests find the buttons and read the Tab order.
          auto* b = new QPushButton(u"B"_s);
          a->setObjectName(u"a"_s);
          b->setObjectName(u"b"_s);
          layout->addWidget(a);
          layout->addWidget(b);
          return dialog;
        },
        std::move(options));
  }

  std::vector<DialogCloser<QString>> closers;
};

TEST_F(DialogRoutes, Close_FirstCloseWins_LaterClosesDoNothingAndFocusReturns) {
  // GIVEN a dialog opened from the focused page field
  auto task = open();
  // The dialog is already up when `open` returns, before the task is awaited: the page and the
  // dialog make 2.
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(navigator->isDialogRoute(navigator->currentRoute()));
  EXPECT_TRUE(home->isVisible()) << "the page below stays shown";
  // WHEN its callbacks close it twice
  closers[0].close(u"first"_s);
  // A closer stays callable after its route has closed, and the result stays "first".
  closers[0].close(u"second"_s);
  closers[0].dismiss();
  // THEN the first value is the result, and the field has the focus again
  EXPECT_EQ(runTask(std::move(task)), std::optional<QString>(u"first"_s));
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(QApplication::focusWidget(), pageField);
}

// Destroying the window takes the navigator and the open route with it. The waiting task must
// still finish, with no value, instead of hanging.
TEST_F(DialogRoutes, NavigatorGone_RouteOpen_CompletesWithNone) {
  auto task = open();
  window.reset();
  EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(DialogRoutes, BarrierClick_DismissibleOrNotOrGuarded_PopsOnlyWhenAllowed) {
  struct Case {
    const char* name;
    DialogRouteOptions options;
    int depthAfter;
  };
  const Case cases[] = {
      {"dismissible", {}, 1},
      {"not dismissible", {.barrierDismissible = false}, 2},
      {"guard refuses", {.popGuard = [] { return false; }}, 2},
  };
  // The cases share one navigator, so each must end back at depth 1 before the next opens. The
  // closers pile up too, hence `back()` for the current one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = open(c.options);
    QWidget* route = navigator->currentRoute();
    // The point is near the route's top left corner, clear of the dialog.
    QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(navigator->depth(), c.depthAfter);
    // A press on the dialog itself is no barrier click.
    if (navigator->depth() == 2) {
      QWidget* dialog = static_cast<DialogRoute*>(route)->dialog();
      QTest::mouseClick(dialog->findChild<QPushButton*>(u"a"_s), Qt::LeftButton);
      EXPECT_EQ(navigator->depth(), 2);
      // The closer is not held back by the guard: in the last case the guard still returns false,
      // yet the task completes.
      closers.back().dismiss();
    }
    EXPECT_EQ(runTask(std::move(task)), std::nullopt);
  }
}

// The guard is asked again at each pop and reads `allow` by reference, so flipping the flag is
// enough to let the second pop through.
TEST_F(DialogRoutes, Pop_GuardRefuses_RouteStays_ThenGrants_CompletesWithNone) {
  bool allow = false;
  auto task = open({.popGuard = [&allow] { return allow; }});
  EXPECT_FALSE(navigator->pop());
  EXPECT_EQ(navigator->depth(), 2);
  allow = true;
  EXPECT_TRUE(navigator->pop());
  EXPECT_EQ(runTask(std::move(task)), std::nullopt);
}

TEST_F(DialogRoutes, Observers_DialogPushedAndPopped_HearBothAsForAPage) {
  QStringList log;
  navigator->addObserver(std::make_unique<CountingObserver>(log));
  QStringList current;
  QObject::connect(navigator, &Navigator::currentRouteChanged, [&current](QWidget* r) { current << r->objectName(); });
  auto task = open();
  closers[0].dismiss();
  runTask(std::move(task));
  EXPECT_EQ(log, (QStringList{u"push DialogRoute"_s, u"pop DialogRoute"_s}));
  // One signal for the push and one for the return to the page.
  EXPECT_EQ(current.size(), 2);
}

TEST_F(DialogRoutes, Keys_DialogOpen_TabCyclesInsideAndLeftKeysSkipThePage) {
  auto task = open();
  QWidget* dialog = static_cast<DialogRoute*>(navigator->currentRoute())->dialog();
  // Nothing in it takes the focus by itself: the dialog does.
  EXPECT_EQ(QApplication::focusWidget(), dialog);
  QStringList visited;
  // Four Tabs over two buttons show the wrap: a, b, then a again instead of a stop on the page
  // below.
  for (int i = 0; i < 4; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << QApplication::focusWidget()->objectName();
  }
  EXPECT_EQ(visited, (QStringList{u"a"_s, u"b"_s, u"a"_s, u"b"_s}));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), u"a"_s);

  press(QApplication::focusWidget(), kF5);
  EXPECT_EQ(appRecorder.raised, QStringList{u"RecordedIntent"_s});
  EXPECT_TRUE(pageRecorder.raised.isEmpty()) << "no key goes through the page below";
  closers[0].dismiss();
  runTask(std::move(task));
}

TEST_F(DialogRoutes, Esc_DialogOverDialog_ClosesTopOnly_LowerTakesFocusBack) {
  std::vector<QCoro::Task<std::optional<bool>>> tasks;
  std::vector<DialogCloser<bool>> dialogClosers;
  // `name` is copied into the builder because the parameter refers to a temporary of the call. The
  // other captures are locals that outlive both dialogs.
  auto openFrame = [&](QWidget* from, const QString& name) {
    tasks.push_back(showDialogRoute<bool>(from, [&, name](DialogCloser<bool> closer) {
      dialogClosers.push_back(closer);
      auto* field = new QPlainTextEdit;
      field->setObjectName(name);
      field->setFocus();
      // Cancelling closes with false, so Esc yields a real false here, unlike a dismissal, which
      // yields no value.
      return new QvDialog({.title = name, .content = field, .onCancel = [closer] { closer.close(false); }});
    }));
  };
  openFrame(home, u"lower"_s);
  QWidget* lowerField = QApplication::focusWidget();
  ASSERT_EQ(lowerField->objectName(), u"lower"_s);
  // Opened from the field inside the lower dialog, so that field is where the focus must return.
  openFrame(lowerField, u"upper"_s);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), u"upper"_s);
  EXPECT_EQ(navigator->depth(), 3);

  press(QApplication::focusWidget(), kEsc);
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_EQ(QApplication::focusWidget(), lowerField);
  // Tasks are stored in opening order, so index 1 is the upper dialog, which finishes first.
  EXPECT_EQ(runTask(std::move(tasks[1])), std::optional<bool>(false));
  press(QApplication::focusWidget(), kEsc);
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(QApplication::focusWidget(), pageField);
  EXPECT_EQ(runTask(std::move(tasks[0])), std::optional<bool>(false));
}

// The error does not leave `open` itself; it is carried by the task and thrown when that is run.
TEST_F(DialogRoutes, Open_NoNavigatorAbove_Throws) {
  QWidget orphan;
  auto task = open({}, &orphan);
  EXPECT_THROW(runTask(std::move(task)), StateError);
}

}  // namespace

// The builder looks up the theme while its new widget has no parent yet, so the answer must come
// from the navigator's surroundings. `builtUnder` starts empty, so a builder that never ran would
// fail the check.
TEST(DialogRouteTheme, TheDialogIsBuiltUnderTheNavigatorsTheme) {
  QWidget window;
  auto* scope = new ThemeScope(&window, buildAppTheme(AppThemeChoice::acoustic));
  auto* home = new QWidget;
  auto* navigator = new Navigator(home);
  (new QVBoxLayout(&window))->addWidget(navigator);
  std::optional<AppThemeChoice> builtUnder;
  auto task = showDialogRoute<QString>(home, [&builtUnder](DialogCloser<QString>) {
    auto* dialog = new QWidget;
    builtUnder = themeForPainting(dialog).choice;
    return dialog;
  });
  EXPECT_EQ(builtUnder, scope->theme().choice);
  // Popping completes the task, so that running it can return.
  navigator->pop();
  runTask(std::move(task));
}
