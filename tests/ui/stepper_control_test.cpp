// The stepper: defaults, value width, layout, buttons and the disabled form.
#include "ui/stepper_control.h"

#include "controls_test_support.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/widgets/icon_view.h"

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// Builds real steppers in a test window and checks their sizes, texts, spacing, clicks and
// disabled form. A test usually takes its options from counting(), changes a few, and hands them
// to add(), which puts the widget into the window's column. show() comes before geometry is read
// or buttons are clicked. The button callbacks write to the fixture's steps, so after some clicks
// it holds increments minus decrements.
class Steppers : public ControlWindow {
 protected:
  StepperControl* add(StepperControlOptions options) {
    auto* stepper = new StepperControl(std::move(options));
    column->addWidget(stepper, 0, Qt::AlignLeft);
    return stepper;
  }
  // The callbacks just count and leave the value text at "2". They capture the fixture, so
  // steppers made from these options must not be clicked after it is gone.
  StepperControlOptions counting() {
    StepperControlOptions o;
    o.valueText = u"2"_s;
    o.onDecrement = [this] { --steps; };
    o.onIncrement = [this] { ++steps; };
    return o;
  }
  int steps = 0;
};

TEST(StepperValueWidth, WidestSampleOrTheMinimum) {
  // Makes "a" 10 wide and any other text 30, so the results do not depend on a font. The widest
  // sample gives 30, no samples give the default minimum of 24, and a minimum of 40 wins over 30.
  const auto measure = [](const QString& s) { return s == u"a"_s ? 10.0 : 30.0; };
  EXPECT_EQ(stepperValueWidth({u"a"_s, u"bbb"_s}, measure), 30);
  EXPECT_EQ(stepperValueWidth({}, measure), 24);
  EXPECT_EQ(stepperValueWidth({u"a"_s, u"bbb"_s}, measure, 40), 40);
}

TEST_F(Steppers, DefaultsAndTooltips) {
  StepperControlOptions compact = counting();
  compact.compact = true;
  compact.label = u"Capo"_s;
  StepperControl* c = add(compact);
  StepperControl* plain = add(counting());
  show();
  EXPECT_EQ(c->iconSize(), 14);
  EXPECT_EQ(c->valueFontSize(), 11.5);
  EXPECT_EQ(plain->iconSize(), 17);
  EXPECT_EQ(plain->valueFontSize(), 13);
  EXPECT_EQ(plain->valueFontWeight(), 600) << "no bold-text request on this platform";
  // A label becomes the start of both tooltips; without one they fall back to the general "step
  // down" and "step up".
  EXPECT_EQ(shortcutTooltipOf(c->decrementButton())->message, u"Capo -1"_s);
  EXPECT_EQ(shortcutTooltipOf(c->incrementButton())->message, u"Capo +1"_s);
  EXPECT_EQ(shortcutTooltipOf(plain->decrementButton())->message, u"step down"_s);
  EXPECT_EQ(shortcutTooltipOf(plain->incrementButton())->message, u"step up"_s);
  auto* label = c->findChild<QLabel*>();
  ASSERT_TRUE(label);
  // The trailing space is part of the text and sets the label apart from what follows it.
  EXPECT_EQ(label->text(), u"Capo "_s);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), theme().scheme.onSurfaceVariant);
  EXPECT_EQ(label->font().pointSizeF(), styledFont(window->font(), 11.5, 400).pointSizeF());
}

TEST_F(Steppers, WidthSamples_TheIncrementButtonNeverMoves) {
  StepperControlOptions o = counting();
  o.valueText = u"120"_s;
  // The value's width is reserved for the widest sample, not for the text shown, so "120" leaves
  // spare room beside it.
  o.widthSamples = QStringList{u"40"_s, u"120"_s, u"300 BPM"_s};
  StepperControl* s = add(o);
  show();
  // Must match the font of a plain stepper's value, size 13 and weight 600, or the measured width
  // would differ from the reserved one.
  const QFont value = styledFont(window->font(), 13, 600);
  EXPECT_EQ(s->valueWidth(), measureTextWidth(u"300 BPM"_s, value));
  const int x = s->incrementButton()->x();
  for (const QString& v : {u"40"_s, u"300 BPM"_s, u"7"_s}) {
    s->setValueText(v);
    // Runs the layout now and delivers pending events, so a button that did move would have moved
    // before its x is read.
    column->activate();
    QApplication::processEvents();
    EXPECT_EQ(s->incrementButton()->x(), x) << v.toStdString();
  }
}

