// The setting choice row: pills, layout variants, equal widths and the
// line-count reports.
#include "ui/setting_choice_row.h"

#include "controls_test_support.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/widgets/focus_ring.h"

#include <QLabel>
#include <QTest>
#include <numeric>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Builds rows in a real window and checks the geometry, selection and callbacks that a set of
// options leads to. The fixture supplies labelled options and records what the row's callbacks
// pass. A test changes a few fields, adds the row, shows the window and, where positions matter,
// lets the layout settle before it measures. The parameterized cases pin down which layout a
// width, option count and mode lead to, while the column arithmetic is checked with plain numbers
// and no window. The gallery at the end makes no expectations and only writes images.
QStringList optionLabels(int n) {
  const QStringList all{u"Small"_s,  u"Medium"_s, u"Large"_s, u"Huge"_s, u"Tiny"_s,   u"Wide"_s,
                        u"Narrow"_s, u"Tall"_s,   u"Short"_s, u"Ten"_s,  u"Eleven"_s, u"Twelve"_s};
  return all.mid(0, n);
}

class Rows : public ControlWindow {
 protected:
  SettingChoiceRowOptions options(int n) {
    SettingChoiceRowOptions o;
    o.label = u"Chord size"_s;
    o.options = optionLabels(n);
    o.selectedIndex = 1;
    // The lambda captures the fixture, so a click shows up in selects; nothing feeds the index
    // back, and the selected pill stays 1 until a test passes new options.
    o.onSelect = [this](int i) { selects.push_back(i); };
    return o;
  }
  SettingChoiceRow* add(SettingChoiceRowOptions o) {
    auto* row = new SettingChoiceRow(std::move(o));
    column->addWidget(row);
    // The stretch takes the spare height below the row, so the row is not pulled taller than it
    // asks to be and vertical distances stay meaningful.
    column->addStretch(1);
    return row;
  }
  // Geometry read straight after a resize or setOptions can still be the old one. Activating the
  // layout applies it now, and the second event pass gives work queued during the first one its
  // turn.
  void settle() {
    column->activate();
    QApplication::processEvents();
    QApplication::processEvents();
  }
  std::vector<int> selects;
  // One entry per onLineCounts call, each holding the pills per line from top to bottom.
  std::vector<std::vector<int>> reports;
};

TEST_F(Rows, GeneratedPills_DigitsForTheFirstNine_RingOnTheHighlightedPillOfAFocusedRow) {
  SettingChoiceRowOptions o = options(12);
  o.highlightedIndex = 2;
  SettingChoiceRow* row = add(o);
  show(700, 400);
  ASSERT_EQ(row->pills().size(), 12u);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::optional<ShortcutTooltipSpec> spec = shortcutTooltipOf(row->pills()[static_cast<std::size_t>(i)]);
    // Index 8 carries the digit 9; from index 9 on the number would need two digits, so the pill
    // has no shortcut tooltip.
    if (i < 9) {
      ASSERT_TRUE(spec);
      EXPECT_EQ(spec->shortcut, QString::number(i + 1));
    } else {
      EXPECT_FALSE(spec);
    }
  }
  EXPECT_TRUE(row->pills()[1]->isSelected());
  // The highlight is already at 2 here, which shows that it draws no ring until the row itself is
  // focused.
  for (FocusRing* ring : row->pillRings()) EXPECT_FALSE(ring->isFocused()) << "the row is not focused";
  EXPECT_EQ(row->pillRings()[0]->cornerRadius(), 10);
  // options(12) starts again from the fixture's values, so the highlight has to be set anew
  // together with the focus.
  o = options(12);
  o.highlightedIndex = 2;
  o.focused = true;
  row->setOptions(o);
  for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(row->pillRings()[i]->isFocused(), i == 2);
  EXPECT_TRUE(row->ring()->isFocused());
  EXPECT_EQ(row->ring()->cornerRadius(), 8);
  // Pill 4 is neither the selected pill (1) nor the highlighted one (2), so the reported index can
  // only come from the click.
  QTest::mouseClick(row->pills()[4], Qt::LeftButton);
  EXPECT_EQ(selects, std::vector<int>{4});
}

// One row of the layout table: the first five fields are the name and the inputs, kind and
// verticalPadding are what the row must answer with.
struct VariantCase {
  const char* name;
  int windowWidth;
  int options;
  bool gridMode;
  std::optional<qreal> labelWidth;
  SettingChoiceLayout kind;
  int verticalPadding;
};

