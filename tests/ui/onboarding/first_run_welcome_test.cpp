// The welcome dialog, the reveal gate, the empty band's welcome card and the
// plain row highlight.
#include "onboarding_test_support.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "keyboard/keyboard_hints.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/keyboard/key_caps.h"
#include "ui/library/library_row_highlight.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/onboarding/first_run_welcome.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/brand_wordmark.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/icon_view.h"

#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <QLabel>
#include <QPainter>
#include <QPromise>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace qv::test {
namespace {

// A preparation that ends when the test says so, with or without an error.
struct HeldPreparation {
  std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
  // Read after the wait, so a test may set it at any moment before end().
  bool fail = false;
  // Raised before the wait, so it counts starts, not finished runs: it already reads 1 while the
  // preparation is still held.
  int runs = 0;

  // The promise counts as running from here, so a wait on its future stays pending until end()
  // finishes it.
  HeldPreparation() { promise->start(); }
  FirstRunPreparation operation() {
    // The coroutine reads `fail` through `this` after it resumes, so the HeldPreparation has to
    // outlive the run. The tests keep it as a local and wait for `done` after end().
    return [this]() -> QCoro::Task<> {
      ++runs;
      QFuture<void> waiting = promise->future();
      co_await waiting;
      if (fail) throw StateError(QStringLiteral("seed refused"));
    };
  }
  void end() { promise->finish(); }
};

// Runs the dialog over a shown window with a held preparation, so a test can stop at three points:
// before the start, while it prepares, and after end() has let it close.
class WelcomeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ui.show(); }
  QvDialog* dialog() { return ui.window().findChild<QvDialog*>(u"first-run-welcome-dialog"_qs); }
  // Takes the first visible push button, which is the confirm button because the dialog shows no
  // cancel; the content test checks that just one is visible. Call it only while the dialog is
  // open, since dialog() is null otherwise and is dereferenced here.
  QPushButton* confirm() {
    for (QPushButton* button : dialog()->findChildren<QPushButton*>()) {
      if (button->isVisible()) return button;
    }
    return nullptr;
  }
  struct Shown {
    // Shared between the test and the detached coroutine, because show() returns long before the
    // coroutine ends and neither side can own the flag alone.
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
  };
  Shown show(HeldPreparation& preparation) {
    Shown shown;
    // This lambda captures nothing on purpose. It is a local of show() and is gone when the
    // coroutine resumes, while parameters are copied into the coroutine's own frame and last as
    // long as it does.
    auto task = [](QWidget* context, FirstRunPreparation op, std::shared_ptr<bool> done) -> QCoro::Task<> {
      // The flag below is set only if this wait ends normally. An error that came out of the
      // dialog's task would skip it, so `done` also proves that the dialog dealt with a failed
      // preparation itself.
      QCoro::Task<> showing = showFirstRunWelcomeDialog(context, std::move(op));
      co_await std::move(showing);
      *done = true;
    };
    runDetached(QStringLiteral("welcome"), task(&ui.home(), preparation.operation(), shown.done));
    // Gives the dialog a chance to appear, so that callers can look it up as soon as show()
    // returns.
    drainEvents();
    return shown;
  }
  // The confirm button holds `face` at no less than the face asks for.
  void expectRoomFor(QWidget* face) {
    // A failed ASSERT leaves only this helper, not the test that called it; it is here to keep the
    // lines below from using a null face.
    ASSERT_TRUE(face);
    const QSize wanted = face->sizeHint();
    EXPECT_GE(confirm()->width(), wanted.width());
    EXPECT_GE(confirm()->height(), wanted.height());
    EXPECT_GE(face->width(), wanted.width());
    EXPECT_GE(face->height(), wanted.height());
  }
  TourWindow ui{QSize(900, 640)};
};

