// The segmented toggle and the flat toggle built on it: widths, icons,
// keys, clicks, focus and look.
#include "ui/segmented_toggle.h"

#include "controls_test_support.h"
#include "core/errors.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/form_controls.h"
#include "ui/metrics/text_width.h"
#include "ui/widgets/icon_view.h"

#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

using Toggles = ControlWindow;

// One pixel goes to each divider between segments before the split. For 100 and 3 segments, 98
// remain: 98 / 3 gives 32, and the last gets 98 - 64 = 34. For 101 and 2, the 100 left split
// evenly; a single segment has no divider and keeps all 40.
TEST(SegmentFillWidths, TheLastSegmentTakesTheRemainder) {
  EXPECT_EQ(segmentFillWidths(100, 3), (std::vector<int>{32, 32, 34}));
  EXPECT_EQ(segmentFillWidths(101, 2), (std::vector<int>{50, 50}));
  EXPECT_EQ(segmentFillWidths(40, 1), (std::vector<int>{40}));
}

TEST_F(Toggles, WithoutLabels_IsAnArgumentError) {
  EXPECT_THROW(SegmentedToggle(SegmentedToggleOptions{}), ArgumentError);
}

// The same split as above, now measured on laid-out widgets. The first segment covers x 0 to 31,
// so the first divider is the pixel column at 32, and the last segment must end on 99, the last
// pixel of a row 100 wide.
TEST_F(Toggles, FillWidth_SplitsTheRowWithOnePixelDividers) {
  SegmentedToggleOptions options;
  options.labels = {u"A"_s, u"B"_s, u"C"_s};
  options.fillWidth = true;
  auto* toggle = new SegmentedToggle(options);
  toggle->setFixedWidth(100);
  column->addWidget(toggle);
  column->addStretch(1);
  show();
  std::vector<int> widths;
  for (auto* s : toggle->segments()) widths.push_back(s->width());
  EXPECT_EQ(widths, (std::vector<int>{32, 32, 34}));
  EXPECT_EQ(toggle->segments().back()->geometry().right(), 99) << "the row spans 100";
  const QImage image = grab();
  EXPECT_TRUE(near(pixelOf(image, toggle, {32, 12}), outlineVariantOf(theme().scheme), 2)) << "divider";
  EXPECT_EQ(toggle->height(), kSegmentHeight);
}

// `need` is the widest label plus 46. With three segments there are two dividers, so 3 * need + 2
// gives each exactly `need`. One pixel less leaves 3 * need - 1 to split: the first two get need -
// 1 and the last need + 1. The widest label therefore must not stand last, or it would still have
// room and the test would miss the limit.
TEST_F(Toggles, FillWidth_IconsShowOnlyWhenEverySegmentHasRoom) {
  // Labels measured in whole pixels at 12/600; one pixel short hides all.
  const QStringList labels{u"Ukulele"_s, u"Tab"_s, u"Chords"_s};  // the widest in a short segment
  const QFont font = styledFont(window->font(), 12, 600);
  int widest = 0;
  for (const QString& l : labels) widest = std::max(widest, static_cast<int>(measureTextWidth(l, font, {}, true)));
  const int need = widest + 2 * 10 + 26;
  for (const auto& [width, shown] : std::vector<std::pair<int, bool>>{{3 * need + 2, true}, {3 * need + 1, false}}) {
    SCOPED_TRACE(width);
    SegmentedToggleOptions options;
    options.labels = labels;
    options.fillWidth = true;
    options.iconBuilder = [](int) { return new IconView(ViewIcon::add); };
    auto* toggle = new SegmentedToggle(options);
    toggle->setFixedWidth(width);
    column->addWidget(toggle);
    show(width + 40);
    EXPECT_EQ(toggle->iconsShown(), shown);
    // The icon widgets exist in both cases; too little room hides them rather than leaving them
    // out.
    for (auto* s : toggle->segments()) EXPECT_EQ(s->icon()->isVisible(), shown);
    // Removed before the next round so that each width is tested with one toggle in the column.
    delete toggle;
  }
}

