// The dense checkbox row and the choice pill: taps, focus, rings, borders,
// labels and tooltips.
#include "ui/form_controls.h"

#include "controls_test_support.h"
#include "core/errors.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/widgets/focus_ring.h"
#include "ui/widgets/tooltip.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class FormControls : public ControlWindow {
 protected:
  // Builds a row whose value starts as true. The callback only records what it is told and never
  // sets the value back, so tests can see what the row does by itself.
  DenseCheckboxRow* checkboxRow(bool enabled, bool showRing = false, std::optional<QString> tooltip = std::nullopt) {
    DenseCheckboxRowOptions options;
    options.value = true;
    options.onChanged = [this](bool v) { reported.push_back(v); };
    options.label = new QLabel(u"Flash on the beat"_s);
    options.enabled = enabled;
    options.showRing = showRing;
    options.tooltipLabel = std::move(tooltip);
    auto* row = new DenseCheckboxRow(options);
    column->addWidget(row, 0, Qt::AlignLeft);
    return row;
  }

  // Without a swatch the pill is labelled "Large", with one "Backstage"; checks of text and width
  // rely on that.
  ChoicePill* pill(bool selected, std::optional<ChoiceSwatch> swatch = std::nullopt,
                   std::optional<QString> shortcut = std::nullopt) {
    ChoicePillOptions options;
    options.label = swatch ? u"Backstage"_s : u"Large"_s;
    options.selected = selected;
    options.swatch = swatch;
    options.shortcut = std::move(shortcut);
    options.onTap = [this] { ++taps; };
    auto* p = new ChoicePill(options);
    column->addWidget(p, 0, Qt::AlignLeft);
    return p;
  }

  // Every value passed to onChanged, in order, so that a doubled or missing report shows up as
  // well as a wrong one.
  std::vector<bool> reported;
  int taps = 0;
};

TEST_F(FormControls, CheckboxRow_Disabled_IgnoresTapsAndStillShowsTheValue) {
  DenseCheckboxRow* row = checkboxRow(false);
  column->addStretch(1);
  show();
  // The label and the box take clicks by separate routes, so both are tried.
  QTest::mouseClick(row->findChild<QLabel*>(), Qt::LeftButton);
  QTest::mouseClick(row->checkBox(), Qt::LeftButton);
  EXPECT_TRUE(reported.empty());
  EXPECT_TRUE(row->checkBox()->isChecked());
  EXPECT_FALSE(row->checkBox()->isEnabled());
}