TEST_F(WelcomeDialogTest, Content_TitleWordmarkTextAndOneCentredButton) {
  HeldPreparation preparation;
  show(preparation);
  ASSERT_TRUE(dialog());
  EXPECT_EQ(dialog()->spec().title, u"Welcome to Quorvella"_qs);
  EXPECT_EQ(dialog()->spec().width, QvDialogWidth::form);
  EXPECT_FALSE(dialog()->spec().showCancel);
  EXPECT_EQ(dialog()->spec().actionsAlignment, DialogActionsAlignment::center);
  auto* wordmark = dialog()->findChild<BrandWordmark*>();
  ASSERT_TRUE(wordmark);
  EXPECT_LE(wordmark->width(), 320);
  auto* text = dialog()->findChild<QLabel*>(u"first-run-welcome-text"_qs);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), u"We set up a sample band so you can look around."_qs);
  // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A wordmark at y 100
  // and 50 high has its bottom at 149, so a text at y 162 gives 162 - 149 - 1 = 12 free pixels.
  EXPECT_EQ(text->y() - wordmark->geometry().bottom() - 1, 12);
  int visibleButtons = 0;
  // isVisible() adds 1 or 0. Hidden buttons may exist in the dialog, so the number of children
  // alone would not tell what the user sees.
  for (QPushButton* button : dialog()->findChildren<QPushButton*>()) visibleButtons += button->isVisible();
  EXPECT_EQ(visibleButtons, 1);
  QWidget* face = dialog()->findChild<QWidget*>(u"first-run-start-face"_qs);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->accessibleName(), u"Start the tour"_qs);
  // The pointer away from the button, which then shows its plain fill.
  QTest::mouseMove(&ui.window(), QPoint(2, 2));
  drainEvents();
  const QImage image = ui.render();
  writeTestImage(image, u"ui/onboarding", u"welcome-dialog-idle");
  // The button makes room for its face, which paints the label whole.
  expectRoomFor(face);
  QPushButton* button = confirm();
  const QColor primary = themeOf(&ui.window()).scheme.primary;
  // Both samples lie 3 pixels inside an edge, at the middle of the top and of the left side, to
  // hit the fill and not the label or a corner. If the face covered the button up to its edge in
  // another colour, these would differ.
  EXPECT_EQ(pixelAt(image, button->mapTo(&ui.window(), QPoint(button->width() / 2, 3))).rgb(), primary.rgb());
  EXPECT_EQ(pixelAt(image, button->mapTo(&ui.window(), QPoint(3, button->height() / 2))).rgb(), primary.rgb());
}

TEST_F(WelcomeDialogTest, Start_ABarrierClickDoesNothingAndEscapeStarts) {
  HeldPreparation preparation;
  const Shown shown = show(preparation);
  // The corner of the 900 by 640 window lies outside the centred dialog, so this click lands on
  // the barrier.
  clickAt(ui.window(), QPoint(5, 5));
  drainEvents();
  ASSERT_TRUE(dialog());
  EXPECT_EQ(preparation.runs, 0);
  sendKey(ui.window(), Qt::Key_Escape);
  drainEvents();
  EXPECT_EQ(preparation.runs, 1);
  // While it prepares: a disabled spinner, and nothing more starts.
  auto* spinner = dialog()->findChild<BusyIndicator*>();
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->size(), QSize(20, 20));
  EXPECT_EQ(spinner->stroke(), 2);
  EXPECT_EQ(spinner->color(), themeOf(&ui.window()).scheme.onPrimary);
  EXPECT_FALSE(confirm()->isEnabled());
  expectRoomFor(spinner->parentWidget());
  writeTestImage(ui.render(), u"ui/onboarding", u"welcome-dialog-starting");
  // The preparation is still held, so these three are attempts at a second start: two keys and a
  // click on the button. click() on a disabled button does nothing, and `runs` has to stay at 1.
  sendKey(ui.window(), Qt::Key_Return);
  sendKey(ui.window(), Qt::Key_Escape);
  confirm()->click();
  drainEvents();
  EXPECT_EQ(preparation.runs, 1);
  EXPECT_FALSE(*shown.done);
  preparation.end();
  pumpUntil([&] { return *shown.done; });
  EXPECT_FALSE(dialog());
}

TEST_F(WelcomeDialogTest, Start_EnterStartsAndAFailureIsLoggedAndCloses) {
  HeldPreparation preparation;
  preparation.fail = true;
  const Shown shown = show(preparation);
  sendKey(ui.window(), Qt::Key_Return);
  drainEvents();
  EXPECT_EQ(preparation.runs, 1);
  // Capturing starts just before the preparation is let go and lasts until the dialog's task is
  // done, because the coroutine resumes, throws and logs only while events are pumped.
  testing::internal::CaptureStderr();
  preparation.end();
  pumpUntil([&] { return *shown.done; });
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("First-run Tour seed failed: seed refused\n"), std::string::npos) << log;
  EXPECT_FALSE(dialog());
}