// Segment 0 is selected by default, so its icon is in on-primary, while segment 1 shows the
// unselected look.
TEST_F(Toggles, WithoutFill_IconsShowWithTheBuilder_At14AndPadding4) {
  SegmentedToggleOptions options;
  options.labels = {u"Chords"_s, u"Tab"_s};
  options.iconBuilder = [](int) { return new IconView(ViewIcon::add); };
  auto* toggle = new SegmentedToggle(options);
  column->addWidget(toggle, 0, Qt::AlignLeft);
  show();
  ASSERT_TRUE(toggle->iconsShown());
  auto* segment = toggle->segments()[1];
  auto* icon = static_cast<IconView*>(segment->icon());
  EXPECT_EQ(icon->resolvedSize(), 14);
  EXPECT_EQ(icon->resolvedColor(), onSurfaceVariantOf(theme().scheme));
  EXPECT_EQ(static_cast<IconView*>(toggle->segments()[0]->icon())->resolvedColor(), theme().scheme.onPrimary);
  // The unselected label is measured at weight 500. The expected width is that label in whole
  // pixels plus 28: the 14 of the icon, 6 more, and 4 on either side.
  const QFont font = styledFont(window->font(), 12, 500);
  EXPECT_EQ(segment->width(), static_cast<int>(measureTextWidth(u"Tab"_s, font, {}, true)) + 14 + 6 + 2 * 4);
}

// One row of the key table. `chosen` lists the indexes reported through onChanged, in order, and
// `reachedParent` the keys that the toggle left unused and that went on to the window.
struct KeyCase {
  const char* name;
  SegmentedToggleKeyboard mode;
  int labels;
  int selected;
  std::vector<std::pair<int, bool>> keys;  // key, auto-repeat
  std::vector<int> chosen;
  bool withArrowDown;
  std::vector<int> reachedParent;
};

class ToggleKeys : public ControlWindow, public ::testing::WithParamInterface<KeyCase> {};

// Runs one table row: builds the toggle, sends its keys, then compares the reports, the keys that
// reached the window and the calls of onArrowDown.
TEST_P(ToggleKeys, StepsWrapsAndLeavesWhatItDoesNotUse) {
  const KeyCase& c = GetParam();
  std::vector<int> chosen;
  int downs = 0;
  SegmentedToggleOptions options;
  for (int i = 0; i < c.labels; ++i) options.labels << u"Option %1"_s.arg(i + 1);
  options.selectedIndex = c.selected;
  options.keyboard = c.mode;
  if (c.withArrowDown) options.onArrowDown = [&downs] { ++downs; };
  // Declared before the callback, which captures it by reference, and set once the options are
  // complete; the callback first runs on a key press, when the pointer is valid.
  SegmentedToggle* toggle = nullptr;
  options.onChanged = [&](int i) {
    chosen.push_back(i);
    // Feeds each report back as the new selection, so the next key steps from there and a row can
    // expect a run such as 3, 4, 0.
    toggle->setSelectedIndex(i);  // the parent rebuilds
  };
  toggle = new SegmentedToggle(options);
  column->addWidget(toggle, 0, Qt::AlignLeft);
  show(700);
  toggle->setFocus();
  for (const auto& [key, repeat] : c.keys) {
    // The events are built by hand because the auto-repeat flag has to be set. Qt passes a key
    // event that the toggle ignores on to its parent, which is how the window gets to record it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(toggle, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(toggle, &release);
  }
  EXPECT_EQ(chosen, c.chosen);
  EXPECT_EQ(window->keysReached, c.reachedParent);
  // Expecting exactly one call works because the row that sets the callback presses Down once.
  EXPECT_EQ(downs, c.withArrowDown ? 1 : 0);
}

// With 5 options from index 2, three Rights give 3, 4 and then 0 by wrapping. With 3 options, Left
// on 0 wraps to 2 and its auto-repeat goes on to 1, so repeats count for arrows. Down is kept only
// when there is a callback for it. In space mode the first Space gives 1, the repeat and Right go
// to the parent unused, and the last Space gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleKeys,
    ::testing::Values(
        KeyCase{"RightThrice",
                SegmentedToggleKeyboard::arrows,
                5,
                2,
                {{Qt::Key_Right, false}, {Qt::Key_Right, false}, {Qt::Key_Right, false}},
                {3, 4, 0},
                false,
                {}},
        KeyCase{"LeftOnFirstAndRepeats",
                SegmentedToggleKeyboard::arrows,
                3,
                0,
                {{Qt::Key_Left, false}, {Qt::Key_Left, true}},
                {2, 1},
                false,
                {}},
        KeyCase{
            "DownConsumedWithCallback", SegmentedToggleKeyboard::arrows, 3, 0, {{Qt::Key_Down, false}}, {}, true, {}},
        KeyCase{"DownReachesTheParentWithout",
                SegmentedToggleKeyboard::arrows,
                3,
                0,
                {{Qt::Key_Down, false}},
                {},
                false,
                {Qt::Key_Down}},
        KeyCase{"SpaceFlipsRepeatsAndOthersIgnored",
                SegmentedToggleKeyboard::space,
                2,
                0,
                {{Qt::Key_Space, false}, {Qt::Key_Space, true}, {Qt::Key_Right, false}, {Qt::Key_Space, false}},
                {1, 0},
                false,
                {Qt::Key_Space, Qt::Key_Right}}),
    [](const auto& info) { return std::string(info.param.name); });