class RowVariants : public Rows, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(RowVariants, ChoosesTheLayoutByWidthOptionsAndMode) {
  const VariantCase& c = GetParam();
  SettingChoiceRowOptions o = options(c.options);
  o.gridMode = c.gridMode;
  // Equal widths go with grid mode in these cases, so the table needs no column for them.
  o.equalWidths = c.gridMode;
  o.labelWidth = c.labelWidth;
  SettingChoiceRow* row = add(o);
  show(c.windowWidth, 400);
  settle();
  EXPECT_EQ(row->layoutKind(), c.kind);
  EXPECT_EQ(row->verticalPadding(), c.verticalPadding);
  const QRect label = row->labelView()->geometry();
  const QRect area = row->pillArea()->geometry();
  const QWidget* content = row->labelView()->parentWidget();
  switch (c.kind) {
    case SettingChoiceLayout::inlineRow: {
      EXPECT_EQ(label.x(), 0);
      // QRect::right() is the last pixel inside the rectangle, hence the extra 1: a label 100 wide
      // ends at 99, and an area at 112 gives 112 - 99 - 1 = 12.
      EXPECT_EQ(area.x() - label.right() - 1, 12);
      const QWidget* last = row->pillRings().back();
      // The ring's position is relative to the pill area, so the area's x is added before
      // comparing with the last pixel column of the content.
      EXPECT_EQ(area.x() + last->geometry().right(), content->width() - 1) << "pills end-aligned";
      for (const FocusRing* r : row->pillRings()) EXPECT_EQ(r->y(), row->pillRings().front()->y()) << "one line";
      break;
    }
    // Both kinds stack the label over the pills with the same geometry and differ only in what
    // leads to them, so they share the checks.
    case SettingChoiceLayout::labelAbove:
    case SettingChoiceLayout::narrow:
      EXPECT_EQ(area.y() - label.bottom() - 1, 8);
      EXPECT_EQ(label.y(), c.verticalPadding);
      EXPECT_EQ(label.width(), content->width()) << "full width";
      break;
    case SettingChoiceLayout::labelColumn: {
      EXPECT_EQ(label.width(), 96);
      EXPECT_EQ(area.x(), 96);
      const qreal block = row->pillLineHeight();
      // center() rounds down to a whole pixel, so half a pixel is added and one pixel of tolerance
      // left. Taking 1e-9 off before ceil keeps a height such as 30.0000000001 from counting as
      // 31.
      EXPECT_NEAR(label.center().y() + 0.5, std::ceil(block - 1e-9) / 2.0, 1.0) << "centred in the pill line";
      break;
    }
    default: ADD_FAILURE();
  }
}