TEST(FirstRunRevealGate, MarkReachesTheNearestGateOnly) {
  QWidget outer;
  auto* inner = new QWidget(&outer);
  auto* list = new QWidget(inner);
  QWidget elsewhere;
  std::vector<int> outerCounts, innerCounts;
  new FirstRunRevealGate(&outer, [&](int n) { outerCounts.push_back(n); });
  auto* gate = new FirstRunRevealGate(inner, [&](int n) { innerCounts.push_back(n); });
  // The list sits in `inner`, which sits in `outer`, and both have a gate. The mark of 6 stops at
  // the inner one, so the outer vector stays empty. `elsewhere` has no gate above it, so its 3
  // shows up in neither vector.
  FirstRunRevealGate::markLibraryRendered(list, 6);
  FirstRunRevealGate::markLibraryRendered(&elsewhere, 3);
  EXPECT_EQ(innerCounts, std::vector<int>{6});
  EXPECT_TRUE(outerCounts.empty());
  // A new callback rebuilds nothing and takes the next mark.
  int events = 0;
  // Counts the repaint and layout requests sent to the list. The filter returns false, so the
  // events still reach it.
  class Counter final : public QObject {
   public:
    explicit Counter(int& n) : n_(n) {}
    bool eventFilter(QObject*, QEvent* e) override {
      n_ += e->type() == QEvent::UpdateRequest || e->type() == QEvent::LayoutRequest;
      return false;
    }
    int& n_;
  } counter(events);
  list->installEventFilter(&counter);
  // Multiplying by 10 tells the callbacks apart: the next mark of 2 is stored as 20 by the new
  // one, while the old one would have stored 2.
  gate->setOnLibraryRendered([&](int n) { innerCounts.push_back(n * 10); });
  // Such requests are posted, not sent at once, so the count means something only after the queue
  // has been drained.
  drainEvents();
  EXPECT_EQ(events, 0);
  FirstRunRevealGate::markLibraryRendered(list, 2);
  EXPECT_EQ(innerCounts, (std::vector<int>{6, 20}));
}

const QColor kBackdrop(200, 30, 90);

// Builds the card in a themed window and logs each action that runs by name in `runs`. The explore
// action hangs on a promise that the test finishes itself.
class WelcomeCardTest : public ::testing::Test {
 protected:
  // May be called again within a test: the new window replaces the old one, which is deleted with
  // its children. `node` and `card` are set anew, but widget pointers a test took earlier are dead
  // from then on.
  void build(bool dark = true) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
    window->setFont(testFont(14));
    window->resize(640, 800);
    auto* fill = new QVBoxLayout(window.get());
    fill->setContentsMargins(0, 0, 0, 0);
    node = new FocusNode(window.get());
    EmptyBandWelcomeCardActions actions;
    actions.onAddSong = [this] { runs << u"add"_qs; };
    // Logs the run before it waits, so an ignored second activation shows as a missing entry.
    // `exploreFails` is read after the wait and may be set until the promise is finished.
    actions.onExploreSamples = [this]() -> QCoro::Task<> {
      runs << u"explore"_qs;
      QFuture<void> waiting = explore->future();
      co_await waiting;
      if (exploreFails) throw StateError(QStringLiteral("samples refused"));
    };
    actions.onOpenBandHub = [this] { runs << u"hub"_qs; };
    card = new EmptyBandWelcomeCard(node, std::move(actions), window.get());
    fill->addWidget(card);
    window->show();
    // The key tests send their keys to the native window, which must be on screen and active to
    // pass them on to the focused widget.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    drainEvents();
  }
  QImage render() {
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    window->render(&image);
    return image;
  }
  QList<QWidget*> rows() { return card->findChildren<QWidget*>(u"welcome-doorway"_qs); }
  // Waits until the row draws the colours it is heading for.
  static void waitForColours(const LibraryRowHighlight* row) {
    pumpUntil([row] {
      // Compared as 8-bit RGBA, because QColor's own comparison also looks at the colour model and
      // at 16-bit channels, where an animated colour can differ from its target without a visible
      // difference.
      return row->borderColor().rgba() == row->targetBorderColor().rgba() &&
             row->inkColor().rgba() == row->targetInkColor().rgba();
    });
  }
  QStringList texts(const QString& name) {
    QStringList out;
    for (QLabel* label : card->findChildren<QLabel*>(name)) out << label->text();
    return out;
  }

  std::unique_ptr<QWidget> window;
  FocusNode* node = nullptr;
  EmptyBandWelcomeCard* card = nullptr;
  QStringList runs;
  // Started right in the initialiser, so that the action finds a running promise to wait on in
  // every test.
  std::shared_ptr<QPromise<void>> explore = [] {
    auto p = std::make_shared<QPromise<void>>();
    p->start();
    return p;
  }();
  bool exploreFails = false;
};

