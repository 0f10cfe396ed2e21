/*
 * Runs row highlights inside a keyboard list, and the empty state on its own, and checks colours,
 * check marks, tooltips and focus. Changes of highlight, selection, focus or hover take effect
 * through the event loop, so a test drains events or pumps until a condition holds before it
 * looks. Row colours move towards a target and are read after waitForColours(). The selection
 * outlives each window and the hints switch outlives the fixture, so both are put back between
 * uses.
 */
#include "keyboard/keyboard_hints.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/list_multi_selection.h"
#include "ui/library/library_empty_state.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/multi_select_check.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/shortcut_tooltip.h"

#include "fakes/fake_keyboard_state.h"
#include "support/run_task.h"
#include "support/test_image.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using test::testFont;
using test::writeTestImage;

// Draws at double resolution: a 420 by 320 widget fills 840 by 640 pixels, and the ratio of 2 lets
// render() keep to the widget's own coordinates.
QImage renderOf(QWidget* widget) {
  QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  widget->render(&image);
  return image;
}

// Compares by rgba(), eight bits a channel, because QColor's own equality also sees finer
// differences. Reaching the target only means the change has ended; callers still have to check
// that it is the right colour.
void waitForColours(const LibraryRowHighlight* row) {
  pumpUntil([row] {
    return row->borderColor().rgba() == row->targetBorderColor().rgba() &&
           row->inkColor().rgba() == row->targetInkColor().rgba();
  });
}

QLabel* rowContent(const QString& text) {
  auto* label = new QLabel(text);
  label->setMinimumHeight(52);
  label->setContentsMargins(60, 0, 0, 0);
  return label;
}