TEST_F(Steppers, LayoutKeysButtonFormsAndMissingActions) {
  StepperControlOptions large = counting();
  large.large = true;
  StepperControl* l = add(large);
  StepperControlOptions compact = counting();
  compact.compact = true;
  // A missing callback is allowed: that button is disabled, and the other keeps working.
  compact.onIncrement = nullptr;
  StepperControl* c = add(compact);
  StepperControl* plain = add(counting());
  column->addStretch(1);
  show();
  for (StepperControl* s : {l, c, plain}) {
    EXPECT_TRUE(s->findChild<QWidget*>(u"stepper-decrement"_s));
    EXPECT_TRUE(s->findChild<QWidget*>(u"stepper-value"_s));
    EXPECT_TRUE(s->findChild<QWidget*>(u"stepper-increment"_s));
  }
  EXPECT_EQ(l->decrementButton()->size(), QSize(34, 34));
  // The sign is U+2212, the true minus, not the hyphen on the keyboard; the plus beside it is an
  // icon.
  EXPECT_EQ(l->decrementButton()->text(), u"\u2212"_s);
  auto* plus = l->incrementButton()->findChild<IconView*>();
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->icon(), ViewIcon::add);
  const QWidget* slot = l->findChild<QWidget*>(u"stepper-value-slot"_s);
  // QRect::right() is x + width - 1, so one more pixel is taken off to get the real gap. With the
  // 34-wide button at x 0, right() is 33, and a slot at x 50 gives 50 - 33 - 1 = 16.
  EXPECT_EQ(slot->x() - l->decrementButton()->geometry().right() - 1, 16);
  EXPECT_EQ(l->incrementButton()->x() - slot->geometry().right() - 1, 16);
  EXPECT_EQ(c->decrementButton()->size(), QSize(26, 26));
  EXPECT_EQ(c->incrementButton()->findChild<IconView*>()->icon(), ViewIcon::addCircleOutline);
  EXPECT_FALSE(c->incrementButton()->isEnabled()) << "no action";
  EXPECT_TRUE(c->decrementButton()->isEnabled());
  QTest::mouseClick(l->incrementButton(), Qt::LeftButton);
  QTest::mouseClick(l->decrementButton(), Qt::LeftButton);
  QTest::mouseClick(l->decrementButton(), Qt::LeftButton);
  // One step up and two down from 0 leave -1.
  EXPECT_EQ(steps, -1);
  const QImage image = grab();
  // The point is the middle of the top edge of the 34-wide button, where its outline runs.
  EXPECT_TRUE(near(pixelOf(image, l->decrementButton(), {17, 0}), outlineVariantOf(theme().scheme), 40))
      << "the large buttons are outlined";
}

TEST_F(Steppers, DisabledWithAReason_BlockedDimmedAndExplained) {
  StepperControlOptions o = counting();
  o.disabledReason = u"Set a key first"_s;
  o.decrementKeys = u"Left"_s;
  o.incrementKeys = u"Right"_s;
  StepperControl* s = add(o);
  show();
  // The block icon stands in for the value under the same object name, so a lookup by that name
  // finds an IconView here instead of the text.
  auto* blocked = s->findChild<IconView*>(u"stepper-value"_s);
  ASSERT_TRUE(blocked);
  EXPECT_EQ(blocked->icon(), ViewIcon::block);
  EXPECT_EQ(blocked->resolvedSize(), 13) << "the value font size";
  QTest::mouseClick(s->incrementButton(), Qt::LeftButton);
  // The options still carry onIncrement, so a count of 0 shows that the reason alone stops the
  // click.
  EXPECT_EQ(steps, 0);
  EXPECT_FALSE(shortcutTooltipOf(s->incrementButton())) << "its own tooltips suppressed";
  // The tooltip moves from the buttons to the whole stepper: the reason is its message, and both
  // keys are joined into one shortcut text.
  EXPECT_EQ(shortcutTooltipOf(s), std::optional(ShortcutTooltipSpec{u"Set a key first"_s, u"Left / Right"_s, true}));
  // The fade sits on a widget inside the stepper, not on the stepper itself, which carries the
  // tooltip.
  auto* fade = qobject_cast<QGraphicsOpacityEffect*>(s->findChild<QWidget*>()->graphicsEffect());
  ASSERT_TRUE(fade);
  EXPECT_DOUBLE_EQ(fade->opacity(), 0.38);
}

TEST_F(Steppers, Gallery_DarkAndLight) {
  for (AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::soundcheck}) {
    build(choice);
    // The steppers are made anew after each build(), so that each picture shows them in its own
    // theme.
    StepperControlOptions a = counting();
    a.label = u"Capo"_s;
    a.compact = true;
    add(a);
    add(counting());
    StepperControlOptions large = counting();
    large.large = true;
    large.valueText = u"120 BPM"_s;
    large.widthSamples = QStringList{u"300 BPM"_s};
    add(large);
    StepperControlOptions off = counting();
    off.disabledReason = u"Needs a key"_s;
    add(off);
    column->addStretch(1);
    show(300, 240);
    writeTestImage(grab(), u"ui", choice == AppThemeChoice::backstage ? u"steppers_dark" : u"steppers_light");
  }
}

}  // namespace
