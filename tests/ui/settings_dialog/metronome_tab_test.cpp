// The Metronome tab's count-in labels and its stepper row.
#include "ui/settings_dialog/metronome_tab.h"

#include "keyboard/shortcut_tooltip_spec.h"
#include "settings_widget_window.h"
#include "ui/stepper_control.h"
#include "ui/widgets/focus_ring.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// The list is indexed by bar count, 0 for "Off" up to 8, which is what lets the row fixture below
// pass a number of bars straight in as the selected index.
TEST(CountInLabels, OffOneBarAndNBars) {
  const std::pair<int, QString> cases[] = {{0, u"Off"_s}, {1, u"1 bar"_s}, {2, u"2 bars"_s}, {8, u"8 bars"_s}};
  for (const auto& [bars, label] : cases) EXPECT_EQ(countInLabel(bars), label) << bars;
  EXPECT_EQ(countInLabels(), (QStringList{u"Off"_s, u"1 bar"_s, u"2 bars"_s, u"3 bars"_s, u"4 bars"_s, u"5 bars"_s,
                                          u"6 bars"_s, u"7 bars"_s, u"8 bars"_s}));
}

// Stands in for the row's owner. A click makes the row report an index through onSelect; the
// fixture records it in chosen and hands the row new options, so the text and button states read
// by the tests are those after the full round trip. Call countIn() before anything that reads row,
// which is null until then.
class StepperRows : public test::SettingsWidgetWindow {
 protected:
  // A count-in row whose owner applies each step, as the dialog does.
  StepperSettingsRow* countIn(int bars, bool focused = false) {
    row = new StepperSettingsRow(options(bars, focused));
    column->addWidget(row);
    // The stretch takes up the spare height of the window, so the row keeps its own height and the
    // exact height checks below can hold.
    column->addStretch(1);
    return row;
  }
  StepperSettingsRowOptions options(int bars, bool focused) {
    return {.label = u"Count-in"_s,
            .options = countInLabels(),
            .selectedIndex = bars,
            .focused = focused,
            .onSelect = [this](int index) {
              // Recorded before it is applied, so chosen holds the indexes in the order the row
              // asked for them.
              chosen.push_back(index);
              // Focus is read from the row's current options, not from the argument countIn() was
              // given, so a step keeps whatever focus the row has by then.
              row->setOptions(options(index, row->options().focused));
            }};
  }
  void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    // Lets pending events run before the caller reads the row.
    QApplication::processEvents();
  }

  StepperSettingsRow* row = nullptr;
  std::vector<int> chosen;
};