// A window with a theme and a list of rows wrapped in highlights.
class LibraryListViews : public ::testing::Test {
 protected:
  void build(bool dark, int count, LibraryRowHighlightOptions options, bool multi = true) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
    window->setFont(testFont(14));
    window->resize(420, 320);
    auto* fill = new QVBoxLayout(window.get());
    fill->setContentsMargins(0, 0, 0, 0);
    auto* before = new QLabel(u"elsewhere"_qs, window.get());
    before->setFocusPolicy(Qt::StrongFocus);
    fill->addWidget(before);
    elsewhere = before;
    navigator = new KeyboardListNavigatorState(window.get());
    fill->addWidget(navigator, 1);
    KeyboardListNavigator params;
    params.itemCount = count;
    // Three rows need 3 × 60 + 2 × 4 + 16 = 204 pixels and fit in the window, so rows() can find
    // them all without scrolling.
    params.itemExtent = 60;
    params.mainAxisSpacing = 4;
    params.padding = QMargins(8, 8, 8, 8);
    params.focusNode = &node;
    if (multi) params.selection = &selection;
    // options is captured by value because the builder is still called after build() has returned.
    params.itemBuilder = [options](QWidget* existing, int index, bool highlighted) -> QWidget* {
      // Reusing the row keeps pointers held by a test valid and lets its colours move on from
      // their present value, where a new row would start afresh.
      if (auto* row = qobject_cast<LibraryRowHighlight*>(existing)) {
        row->setHighlighted(highlighted);
        return row;
      }
      return new LibraryRowHighlight(highlighted, rowContent(u"Row %1"_qs.arg(index)), options);
    };
    navigator->setNavigator(params);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainEvents();
  }
  QList<LibraryRowHighlight*> rows() const {
    QList<LibraryRowHighlight*> found = navigator->findChildren<LibraryRowHighlight*>();
    // findChildren follows the order of child objects, which need not be that of the list, so
    // sorting by screen position is what makes rows()[i] the row i.
    std::sort(found.begin(), found.end(),
              [](auto* a, auto* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    return found;
  }
  QWidget* checkOf(LibraryRowHighlight* row) const { return row->findChild<QWidget*>(u"library-row-check"_qs); }

  test::FakeKeyboardState keys;
  ScopedKeyboardState keysInstalled{keys};
  // node and selection come before window, so they are still alive while the window and the
  // navigator that was given their addresses are destroyed.
  FocusNode node;
  ListMultiSelection selection;
  std::unique_ptr<QWidget> window;
  QWidget* elsewhere = nullptr;
  QPointer<KeyboardListNavigatorState> navigator;
};

TEST_F(LibraryListViews, HighlightTintsWithoutABorderInAnUnfocusedListAndTintsCheckedRows) {
  build(false, 3, {.card = true});
  ASSERT_EQ(rows().size(), 3);
  // The focus has to be elsewhere first, since a highlighted row gets its border when the list has
  // the focus, as the end of this test shows.
  elsewhere->setFocus();
  navigator->move(0);
  drainEvents();
  LibraryRowHighlight* lit = rows()[0];
  waitForColours(lit);
  EXPECT_TRUE(lit->isHighlighted());
  EXPECT_EQ(lit->borderColor().alpha(), 0);
  EXPECT_EQ(lit->inkColor().rgba(), [&] {
    QColor ink = themeForPainting(lit).scheme.primary;
    ink.setAlphaF(0.12);
    return ink.rgba();
  }());
  selection.toggle(navigator->identityFor(2));
  drainEvents();
  LibraryRowHighlight* checked = rows()[2];
  waitForColours(checked);
  EXPECT_EQ(checked->checked(), std::optional<bool>(true));
  EXPECT_EQ(checked->inkColor().rgba(), lit->inkColor().rgba());
  waitForColours(rows()[1]);
  EXPECT_EQ(rows()[1]->inkColor().alpha(), 0) << "a card without highlight or check has a clear ink";
  for (const char16_t* key : {u"library-row-frame", u"library-row-ink"})
    EXPECT_EQ(rows()[1]->findChild<QWidget*>(QString::fromUtf16(key)), nullptr)
        << "nothing to draw, no layer: " << QString::fromUtf16(key).toStdString();
  for (const char16_t* key : {u"library-row-frame", u"library-row-surface", u"library-row-ink"})
    EXPECT_NE(lit->findChild<QWidget*>(QString::fromUtf16(key)), nullptr) << QString::fromUtf16(key).toStdString();

  // lit is still valid because the builder reuses rows. With the focus in the list its border goes
  // from clear to the full primary colour.
  node.requestFocus();
  drainEvents();
  waitForColours(lit);
  EXPECT_EQ(lit->borderColor().rgba(), themeForPainting(lit).scheme.primary.rgba());
  writeTestImage(renderOf(window.get()), u"ui/library", u"rows-card-highlighted-checked-light");
}

TEST_F(LibraryListViews, ChecksShowOnEveryRowOnceAnyIsSelectedAndToggleByClick) {
  for (bool dark : {false, true}) {
    build(dark, 3, {});
    for (LibraryRowHighlight* row : rows()) EXPECT_EQ(checkOf(row), nullptr) << "no check without selection or hover";
    selection.toggle(navigator->identityFor(1));
    drainEvents();
    for (LibraryRowHighlight* row : rows()) EXPECT_NE(checkOf(row), nullptr);
    writeTestImage(renderOf(window.get()), u"ui/library", dark ? u"rows-checks-dark"_qs : u"rows-checks-light"_qs);
    // The dark pass starts by expecting no checks, and a selection left here would carry over into
    // it.
    selection.clear();
    drainEvents();
    for (LibraryRowHighlight* row : rows()) EXPECT_EQ(checkOf(row), nullptr);
  }

  // A hover shows the check; a click on it selects, highlights and focuses.
  LibraryRowHighlight* row = rows()[2];
  // The point lies well away from the check's corner, so hovering over the row itself must be
  // enough. The cursor move arrives later as an event, hence the wait.
  QCursor::setPos(row->mapToGlobal(QPoint(200, 20)));
  pumpUntil([&] { return checkOf(row) != nullptr; });
  QWidget* check = checkOf(row);
  EXPECT_EQ(check->pos(), QPoint(4, 4));
  auto* tooltip = ShortcutTooltip::of(check);
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->data().message, u"Select"_qs);
  EXPECT_EQ(tooltip->data().shortcut, u"Ctrl+Click"_qs);
  QTest::mouseClick(check, Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(selection.contains(navigator->identityFor(2)));
  EXPECT_EQ(navigator->highlightedIndex(), 2);
  EXPECT_TRUE(node.hasFocus());
  // Looked up anew, as the change of selection may have replaced the check widget.
  check = checkOf(rows()[2]);
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(ShortcutTooltip::of(check)->data().message, u"Deselect"_qs);
  QTest::mouseClick(check, Qt::LeftButton);
  drainEvents();
  EXPECT_TRUE(selection.isEmpty());
}

TEST_F(LibraryListViews, CheckOffsetsFollowTheStripAndTheCentring) {
  struct Case {
    LibraryRowHighlightOptions options;
    QPoint at;
  };
  // centerCheck moves the check only together with a leading strip; alone it leaves it at 4, 4.
  // The x of 0 in the last case is not used, because the expected x there depends on the row's
  // width.
  const Case cases[] = {
      {{}, QPoint(4, 4)},
      {{.centerCheck = true}, QPoint(4, 4)},
      {{.hasLeadingStrip = true}, QPoint(48, 4)},
      {{.hasLeadingStrip = true, .centerCheck = true}, QPoint(46, 20)},
      {{.checkRight = 46.0}, QPoint(0, 4)},
  };
  for (const Case& c : cases) {
    build(false, 2, c.options);
    selection.toggle(navigator->identityFor(0));
    drainEvents();
    LibraryRowHighlight* row = rows()[0];
    QWidget* check = checkOf(row);
    ASSERT_NE(check, nullptr);
    // With 8 pixels of padding on each side of a 420 wide window, a row is 404 wide and its check
    // stands at 404 - 46 = 358.
    const QPoint expected = c.options.checkRight ? QPoint(row->width() - 46, 4) : c.at;
    EXPECT_EQ(check->pos(), expected) << c.options.hasLeadingStrip << c.options.centerCheck;
    // Otherwise the toggle in the next case could deselect the first row instead of selecting it.
    selection.clear();
  }
}

class LibraryEmptyStateView : public ::testing::Test {
 protected:
  // The switch is shared by the whole process; resetting it here also covers a test that stopped
  // early at an ASSERT.
  void TearDown() override { shortcutHintsOff().resetForTesting(); }
  LibraryEmptyState* build(LibraryEmptyStateInputs inputs, bool dark = false) {
    window = std::make_unique<QWidget>();
    new ThemeScope(window.get(), buildAppTheme(dark ? AppThemeChoice::backstage : AppThemeChoice::warmUp));
    window->setFont(testFont(14));
    window->resize(420, 360);
    auto* fill = new QVBoxLayout(window.get());
    fill->setContentsMargins(0, 0, 0, 0);
    auto* state = new LibraryEmptyState(std::move(inputs), window.get());
    fill->addWidget(state);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    drainEvents();
    return state;
  }
  static LibraryEmptyStateInputs songs() {
    return {.title = u"No songs match"_qs,
            .message = u"Try another search."_qs,
            .shortcuts = {{u"Esc"_qs, u"clears the search"_qs}, {primaryComboText(), u"adds a song"_qs}}};
  }
  static QString primaryComboText() { return u"Ctrl+N"_qs; }

  std::unique_ptr<QWidget> window;
};

TEST_F(LibraryEmptyStateView, HintAreaFollowsTheHintsSwitch) {
  LibraryEmptyState* state = build(songs());
  ASSERT_NE(state->hintArea(), nullptr);
  writeTestImage(renderOf(window.get()), u"ui/library", u"empty-state-hints-on-light");
  // The switch says that hints are off, so true hides them.
  shortcutHintsOff().setValue(true);
  drainEvents();
  EXPECT_EQ(state->hintArea(), nullptr) << "hints off and no touch hint: nothing";
  writeTestImage(renderOf(window.get()), u"ui/library", u"empty-state-hints-off-light");

  LibraryEmptyStateInputs touch = songs();
  touch.touchHint = u"Tap + to add a song"_qs;
  // The hints are still off here, so the area found next is owed to the touch hint alone.
  state = build(touch, true);
  ASSERT_NE(state->hintArea(), nullptr);
  EXPECT_NE(state->hintArea()->findChild<QLabel*>(), nullptr);
  writeTestImage(renderOf(window.get()), u"ui/library", u"empty-state-hints-off-touch-dark");
  shortcutHintsOff().setValue(false);
  drainEvents();

  LibraryEmptyStateInputs bare = songs();
  bare.shortcuts.clear();
  state = build(bare);
  EXPECT_EQ(state->hintArea(), nullptr) << "hints on without shortcuts: no area and no gap";
  // Has to be read before the next build(), which deletes state along with its window.
  const int bareHeight = state->sizeHint().height();
  EXPECT_LT(bareHeight, build(songs())->sizeHint().height());
}

TEST_F(LibraryEmptyStateView, TakesTheFocusWithOrWithoutAnAction) {
  FocusNode node;
  LibraryEmptyStateInputs plain = songs();
  plain.focusNode = &node;
  LibraryEmptyState* state = build(plain);
  pumpUntil([&] { return node.hasFocus(); });
  // Without an action the focus goes to a target of zero size, which can hold the focus but shows
  // nothing.
  EXPECT_EQ(state->focusTarget()->size(), QSize(0, 0));
  EXPECT_EQ(state->focusNode(), &node);

  int added = 0;
  LibraryEmptyStateInputs action = songs();
  action.onAction = [&] { ++added; };
  action.actionShortcut = u"Ctrl+N"_qs;
  state = build(action, true);
  // No node was passed this time, so the empty state has to supply its own.
  pumpUntil([&] { return state->focusNode()->hasFocus(); });
  auto* tooltip = ShortcutTooltip::of(state->focusTarget());
  ASSERT_NE(tooltip, nullptr);
  EXPECT_EQ(tooltip->data().message, QString());
  EXPECT_EQ(tooltip->data().shortcut, u"Ctrl+N"_qs);
  QTest::mouseClick(state->focusTarget(), Qt::LeftButton);
  EXPECT_EQ(added, 1);
  writeTestImage(renderOf(window.get()), u"ui/library", u"empty-state-action-dark");
}

}  // namespace
}  // namespace qv
