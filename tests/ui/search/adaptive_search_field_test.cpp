// The search field the picker stands on: its size, hint and line edit, the
// clear button, the tap outside and the guarded shortcut characters.
#include "ui/search/adaptive_search_field.h"
#include "ui/search/adaptive_search_layout.h"

#include "core/errors.h"
#include "keyboard/keyboard_test_support.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/lists/focus_node.h"
#include "ui/tags/tag_filter_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Drives a real search field inside a themed window. SetUp() builds the window with a plain button
// as the place to click or focus outside the field. Each test then calls make() with its own
// options, sends key and mouse events, and reads the outcome from the shared controller, the
// shared focus node and the field itself. field and input() are usable only after make() has run.
class SearchFields : public ::testing::Test {
 protected:
  void SetUp() override {
    window.setFont(testFont(14));
    new ThemeScope(&window, buildAppTheme(AppThemeChoice::backstage));
    auto* layout = new QVBoxLayout(&window);
    other = new QPushButton(u"Elsewhere"_s);
    layout->addWidget(other);
    window.resize(400, 200);
  }

  // Overwrites the controller and focus node in the inputs with the fixture's own, so a test names
  // only the options it is about and can watch text and focus from outside the field.
  AdaptiveSearchField* make(AdaptiveSearchFieldInputs inputs) {
    inputs.controller = &controller;
    inputs.focusNode = &node;
    field = new AdaptiveSearchField(std::move(inputs), &window);
    window.layout()->addWidget(field);
    window.show();
    // hasFocus() is true only for a widget in the active window, so the window is activated and
    // its pending events are handled before any test sets focus.
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    return field;
  }
  // Finds the line edit by object name at each call and gives null if no child has that name.
  QLineEdit* input() const { return field->findChild<QLineEdit*>(u"search-input"_s); }

  QWidget window;
  QPushButton* other = nullptr;
  SearchTextController controller;
  FocusNode node;
  AdaptiveSearchField* field = nullptr;
};

TEST_F(SearchFields, Shape_44HighAtTheWidth_WithHintAndTheInput) {
  make({.hint = u"Search songs"_s, .width = 300, .alwaysExpanded = true, .key = u"picker-search"_s});
  EXPECT_EQ(field->size(), QSize(300, 44));
  EXPECT_EQ(field->objectName(), u"picker-search"_s);
  ASSERT_NE(input(), nullptr);
  EXPECT_EQ(input()->placeholderText(), u"Search songs"_s);
  field->setFieldWidth(220);
  EXPECT_EQ(field->width(), 220);
  input()->setFocus();
  EXPECT_TRUE(node.hasFocus()) << "the caller's node follows the line edit";
}

TEST_F(SearchFields, Text_TypedReachesTheController_AndTheControllerTheField) {
  make({.width = 300});
  input()->setFocus();
  QTest::keyClicks(input(), u"abc"_s);
  EXPECT_EQ(controller.text(), u"abc"_s);
  // The other direction: text set on the controller replaces what was typed, so "abc" becomes
  // "other" rather than being appended to.
  controller.setText(u"other"_s);
  EXPECT_EQ(input()->text(), u"other"_s);
}

TEST_F(SearchFields, ClearButton_ShowsWhileThereIsText_AndClearsKeepingTheFocus) {
  make({.width = 300});
  // With no text the accessor returns null, so the button has to be fetched again after each
  // change of text; the pointer taken below is not used once the click has cleared the field.
  EXPECT_EQ(field->clearButton(), nullptr);
  input()->setFocus();
  QTest::keyClicks(input(), u"jazz"_s);
  IconButton* clear = field->clearButton();
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->objectName(), u"search-clear"_s);
  EXPECT_EQ(clear->iconView()->icon(), ViewIcon::clear);
  // A button that takes no focus leaves it in the line edit when clicked, which the last check of
  // this test depends on.
  EXPECT_EQ(clear->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(shortcutTooltipOf(clear)->message, u"Clear search"_s);
  QTest::mouseClick(clear, Qt::LeftButton);
  EXPECT_EQ(controller.text(), QString());
  EXPECT_EQ(field->clearButton(), nullptr);
  EXPECT_TRUE(input()->hasFocus());
}