// Clicking the segment that is already selected still calls onChanged, so an owner can't take a
// call to mean that the index differs.
TEST_F(Toggles, ClickOnTheSelectedSegment_ReportsItAndTakesTheFocus_OneFocusStop) {
  std::vector<int> chosen;
  SegmentedToggleOptions options;
  options.labels = {u"Off"_s, u"On"_s};
  options.selectedIndex = 1;
  options.onChanged = [&chosen](int i) { chosen.push_back(i); };
  options.tooltipMessage = u"Metronome"_s;
  options.tooltipKey = u"M"_s;
  auto* toggle = new SegmentedToggle(options);
  column->addWidget(toggle, 0, Qt::AlignLeft);
  show();
  toggle->clearFocus();  // the window's activation focused its one stop
  EXPECT_EQ(toggle->outlineWidth(), 1.0);
  QTest::mouseClick(toggle->segments()[1], Qt::LeftButton);
  EXPECT_EQ(chosen, std::vector<int>{1});
  EXPECT_TRUE(toggle->hasFocus());
  EXPECT_EQ(toggle->outlineWidth(), 1.6);
  // The segments refuse the focus, so Tab stops once at the toggle as a whole, and a click on a
  // segment gives the focus to the toggle.
  for (auto* s : toggle->segments()) EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(shortcutTooltipOf(toggle), std::optional(ShortcutTooltipSpec{u"Metronome"_s, u"M"_s, true}));
}

// The value maps onto two segments, false to the first and true to the second. The callback writes
// the value back, so the click reports true and Space, starting from true, reports false.
TEST_F(Toggles, FlatToggle_OffLabelFirst_ReportsTrueAndSpaceSwitches) {
  std::vector<bool> values;
  FlatToggle* flat = nullptr;
  flat = new FlatToggle(
      u"Off"_s, u"On"_s, false,
      [&](bool v) {
        values.push_back(v);
        flat->setValue(v);
      },
      u"Count-in"_s, u"C"_s);
  column->addWidget(flat, 0, Qt::AlignLeft);
  show();
  EXPECT_TRUE(flat->segments()[0]->isSelected());
  EXPECT_FALSE(flat->value());
  QTest::mouseClick(flat->segments()[1], Qt::LeftButton);
  EXPECT_EQ(values, std::vector<bool>{true});
  QTest::keyClick(flat, Qt::Key_Space);
  EXPECT_EQ(values, (std::vector<bool>{true, false}));
  EXPECT_FALSE(flat->value());
}

// Each round builds the window anew in one theme and stacks four toggles: plain, with icons,
// filling the row, and flat. The option sets are copied one from the other, so each adds one thing
// to the one before and index 1 stays selected in the first three.
TEST_F(Toggles, Gallery_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    SegmentedToggleOptions plain;
    plain.labels = {u"4/4"_s, u"3/4"_s, u"6/8"_s, u"2/4"_s};
    plain.selectedIndex = 1;
    auto* first = new SegmentedToggle(plain);
    SegmentedToggleOptions icons = plain;
    icons.iconBuilder = [](int i) { return new IconView(i % 2 ? ViewIcon::add : ViewIcon::block); };
    auto* second = new SegmentedToggle(icons);
    SegmentedToggleOptions fill = icons;
    fill.fillWidth = true;
    auto* third = new SegmentedToggle(fill);
    auto* flat = new FlatToggle(u"Off"_s, u"On"_s, true, {}, u"Flash"_s, u"F"_s);
    column->addWidget(first, 0, Qt::AlignLeft);
    column->addWidget(second, 0, Qt::AlignLeft);
    column->addWidget(third);
    column->addWidget(flat, 0, Qt::AlignLeft);
    column->addStretch(1);
    show(420, 180);
    // Gives one toggle the focus, so the picture holds the focused outline next to unfocused ones.
    second->setFocus();
    const QImage image = grab();
    writeTestImage(image, u"ui",
                   choice == AppThemeChoice::backstage ? u"segmented_toggles_dark" : u"segmented_toggles_light");
    // The selected segment is filled in primary, with its label in on-primary.
    const auto* selected = first->segments()[1];
    // The sample points lie near the left edges of the segments, where the fill shows rather than
    // the label. The unselected segment must show the page background, so it has no fill of its
    // own.
    EXPECT_TRUE(near(pixelOf(image, selected, {2, selected->height() / 2}), theme().scheme.primary, 3));
    EXPECT_TRUE(near(pixelOf(image, first->segments()[0], {3, 12}), theme().pageBackground, 3));
    EXPECT_TRUE(third->iconsShown());
  }
}

}  // namespace