TEST_F(FormControls, CheckboxRow_LabelClickTogglesAndFocusesTheBox_BoxReportsItsNewValue) {
  DenseCheckboxRow* row = checkboxRow(true);
  auto* other = new QCheckBox(u"elsewhere"_s);
  column->addWidget(other);
  column->addStretch(1);
  show();
  other->setFocus();
  // Makes sure that the ring starts out unfocused, so that the focus seen after the click was
  // brought by the click.
  ASSERT_FALSE(row->ring()->isFocused());
  QTest::mouseClick(row->findChild<QLabel*>(), Qt::LeftButton);
  // The value is true, so a click on the label asks for the opposite and reports false.
  EXPECT_EQ(reported, std::vector<bool>{false});
  EXPECT_TRUE(row->checkBox()->hasFocus());
  EXPECT_EQ(row->ring()->objectName(), u"denseCheckboxRowRing"_s);
  EXPECT_TRUE(row->ring()->isFocused());
  EXPECT_TRUE(row->checkBox()->isChecked()) << "the owner's value stands until it sets one";
  // The box is still checked, as nobody accepted the first report. Its own click therefore reports
  // false a second time, not true.
  QTest::mouseClick(row->checkBox(), Qt::LeftButton);
  EXPECT_EQ(reported, (std::vector<bool>{false, false})) << "the box's own change: its new value";
  // The owner sets the value, which adds no report of its own: the list grows only by the true
  // that Space causes, going from false to true.
  row->setValue(false);
  QTest::keyClick(row->checkBox(), Qt::Key_Space);
  EXPECT_EQ(reported, (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(shortcutTooltipOf(row)) << "no tooltip without a label";
}

TEST_F(FormControls, CheckboxRow_ShowRingWithoutFocus_AndTooltipWithALabel) {
  DenseCheckboxRow* row = checkboxRow(true, true, u"Flash"_s);
  column->addStretch(1);
  show();
  // Takes the focus away first, so that the ring can only come from the showRing option.
  row->checkBox()->clearFocus();
  EXPECT_TRUE(row->ring()->isFocused());
  EXPECT_EQ(shortcutTooltipOf(row), std::optional(ShortcutTooltipSpec{u"Flash"_s, QString(), true}));
}

TEST_F(FormControls, ChoicePill_PlainBordersFollowSelectionAndFocus) {
  ChoicePill* selected = pill(true);
  ChoicePill* other = pill(false);
  column->addStretch(1);
  show();
  const ColorScheme& s = theme().scheme;
  // Neither pill may hold the focus here, since a focused pill draws a different border from the
  // resting ones checked next.
  selected->clearFocus();
  other->clearFocus();
  EXPECT_EQ(selected->borderWidth(), 0);
  EXPECT_EQ(selected->fillColor(), s.primary);
  EXPECT_EQ(other->borderWidth(), 1);
  EXPECT_EQ(other->borderColor(), s.outlineVariant);
  EXPECT_EQ(other->fillColor().alpha(), 0);
  selected->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(selected->borderWidth(), 1.6);
  // The focus border has to stand out from what it surrounds: onPrimary on the filled pill,
  // primary on the one whose fill is fully transparent.
  EXPECT_EQ(selected->borderColor(), s.onPrimary);
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(other->borderWidth(), 1.6);
  EXPECT_EQ(other->borderColor(), s.primary);
  EXPECT_EQ(selected->labelFont().weight(), 600);
  EXPECT_EQ(other->labelFont().weight(), 400);
  EXPECT_EQ(selected->labelColor(), s.onPrimary);
  EXPECT_EQ(other->labelColor(), s.onSurfaceVariant);
  const QFont font = styledFont(window->font(), 12, 400);
  // The text is measured at weight 400, as this pill is not selected, then rounded up before 20 is
  // added for the sides. A text 30.4 wide gives 31 + 20 = 51.
  EXPECT_EQ(other->sizeHint().width(), static_cast<int>(std::ceil(measureTextWidth(u"Large"_s, font))) + 20);
}

TEST_F(FormControls, ChoicePill_EnterAndSpaceActivateWithTheFocus_AsATapDoes) {
  ChoicePill* p = pill(false);
  column->addStretch(1);
  show();
  QTest::mouseClick(p, Qt::LeftButton);
  EXPECT_EQ(taps, 1);
  p->setFocus(Qt::TabFocusReason);
  QTest::keyClick(p, Qt::Key_Return);
  // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so each
  // needs its own check. With the click and Space that makes four taps.
  QTest::keyClick(p, Qt::Key_Enter);
  QTest::keyClick(p, Qt::Key_Space);
  EXPECT_EQ(taps, 4);
}

TEST_F(FormControls, ChoicePill_SwatchForm_BorderLabelAndBar) {
  const ChoiceSwatch swatch{QColor(0x20, 0x30, 0x60), Qt::white, QColor(0xE0, 0x60, 0x20)};
  ChoicePill* selected = pill(true, swatch);
  ChoicePill* other = pill(false, swatch);
  column->addStretch(1);
  show();
  selected->clearFocus();
  other->clearFocus();
  // In the swatch form a selected pill keeps a border where the plain one has none, and focus
  // widens the border to 2 rather than 1.6.
  EXPECT_EQ(selected->borderWidth(), 2);
  EXPECT_EQ(selected->borderColor(), theme().scheme.primary);
  EXPECT_EQ(other->borderWidth(), 1);
  other->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(other->borderWidth(), 2);
  EXPECT_EQ(other->labelFont().weight(), 500);
  // The label takes its colour from the swatch, not from the theme in force, so the pill previews
  // the colours it stands for.
  EXPECT_EQ(other->labelColor(), QColor(Qt::white));
  auto* bar = other->findChild<QWidget*>(u"choice-swatch-bar"_s);
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->height(), 3);
  // QRect::bottom() is the last row inside the bar, hence the extra 1. In a pill 30 high the bar
  // ends at row 25 and rows 26 to 29 stay free.
  EXPECT_EQ(bar->geometry().bottom(), other->height() - 1 - 4) << "padding 4 below";
  EXPECT_EQ(bar->x(), 6);
  const QImage image = grab();
  // Samples the middle of the bar's three rows, away from its edges, and allows a difference of 4.
  EXPECT_TRUE(near(pixelOf(image, bar, {bar->width() / 2, 1}), swatch.bar, 4));
}

TEST_F(FormControls, ChoicePill_Tooltips_ShortcutBelowOrThePlainLabelAfter600ms) {
  ChoicePill* withKey = pill(false, std::nullopt, u"2"_s);
  ChoicePill* plain = pill(false);
  show();
  EXPECT_EQ(shortcutTooltipOf(withKey), std::optional(ShortcutTooltipSpec{u"Large"_s, u"2"_s, true}));
  // A pill with a shortcut must not carry the hover tooltip as well, or two tooltips would compete
  // for it.
  EXPECT_FALSE(HoverTooltip::of(withKey));
  HoverTooltip* hover = HoverTooltip::of(plain);
  ASSERT_TRUE(hover);
  EXPECT_EQ(hover->wait(), kChoicePillTooltipWait);
  EXPECT_EQ(kChoicePillTooltipWait, std::chrono::milliseconds(600));
  ASSERT_EQ(hover->lines().size(), 1u);
  EXPECT_EQ(hover->lines()[0].text, u"Large"_s) << "the label with the default suffix";
}

TEST_F(FormControls, Gallery_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    checkboxRow(true, true, u"Flash"_s);
    checkboxRow(false);
    auto* pills = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
      ChoicePillOptions o;
      o.label = QStringList{u"Small"_s, u"Medium"_s, u"Large"_s}[i];
      // Selects only "Medium", so that the picture shows a filled pill between two resting ones.
      o.selected = i == 1;
      pills->addWidget(new ChoicePill(o));
    }
    const ChoiceSwatch swatch{QColor(0x1A, 0x1C, 0x2A), QColor(0xE8, 0xE8, 0xF0), QColor(0x7C, 0x8C, 0xFF)};
    for (int i = 0; i < 2; ++i) {
      ChoicePillOptions o;
      o.label = i ? u"Reverb"_s : u"Backstage"_s;
      o.selected = i == 0;
      o.swatch = swatch;
      pills->addWidget(new ChoicePill(o));
    }
    pills->addStretch(1);
    column->addLayout(pills);
    column->addStretch(1);
    show(460, 160);
    // The extra 40 ms let the fade finish, so that the picture shows the ring at full strength and
    // not part of the way.
    QTest::qWait(kFocusRingAnimationMs + 40);  // the shown ring fades in
    writeTestImage(grab(), u"ui", choice == AppThemeChoice::backstage ? u"form_controls_dark" : u"form_controls_light");
    // The pictures are written for people to look at; the only thing checked here is that the
    // pills were built.
    EXPECT_FALSE(window->findChildren<ChoicePill*>().empty());
  }
}

}  // namespace