TEST_F(SearchFields, ClearNotAllowed_NeverShowsTheButton) {
  make({.width = 300, .clearAllowed = false});
  controller.setText(u"x"_s);
  EXPECT_EQ(field->clearButton(), nullptr);
}

TEST_F(SearchFields, TapOutside_RunsTheAction_WithoutOneTakesTheFocus) {
  int taps = 0;
  make({.width = 300, .onTapOutside = [&taps] { ++taps; }});
  input()->setFocus();
  ASSERT_TRUE(input()->hasFocus());
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_EQ(taps, 1) << "once, however far the press bubbles";
  QTest::mouseClick(input(), Qt::LeftButton);
  EXPECT_EQ(taps, 1) << "a press on the field is no tap outside";
}

TEST_F(SearchFields, TapOutside_WithoutAction_TakesTheFocusFromTheField) {
  make({.width = 300});
  // Without this the button could take the focus through its own click policy, and the test would
  // pass even if the field did nothing.
  other->setFocusPolicy(Qt::NoFocus);
  input()->setFocus();
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_FALSE(input()->hasFocus());
}

TEST_F(SearchFields, ShortcutCharacters_StayText) {
  make({.width = 300});
  input()->setFocus();
  for (const QString& c : {u"/"_s, u"?"_s, u"`"_s}) {
    // For these three characters the Qt key code equals the Unicode value, for example "/" is 0x2F
    // in both, so the key can be cast from the character.
    press(input(), Key{static_cast<Qt::Key>(c.at(0).unicode()), Qt::NoModifier, c});
  }
  EXPECT_EQ(controller.text(), u"/?`"_s);
}

TEST(AdaptiveSearchLayout, ClearAndSuffixShareTheTrailingSlots) {
  struct Case {
    qreal width;
    bool suffix;
    bool clear;
    bool suffixShown;
  };
  // The clear button needs a width of 142 and is gone at 141. With a 30 wide suffix it keeps its
  // slot first: at 150 only the clear button shows, and both show at 172, which is 142 + 30.
  const Case cases[] = {
      {142, false, true, false},
      {141, false, false, false},
      {150, true, true, false},
      {172, true, true, true},
  };
  for (const Case& c : cases) {
    const AdaptiveSearchLayout layout = adaptiveSearchLayoutFor(
        {.width = c.width, .expanded = true, .hasText = true, .suffixWidth = 30, .hasSuffix = c.suffix});
    EXPECT_EQ(layout.clearShown, c.clear) << c.width;
    EXPECT_EQ(layout.suffixShown, c.suffixShown) << c.width;
  }
  // The first flag alone doubles the collapsed width from 44 to 88, the width a collapsed field
  // with a tag filter has in the next test; the second flag brings it back to 44.
  EXPECT_EQ(adaptiveSearchCollapsedWidth(true, false), 88);
  EXPECT_EQ(adaptiveSearchCollapsedWidth(true, true), 44);
  EXPECT_EQ(adaptiveSearchCollapsedWidth(false, false), 44);
}

TEST_F(SearchFields, Collapsed_WithATagFilter_ShowsSearchAndTagButtonsAndASelectedTagKeepsItOpen) {
  TagFilterController tags;
  make({.hint = u"Artist / Title / Tag"_s, .tagFilter = &tags, .width = 220});
  drainEvents();
  EXPECT_FALSE(field->isExpanded());
  EXPECT_EQ(field->boxWidth(), 88);
  ASSERT_NE(field->collapsedSearchButton(), nullptr);
  ASSERT_NE(field->collapsedTagButton(), nullptr);
  EXPECT_EQ(shortcutTooltipOf(field->collapsedSearchButton()), (ShortcutTooltipSpec{u"Search"_s, u"/"_s}));
  EXPECT_EQ(shortcutTooltipOf(field->collapsedTagButton()),
            (ShortcutTooltipSpec{u"Filter by tag"_s, u"Ctrl+Shift+G"_s}));
  // Nothing is typed or focused here, so the selected tag alone widens the box from 88 to 220, and
  // clearing the tags lets it collapse again.
  tags.toggle(u"rock"_s);
  drainEvents();
  writeTestImage(window.grab().toImage(), u"ui/search", u"search-field-tag-selected-dark");
  EXPECT_TRUE(field->isExpanded()) << "a selected tag keeps it open without focus or text";
  EXPECT_EQ(field->boxWidth(), 220);
  tags.clear();
  drainEvents();
  EXPECT_FALSE(field->isExpanded());
  ASSERT_NE(field->dots(), nullptr);
  writeTestImage(window.grab().toImage(), u"ui/search", u"search-field-collapsed-dark");

  QTest::mouseClick(field->collapsedTagButton(), Qt::LeftButton);
  // Focus is checked straight after the click, the expansion only once the events are drained.
  EXPECT_TRUE(node.hasFocus()) << "the tag button focuses the field";
  drainEvents();
  EXPECT_TRUE(field->isExpanded());
}