TEST_F(WelcomeCardTest, Layout_TextsInOrderCentredAtMost440Wide) {
  build();
  QWidget* column = card->findChild<QWidget*>(u"welcome-card-column"_qs);
  ASSERT_TRUE(column);
  EXPECT_EQ(column->width(), 440);
  // The window is 640 wide and the card fills it without margins, so the column starts at (640 -
  // 440) / 2 = 100 and its middle is at 100 + 220 = 320.
  EXPECT_EQ(column->x() + column->width() / 2, 320);
  EXPECT_EQ(card->findChild<QLabel*>(u"welcome-card-title"_qs)->text(), u"Your songbook starts here"_qs);
  auto* sparkle = card->findChild<IconView*>(u"welcome-card-sparkle"_qs);
  EXPECT_EQ(sparkle->resolvedSize(), 32);
  QColor accent = themeOf(window.get()).accent();
  accent.setAlphaF(0.7);
  EXPECT_EQ(sparkle->resolvedColor(), accent);
  EXPECT_EQ(texts(u"welcome-doorway-title"_qs),
            (QStringList{u"Start your songbook"_qs, u"Explore the sample songs"_qs, u"Open Band Hub"_qs}));
  EXPECT_EQ(texts(u"welcome-doorway-subtitle"_qs),
            (QStringList{u"Create or import your first song"_qs, u"6 ready-to-play charts"_qs,
                         u"Back up your songbook, sync your devices, share it with your band."_qs}));
  EXPECT_EQ(
      card->findChild<QLabel*>(u"welcome-card-tip"_qs)->text(),
      u"Tip: paste any chart from Ultimate Guitar or Genius into a new song - Quorvella converts it automatically."_qs);
  for (IconView* icon : card->findChildren<IconView*>(u"welcome-doorway-icon"_qs)) {
    EXPECT_EQ(icon->resolvedSize(), 22);
    EXPECT_EQ(icon->resolvedColor(), themeOf(window.get()).scheme.primary);
  }
}

// The colour a label of `card` draws its text in.
QColor textColourIn(const QWidget* card, const QString& name, int index = 0) {
  // QLabel draws its text in the WindowText role. `index` picks among labels of the same name,
  // such as the three doorway titles, and has to be in range.
  return card->findChildren<QLabel*>(name).at(index)->palette().color(QPalette::WindowText);
}

// The card's own texts and its glyph in `theme`'s colours.
void expectCardColours(const QWidget* card, const AppTheme& theme) {
  EXPECT_EQ(textColourIn(card, u"welcome-card-title"_qs), theme.text.titleMedium.color);
  EXPECT_EQ(textColourIn(card, u"welcome-card-tagline"_qs), theme.scheme.onSurfaceVariant);
  QColor sparkle = theme.accent();
  sparkle.setAlphaF(0.7);
  EXPECT_EQ(card->findChild<IconView*>(u"welcome-card-sparkle"_qs)->resolvedColor(), sparkle);
}

TEST_F(WelcomeCardTest, Theme_TextsAndGlyphsTakeTheColoursOfANewThemeAndOfTheThemeTheyAreMovedUnder) {
  build(true);
  const AppTheme light = buildAppTheme(AppThemeChoice::warmUp);
  // The card built under the dark theme stays in place; only the scope's theme changes, so the
  // labels and icons have to recolour themselves.
  scopeOf<ThemeScope>(window.get())->setTheme(light);
  drainEvents();
  expectCardColours(card, light);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(textColourIn(card, u"welcome-doorway-title"_qs, row), light.text.titleSmall.color);
    EXPECT_EQ(textColourIn(card, u"welcome-doorway-subtitle"_qs, row), light.scheme.onSurfaceVariant);
  }
  for (IconView* icon : card->findChildren<IconView*>(u"welcome-doorway-icon"_qs)) {
    EXPECT_EQ(icon->resolvedColor(), light.scheme.primary);
  }

  QWidget other;
  const AppTheme reverb = buildAppTheme(AppThemeChoice::reverb);
  new ThemeScope(&other, reverb);
  // Created without a parent, so no scope is above it yet. The colours are checked straight after
  // setParent() without draining events, which means the move itself has to bring the new theme.
  auto* loose = new EmptyBandWelcomeCard(node, {});
  loose->setParent(&other);
  expectCardColours(loose, reverb);
}