TEST_F(StepperRows, TheButtonsStepByOneAndStopAtEitherEnd) {
  countIn(2);
  show(700, 200);
  click(row->stepper()->incrementButton());
  EXPECT_EQ(chosen, std::vector<int>{3});
  EXPECT_EQ(row->valueView()->text(), u"3 bars"_s);
  // From 3 the three clicks give 2, 1 and 0, one callback per click.
  click(row->stepper()->decrementButton());
  click(row->stepper()->decrementButton());
  click(row->stepper()->decrementButton());
  EXPECT_EQ(chosen, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(row->valueView()->text(), u"Off"_s);
  EXPECT_FALSE(row->stepper()->decrementButton()->isEnabled()) << "at Off";
  EXPECT_TRUE(row->stepper()->incrementButton()->isEnabled());
  // A click on the disabled button must not reach onSelect: chosen stays at the four steps above.
  click(row->stepper()->decrementButton());
  EXPECT_EQ(chosen.size(), 4u);
}

TEST_F(StepperRows, AtEightBarsMoreIsDisabled) {
  countIn(8);
  show(700, 200);
  EXPECT_FALSE(row->stepper()->incrementButton()->isEnabled());
  click(row->stepper()->incrementButton());
  EXPECT_TRUE(chosen.empty());
  click(row->stepper()->decrementButton());
  EXPECT_EQ(chosen, std::vector<int>{7});
  EXPECT_TRUE(row->stepper()->incrementButton()->isEnabled()) << "the end was left";
}

TEST_F(StepperRows, TheStepperAsTheTabAsksForIt) {
  countIn(2, true);
  show(700, 200);
  const StepperControl* stepper = row->stepper();
  EXPECT_EQ(shortcutTooltipOf(stepper->decrementButton())->message, u"Fewer bars"_s);
  EXPECT_EQ(shortcutTooltipOf(stepper->decrementButton())->shortcut, u"Left"_s);
  EXPECT_EQ(shortcutTooltipOf(stepper->incrementButton())->message, u"More bars"_s);
  EXPECT_EQ(shortcutTooltipOf(stepper->incrementButton())->shortcut, u"Right"_s);
  EXPECT_TRUE(stepper->options().compact);
  EXPECT_FALSE(stepper->options().large);
  EXPECT_EQ(stepper->iconSize(), 22);
  EXPECT_EQ(stepper->valueWidth(), 58);
  EXPECT_EQ(stepper->options().valueView, row->valueRing());
  EXPECT_EQ(row->valueView()->text(), u"2 bars"_s);
  // Expected size and weight are derived from the window's own font, so the check does not depend
  // on the font the test runs with.
  EXPECT_EQ(row->valueView()->font().pixelSize(), test::styledFont(window->font(), 13, 600).pixelSize());
  EXPECT_EQ(row->valueView()->font().weight(), test::styledFont(window->font(), 13, 600).weight());
  EXPECT_EQ(row->valueRing()->cornerRadius(), 4) << "compact";
  EXPECT_TRUE(row->valueRing()->isFocused());
  EXPECT_TRUE(row->ring()->isFocused());

  // Same bar count, focus off: both rings must follow the new options, not just the state the row
  // was built with.
  row->setOptions(options(2, false));
  EXPECT_FALSE(row->valueRing()->isFocused());
  EXPECT_FALSE(row->ring()->isFocused());
}

TEST_F(StepperRows, WideItIsOneThirtyPixelLineWithANinetySixPixelLabel) {
  countIn(2, true);
  show(700, 200);
  EXPECT_TRUE(row->isWide());
  const QMargins ring = row->ring()->layout()->contentsMargins();
  // The row's height includes the room its focus ring needs, so the ring's margins are added to
  // the 30-pixel line.
  EXPECT_EQ(row->height(), 30 + ring.top() + ring.bottom());
  EXPECT_EQ(row->labelView()->width(), 96);
  EXPECT_EQ(row->labelView()->height(), 30);
  // Label and stepper may sit in different parents, so both corners are mapped into the row before
  // they are compared.
  const QPoint label = row->labelView()->mapTo(row, QPoint(0, 0));
  const QPoint stepper = row->stepper()->mapTo(row, QPoint(0, 0));
  EXPECT_EQ(stepper.x() - label.x(), 96) << "the stepper stands beside the label";
  EXPECT_LT(stepper.y() - label.y(), 30);
  test::writeTestImage(settledGrab(), u"ui/settings", u"count_in_row_wide_focused");
}

TEST_F(StepperRows, NarrowTheLabelStandsAboveAStepperLine) {
  countIn(8, true);
  show(500, 200);
  EXPECT_FALSE(row->isWide());
  const QPoint label = row->labelView()->mapTo(row, QPoint(0, 0));
  const QPoint stepper = row->stepper()->mapTo(row, QPoint(0, 0));
  EXPECT_EQ(stepper.x(), label.x());
  EXPECT_GE(stepper.y(), label.y() + row->labelView()->height());
  const QMargins ring = row->ring()->layout()->contentsMargins();
  // The fractional line height takes up 28 whole pixels.
  EXPECT_EQ(row->height(), row->labelView()->height() + 28 + ring.top() + ring.bottom()) << "a 27.6-px line";
  test::writeTestImage(settledGrab(), u"ui/settings", u"count_in_row_narrow_focused");

  // The resize is delivered first, then the column is laid out again at once, then the events that
  // causes are run; the height is read after all three.
  window->resize(700, 200);
  QApplication::processEvents();
  column->activate();
  QApplication::processEvents();
  EXPECT_TRUE(row->isWide());
  EXPECT_EQ(row->height(), 30 + ring.top() + ring.bottom()) << "back to one line when the window widens";
}

}  // namespace
}  // namespace qv