// At 700 pixels three options fit inline, while six options or grid mode move the label above. 519
// lies just under the 520 limit, and a given label width selects the column at 600. The names
// become test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowVariants,
    ::testing::Values(VariantCase{"ThreeShortInline", 700, 3, false, std::nullopt, SettingChoiceLayout::inlineRow, 4},
                      VariantCase{"SixAbove", 700, 6, false, std::nullopt, SettingChoiceLayout::labelAbove, 4},
                      VariantCase{"GridAbove", 700, 3, true, std::nullopt, SettingChoiceLayout::labelAbove, 0},
                      VariantCase{"Narrow519", 519, 3, false, std::nullopt, SettingChoiceLayout::narrow, 4},
                      VariantCase{"LabelColumn", 600, 3, false, 96.0, SettingChoiceLayout::labelColumn, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rows, CustomPills_ColumnFrom400_ElseAbove_BelowViewUnderThem) {
  for (int width : {500, 380}) {
    SCOPED_TRACE(width);
    build(AppThemeChoice::backstage);
    SettingChoiceRowOptions o = options(0);
    // The test's copy of the options keeps the same widget pointers, which is how the positions
    // can be read from o after the row has been built.
    o.customPills = {new QLabel(u"Guitar"_s), new QLabel(u"Piano"_s)};
    o.below = new QLabel(u"Shown: guitar"_s);
    SettingChoiceRow* row = add(o);
    show(width, 300);
    settle();
    EXPECT_EQ(row->layoutKind(), SettingChoiceLayout::custom);
    const QRect area = row->pillArea()->geometry();
    // The limit of 400 applies to the content's width, not the window's; the next check makes sure
    // that 500 and 380 really fall on different sides of it.
    const bool wide = row->labelView()->parentWidget()->width() >= 400;
    EXPECT_EQ(wide, width == 500);
    if (wide) {
      EXPECT_EQ(area.x(), 96);
      EXPECT_EQ(area.y(), 0);
    } else {
      EXPECT_EQ(area.x(), 0);
      EXPECT_EQ(area.y() - row->labelView()->geometry().bottom() - 1, 4);
    }
    EXPECT_EQ(o.below->y(), area.bottom() + 1);
    EXPECT_EQ(o.customPills[1]->x() - o.customPills[0]->geometry().right() - 1, 6);
  }
}

// Columns are first limited by room and mode, then balanced over the lines. With 470 pixels, 476 /
// 92.4 gives 5, nine pills need two lines, and 9 over 2 rounds up to 5. With at least two columns,
// seven pills need four lines, and 7 over 4 rounds up to 2.
TEST(EqualPillWidths, ColumnsBalancedAndClamped) {
  // Nine themes in grid mode with room for five (M 60: (A + 6) / 92.4 ≥ 5).
  EqualPillWidths five = equalPillWidths(470, 60, 9, true, false, 700);
  EXPECT_EQ(five.columns, 5);
  EXPECT_DOUBLE_EQ(five.width, (470 - 6 * 4) / 5.0);
  EXPECT_EQ(equalPillWidths(470, 60, 9, true, false, 500).columns, 3) << "1 … 3 below 520";
  // Outside grid mode room for eight is capped at six: r = 2, c = 4.
  EXPECT_EQ(equalPillWidths(800, 60, 7, false, false, 900).columns, 4);
  EXPECT_EQ(equalPillWidths(50, 60, 7, false, false, 900).columns, 2) << "at least two";
}

TEST_F(Rows, LineCounts_ReportedOnceAfterLayout_AgainForANewKeyOrCallback) {
  SettingChoiceRowOptions o = options(9);
  o.gridMode = true;
  o.equalWidths = true;
  o.onLineCounts = [this](const std::vector<int>& counts) { reports.push_back(counts); };
  SettingChoiceRow* row = add(o);
  show(700, 400);
  settle();
  ASSERT_FALSE(reports.empty());
  const std::vector<int> wide = reports.back();
  EXPECT_EQ(std::accumulate(wide.begin(), wide.end(), 0), 9);
  EXPECT_EQ(wide, (std::vector<int>{5, 4}));
  // Taken as a baseline instead of expecting 1, since showing the window may lay the row out more
  // than once.
  const std::size_t count = reports.size();
  row->setOptions(o);  // same key, same counts
  settle();
  EXPECT_EQ(reports.size(), count);
  o.recountKey = 1;
  row->setOptions(o);
  settle();
  EXPECT_EQ(reports.size(), count + 1) << "a new recount key reports again";

  window->resize(480, 400);  // below 520: at most three columns
  settle();
  EXPECT_EQ(reports.back(), (std::vector<int>{3, 3, 3}));

  SettingChoiceRowOptions inlineRow = options(3);
  inlineRow.onLineCounts = [this](const std::vector<int>& counts) { reports.push_back(counts); };
  window->resize(700, 400);
  settle();
  // Counted after the resize has settled, so a report caused by going back from three columns does
  // not blur the check on the inline row.
  const std::size_t before = reports.size();
  row->setOptions(inlineRow);
  settle();
  EXPECT_EQ(row->layoutKind(), SettingChoiceLayout::inlineRow);
  EXPECT_EQ(reports.size(), before) << "never for the inline variant";
}

TEST_F(Rows, Gallery_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    SettingChoiceRowOptions a = options(3);
    a.focused = true;
    a.highlightedIndex = 2;
    column->addWidget(new SettingChoiceRow(a));
    SettingChoiceRowOptions b = options(6);
    column->addWidget(new SettingChoiceRow(b));
    SettingChoiceRowOptions themes = options(9);
    themes.label = u"Theme"_s;
    themes.gridMode = true;
    themes.equalWidths = true;
    std::vector<ChoiceSwatch> swatches;
    for (AppThemeChoice c : kAppThemeChoices) {
      const AppTheme t = buildAppTheme(c);
      swatches.push_back({t.pageBackground, t.scheme.onSurface, t.scheme.primary});
    }
    themes.swatches = swatches;
    column->addWidget(new SettingChoiceRow(themes));
    SettingChoiceRowOptions labelled = options(4);
    labelled.labelWidth = 96;
    column->addWidget(new SettingChoiceRow(labelled));
    column->addStretch(1);
    show(700, 420);
    settle();
    // The focus ring is animated; waiting a little longer than its duration puts the finished ring
    // into the image.
    QTest::qWait(kFocusRingAnimationMs + 40);
    writeTestImage(grab(), u"ui", choice == AppThemeChoice::backstage ? u"setting_rows_dark" : u"setting_rows_light");
  }
}

}  // namespace