TEST_F(WelcomeCardTest, Theme_TheCardPaintsNoBackgroundOfItsOwn) {
  // A place that paints a colour of its own, not through its palette, which
  // the card's page would inherit.
  class Backdrop final : public QWidget {
   protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kBackdrop); }
  };
  Backdrop backdrop;
  new ThemeScope(&backdrop, buildAppTheme(AppThemeChoice::backstage));
  backdrop.resize(640, 800);
  auto* fill = new QVBoxLayout(&backdrop);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(new EmptyBandWelcomeCard(new FocusNode(&backdrop), {}, &backdrop));
  backdrop.show();
  drainEvents();
  QImage image(backdrop.size(), QImage::Format_ARGB32_Premultiplied);
  backdrop.render(&image);
  writeTestImage(image, u"onboarding", u"welcome_card_on_backdrop");
  // Both points are 8 pixels from the left. The column is at most 440 of the 640 pixels wide,
  // which leaves about 100 free on each side, so only a background painted by the card could hide
  // the backdrop there.
  EXPECT_EQ(image.pixelColor(8, 8), kBackdrop) << "the page's top margin";
  EXPECT_EQ(image.pixelColor(8, 400), kBackdrop) << "beside the column";
}

TEST_F(WelcomeCardTest, Hints_CapsImportLineAndTooltipsFollowTheSwitch) {
  build();
  QList<QWidget*> keys = card->findChildren<QWidget*>(u"welcome-doorway-keys"_qs);
  // Three doorways but two sets of key caps. The count is asserted because the lines below index
  // into the list.
  ASSERT_EQ(keys.size(), 2);
  const QList<KeyCapsLabel*> firstCaps = keys[0]->findChildren<KeyCapsLabel*>();
  ASSERT_EQ(firstCaps.size(), 2);
  // QRect::right() is the last column inside, hence the extra 1: a cap at x 0 and 50 wide ends at
  // 49, and a second one at x 58 gives 58 - 49 - 1 = 8.
  EXPECT_EQ(firstCaps[1]->x() - firstCaps[0]->geometry().right() - 1, 8);
  EXPECT_EQ(card->findChild<QLabel*>(u"welcome-card-import"_qs)->text(),
            u"OnSong and SongbookPro files import as-is (Ctrl+I)."_qs);
  EXPECT_EQ(shortcutTooltipOf(rows()[0])->shortcut, u"Ctrl+N / Ctrl+I"_qs);
  EXPECT_EQ(shortcutTooltipOf(rows()[2])->shortcut, u"Ctrl+B"_qs);
  writeTestImage(render(), u"ui/onboarding", u"welcome-card-hints-on");
  // The switch is flipped on a live card: the widgets in `keys` have to survive and merely hide,
  // and the import line has to drop its shortcut.
  shortcutHintsOff().setValue(true);
  drainEvents();
  for (QWidget* k : keys) EXPECT_FALSE(k->isVisible());
  EXPECT_EQ(card->findChild<QLabel*>(u"welcome-card-import"_qs)->text(),
            u"OnSong and SongbookPro files import as-is."_qs);
  writeTestImage(render(), u"ui/onboarding", u"welcome-card-hints-off");
  build(false);
  writeTestImage(render(), u"ui/onboarding", u"welcome-card-light");
}

TEST_F(WelcomeCardTest, Keyboard_MovesTheHighlightAndEnterRuns) {
  build();
  node->requestFocus();
  drainEvents();
  KeyboardListNavigatorState* list = card->navigator();
  ASSERT_TRUE(list);
  // Puts the highlight on the first row. Two Downs bring it to index 2 and two Ups back to 0, so
  // Return has to run the first doorway's action.
  list->move(0);
  QTest::keyClick(window->windowHandle(), Qt::Key_Down);
  QTest::keyClick(window->windowHandle(), Qt::Key_Down);
  EXPECT_EQ(list->highlightedIndex(), 2);
  QTest::keyClick(window->windowHandle(), Qt::Key_Up);
  EXPECT_EQ(list->highlightedIndex(), 1);
  QTest::keyClick(window->windowHandle(), Qt::Key_Up);
  drainEvents();
  auto* lit = rows()[0]->findChild<LibraryRowHighlight*>();
  EXPECT_TRUE(lit->isHighlighted());
  EXPECT_FALSE(rows()[2]->findChild<LibraryRowHighlight*>()->isHighlighted());
  QTest::keyClick(window->windowHandle(), Qt::Key_Return);
  drainEvents();
  EXPECT_EQ(runs, QStringList{u"add"_qs});
  QTest::mouseClick(rows()[2], Qt::LeftButton);
  drainEvents();
  EXPECT_EQ(runs, (QStringList{u"add"_qs, u"hub"_qs}));
}