// The text fades in with the width, over 140 ms, and out again when the
// field collapses; with a tag filter both change at once.
TEST_F(SearchFields, TheTextFadesWithTheWidthAndAtOnceWithATagFilter) {
  make({.hint = u"Search setlists"_s, .width = 220});
  drainEvents();
  // Reads the current opacity at each call. The cast is unchecked, so the line edit must carry an
  // opacity effect whenever this runs.
  auto opacity = [&] { return static_cast<QGraphicsOpacityEffect*>(input()->graphicsEffect())->opacity(); };
  ASSERT_FALSE(field->isExpanded());
  EXPECT_EQ(opacity(), 0);
  EXPECT_TRUE(input()->testAttribute(Qt::WA_TransparentForMouseEvents));
  node.requestFocus();
  QApplication::processEvents();
  ASSERT_TRUE(field->isExpanded());
  EXPECT_LT(opacity(), 1) << "the fade has only begun";
  // The input accepts the mouse as soon as the field is expanded, while the text is still fading
  // in.
  EXPECT_FALSE(input()->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Waits well past the 140 ms fade, so the opacity can be compared with its exact end value.
  pumpFor(std::chrono::milliseconds(260));
  EXPECT_EQ(opacity(), 1);
  EXPECT_EQ(field->boxWidth(), 220);
  writeTestImage(window.grab().toImage(), u"ui/search", u"search-field-faded-in-dark");
  other->setFocus();
  QApplication::processEvents();
  EXPECT_GT(opacity(), 0) << "the fade out has only begun";
  pumpFor(std::chrono::milliseconds(260));
  EXPECT_EQ(opacity(), 0);
}

TEST_F(SearchFields, WithATagFilterTheTextShowsAtOnce) {
  TagFilterController tags;
  make({.hint = u"Artist / Title / Tag"_s, .tagFilter = &tags, .width = 220});
  drainEvents();
  node.requestFocus();
  QApplication::processEvents();
  // One round of events after the focus request is enough here, where the field without a tag
  // filter is still below 1.
  EXPECT_EQ(static_cast<QGraphicsOpacityEffect*>(input()->graphicsEffect())->opacity(), 1);
}

TEST_F(SearchFields, ControlCharactersAreDroppedAndEnterKeepsTextAndFocus) {
  make({.width = 300, .alwaysExpanded = true});
  input()->setFocus();
  QTest::keyClicks(input(), u"ab"_s);
  press(input(), Key{Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x85))});
  press(input(), Key{Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7F))});
  // insert() bypasses key events, so this covers text arriving by another way than typing. The two
  // control characters go and their neighbours stay: "ab" plus "cd" gives "abcd".
  input()->insert(u"c\u0090d\u009F"_s);
  EXPECT_EQ(controller.text(), u"abcd"_s);
  EXPECT_EQ(input()->text(), u"abcd"_s);
  QTest::keyClick(input(), Qt::Key_Return);
  EXPECT_EQ(controller.text(), u"abcd"_s);
  EXPECT_TRUE(input()->hasFocus());
}

TEST_F(SearchFields, NoController_IsAnArgumentError) {
  // Constructed directly, because make() would fill in the controller.
  EXPECT_THROW(AdaptiveSearchField({.width = 100}), ArgumentError);
}

}  // namespace