namespace {

// An exception from an owner's callback must stop inside the control and end up in the log, since
// letting it escape through Qt's event handling could end the program.
TEST_F(FormControls, ThrowingCallbacks_LogOneLineEach_TheControlsStayAsTheyWere) {
  ChoicePillOptions pillOptions;
  pillOptions.label = u"Large"_s;
  pillOptions.onTap = [] { throw StateError(u"boom"_s); };
  auto* pill = new ChoicePill(pillOptions);
  SegmentedToggleOptions toggleOptions;
  toggleOptions.labels = {u"A"_s, u"B"_s};
  toggleOptions.onChanged = [](int) { throw StateError(u"boom"_s); };
  auto* toggle = new SegmentedToggle(toggleOptions);
  column->addWidget(pill, 0, Qt::AlignLeft);
  column->addWidget(toggle, 0, Qt::AlignLeft);
  show();
  // Capture starts after the window is shown, so that only what the two clicks write is counted.
  testing::internal::CaptureStderr();
  QTest::mouseClick(pill, Qt::LeftButton);
  QTest::mouseClick(toggle->segments()[1], Qt::LeftButton);
  const std::string log = testing::internal::GetCapturedStderr();
  std::size_t lines = 0;
  // Counts each "failed: " in the log, moving one character on from every hit: two clicks must
  // give exactly two.
  for (std::size_t at = log.find("failed: "); at != std::string::npos; at = log.find("failed: ", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u) << log;
  EXPECT_NE(log.find("keyboard: "), std::string::npos) << log;
  EXPECT_FALSE(pill->isSelected());
  // The second segment was clicked, yet index 0 stays: a callback that threw has accepted nothing.
  EXPECT_EQ(toggle->selectedIndex(), 0);
}

}  // namespace