TEST_F(WelcomeCardTest, Explore_SecondActivationIgnoredSpinnerShownAndFailureClears) {
  build();
  exploreFails = true;
  // A QCoro task starts running when it is called, not when it is awaited, so the card is already
  // exploring while the test still holds the task.
  QCoro::Task<> first = card->activate(1);
  drainEvents();
  EXPECT_TRUE(card->isExploring());
  auto* spinner = rows()[1]->findChild<BusyIndicator*>();
  ASSERT_TRUE(spinner);
  EXPECT_EQ(spinner->size(), QSize(22, 22));
  QTest::mouseClick(rows()[1], Qt::LeftButton);
  // Has to end at once although the first run is still held. If it waited for the same promise,
  // runTask() could not return, since finish() comes later.
  runTask(card->activate(1));
  EXPECT_EQ(runs, QStringList{u"explore"_qs});
  explore->finish();
  // The action's error comes out of the task that activate() returned, and the busy state has to
  // be cleared on that path too.
  EXPECT_THROW(runTask(std::move(first)), StateError);
  EXPECT_FALSE(card->isExploring());
  EXPECT_FALSE(rows()[1]->findChild<BusyIndicator*>());
}

TEST_F(WelcomeCardTest, Explore_TheCardReplacedWhileTheActionWaits_TheActionStillReadsItsCaptures) {
  build();
  EmptyBandWelcomeCardActions actions;
  // The capture lives on the heap, so that reading it after a free is caught.
  actions.onExploreSamples = [this, label = u"samples added after the card went"_qs]() -> QCoro::Task<> {
    QFuture<void> waiting = explore->future();
    co_await waiting;
    runs << label;
  };
  auto* replaced = new EmptyBandWelcomeCard(node, std::move(actions), window.get());
  QCoro::Task<> exploring = replaced->activate(1);
  drainEvents();
  ASSERT_TRUE(replaced->isExploring());
  // Deleted before the promise is finished, so the action resumes with no card left. `runs`
  // belongs to the fixture and is still there to receive the label.
  delete replaced;
  explore->finish();
  runTask(std::move(exploring));
  EXPECT_EQ(runs, QStringList{u"samples added after the card went"_qs});
}

TEST_F(WelcomeCardTest, RowHighlight_BorderOnlyWhileFocusedInkWhileHighlighted) {
  build();
  const AppTheme& theme = themeOf(window.get());
  auto* row = rows()[0]->findChild<LibraryRowHighlight*>();
  QColor ink = theme.scheme.primary;
  ink.setAlphaF(0.12);
  node->requestFocus();
  drainEvents();
  card->navigator()->move(0);
  drainEvents();
  ASSERT_TRUE(row->isHighlighted());
  // Targets change at once while the drawn colours fade towards them, so the targets are checked
  // first and the drawn colours only after the wait.
  EXPECT_EQ(row->targetBorderColor(), theme.scheme.primary);
  EXPECT_EQ(row->targetInkColor(), ink);
  waitForColours(row);
  EXPECT_EQ(row->borderColor().rgba(), theme.scheme.primary.rgba());
  EXPECT_EQ(row->inkColor().rgba(), ink.rgba());
  // The list loses the focus: no border, the ink stays.
  window->setFocus();
  drainEvents();
  // Only the alpha is checked, since the other channels of a fully transparent border make no
  // visible difference.
  EXPECT_EQ(row->targetBorderColor().alpha(), 0);
  EXPECT_EQ(row->targetInkColor(), ink);
  waitForColours(row);
  EXPECT_EQ(row->borderColor().alpha(), 0);
  EXPECT_EQ(kLibraryRowFrameDuration, std::chrono::milliseconds(120));
  EXPECT_EQ(kLibraryRowInkDuration, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace qv::test
