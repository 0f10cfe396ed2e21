// Chart scrolling keys, page turns, the Ctrl-wheel stepper and the reveal
// that keeps a view in sight.
#include "keyboard/chart_scroll_keys.h"
#include "fakes/fake_keyboard_state.h"
#include "keyboard/keyboard_state.h"
#include "keyboard/keyboard_test_support.h"
#include "support/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// A frameless scroll area 300 high over content 1000 high: a range of 700.
class ScrolledChart : public testing::Test {
 protected:
  // Frame and scroll bars are switched off because either would take space from the viewport; only
  // with the full 300 does the range come to 1000 - 300 = 700.
  void SetUp() override {
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedSize(200, 1000);
    area.setWidget(content);
    area.resize(200, 300);
    area.show();
    // Lets pending layout and show events run, so that the scroll range is settled before a test
    // reads it.
    QCoreApplication::processEvents();
  }
  int offset() const { return area.verticalScrollBar()->value(); }
  void setOffset(int value) { area.verticalScrollBar()->setValue(value); }
  // Calls the handler directly, without focus or event delivery; the result says whether the key
  // was taken.
  bool key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QEvent::Type type = QEvent::KeyPress) {
    return chartScrollKeyHandler(&area, *keyEvent({key, modifiers}, type));
  }

  QScrollArea area;
  // Nothing held, whatever modifiers the keys of earlier tests left behind.
  FakeKeyboardState keyboard;
  // Declared after `keyboard`, so it is set up later and torn down earlier than the state it
  // refers to.
  ScopedKeyboardState keyboardScope{keyboard};
};

TEST_F(ScrolledChart, KeysJumpByLinePageAndToTheEnds) {
  // Every target below rests on this range, so a different one stops the test at once.
  ASSERT_EQ(area.verticalScrollBar()->maximum(), 700);
  struct Case {
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
  };
  // A line is 80 (100 to 180) and a page is 270, nine tenths of the 300 high viewport (100 to
  // 370). Targets stop at the ends: 30 - 80 gives 0, and 640 + 270 gives 700. Shift changes
  // nothing.
  const std::vector<Case> cases = {
      {100, Qt::Key_Down, Qt::NoModifier, 180},     {100, Qt::Key_Down, Qt::ShiftModifier, 180},
      {100, Qt::Key_Up, Qt::NoModifier, 20},        {30, Qt::Key_Up, Qt::NoModifier, 0},
      {100, Qt::Key_PageDown, Qt::NoModifier, 370}, {640, Qt::Key_PageDown, Qt::NoModifier, 700},
      {400, Qt::Key_PageUp, Qt::NoModifier, 130},   {300, Qt::Key_Home, Qt::NoModifier, 0},
      {0, Qt::Key_Home, Qt::NoModifier, 0},         {300, Qt::Key_End, Qt::NoModifier, 700},
      {700, Qt::Key_End, Qt::NoModifier, 700},
  };
  for (const Case& c : cases) {
    setOffset(c.from);
    // The key is taken even when there is nowhere left to go, as with End at 700.
    EXPECT_TRUE(key(c.key, c.modifiers)) << c.key << " from " << c.from;
    EXPECT_EQ(offset(), c.to) << c.key << " from " << c.from;
  }
}

TEST_F(ScrolledChart, ModifiersKeyUpsOtherKeysAndMissingAreasAreIgnored) {
  setOffset(100);
  for (Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier}) {
    EXPECT_FALSE(key(Qt::Key_Down, modifier));
  }
  keyboard.held = Qt::ControlModifier;  // Ctrl down on the keyboard, not in the event
  EXPECT_FALSE(key(Qt::Key_Down));
  keyboard.held = Qt::NoModifier;
  EXPECT_FALSE(key(Qt::Key_Down, Qt::NoModifier, QEvent::KeyRelease));
  EXPECT_FALSE(key(Qt::Key_Left));
  EXPECT_EQ(offset(), 100);
  EXPECT_FALSE(chartScrollKeyHandler(nullptr, *keyEvent({Qt::Key_Down})));
  // An area that was never shown and has no content is refused just like a null one.
  QScrollArea unshown;
  EXPECT_FALSE(chartScrollKeyHandler(&unshown, *keyEvent({Qt::Key_End})));
}

// The numbers are the scroll range, the offset and the viewport height. Up to half a pixel from an
// end counts as being there: 999.6 of 1000 is the boundary, while 999.4 still scrolls to 1000. A
// turn moves by nine tenths of the viewport, so 100 + 450 gives 550. With a range of 0 both
// directions are at the boundary.
TEST(PageTurn, DecidesBetweenScrollingAndTheBoundary) {
  using enum PageTurnDirection;
  EXPECT_EQ(decidePageTurn(advance, 1000, 999.6, 500), PageTurnDecision(PageTurnAtBoundary{}));
  EXPECT_EQ(decidePageTurn(advance, 1000, 999.4, 500), PageTurnDecision(PageTurnWithinChart{1000}));
  EXPECT_EQ(decidePageTurn(advance, 1000, 100, 500), PageTurnDecision(PageTurnWithinChart{550}));
  EXPECT_EQ(decidePageTurn(back, 1000, 0.5, 500), PageTurnDecision(PageTurnAtBoundary{}));
  EXPECT_EQ(decidePageTurn(back, 1000, 0.6, 500), PageTurnDecision(PageTurnWithinChart{0}));
  EXPECT_EQ(decidePageTurn(advance, 0, 0, 500), PageTurnDecision(PageTurnAtBoundary{}));
  EXPECT_EQ(decidePageTurn(back, 0, 0, 500), PageTurnDecision(PageTurnAtBoundary{}));
  EXPECT_NE(PageTurnDecision(PageTurnWithinChart{10}), PageTurnDecision(PageTurnWithinChart{11}));
  EXPECT_EQ(toString(advance), u"PageTurnDirection.advance"_s);
  EXPECT_EQ(toString(back), u"PageTurnDirection.back"_s);
}

struct Wheel {
  qreal dy;
  quint64 timeMs;
};

// Feeds `wheels` in order and returns every step taken, as onStep sees it.
std::vector<int> steps(std::optional<qreal> notch, const std::vector<Wheel>& wheels, int resetAfter = -1) {
  WheelNotchAccumulator accumulator(notch);
  std::vector<int> out;
  for (int i = 0; i < static_cast<int>(wheels.size()); ++i) {
    const int n = accumulator.feed(wheels[i].dy, wheels[i].timeMs);
    // One event can complete several notches, so a count of -2 is written out as two steps of -1.
    for (int k = 0; k < std::abs(n); ++k) out.push_back(n > 0 ? 1 : -1);
    // The reset comes after the event with that index has been fed; the default of -1 matches no
    // index.
    if (i == resetAfter) accumulator.reset();
  }
  return out;
}

// A positive distance steps by -1 and a negative one by 1. Halves 400 ms apart still join, at 401
// ms they do not. A change of direction drops what was gathered: after -50, a 100 gives a full
// step, where a plain sum of 50 would give none. Without a notch distance every event is one step,
// even one of 0.
TEST(WheelNotches, GatherWithinTheWindowAndOneDirection) {
  using Steps = std::vector<int>;
  EXPECT_EQ(steps(100, {{100, 0}}), Steps({-1}));
  EXPECT_EQ(steps(100, {{100, 0}, {100, 10}, {100, 20}}), Steps({-1, -1, -1}));
  EXPECT_EQ(steps(100, {{50, 0}, {50, 400}}), Steps({-1}));
  EXPECT_EQ(steps(100, {{50, 0}, {50, 401}}), Steps());
  EXPECT_EQ(steps(100, {{-50, 0}, {100, 10}}), Steps({-1}));
  EXPECT_EQ(steps(100, {{-250, 0}}), Steps({1, 1}));
  EXPECT_EQ(steps(100, {{0, 0}}), Steps());
  EXPECT_EQ(steps(std::nullopt, {{5, 0}, {-5, 1}, {0, 2}}), Steps({-1, 1, 1}));
  // Ctrl released between the halves.
  EXPECT_EQ(steps(100, {{50, 0}, {50, 10}}, 0), Steps());
}

// Ctrl-wheel over a scroll area child of the wheel.
class CtrlWheel : public testing::Test {
 protected:
  void SetUp() override {
    keys = std::make_unique<ScopedKeyboardState>(state);
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setFixedSize(200, 2000);
    area->setWidget(content);
    scroll = area;
    // The lambda reads `enabled` anew at each call, so a test can switch the wheel off midway. The
    // fixed notch of 100 keeps the results independent of the screen's scale.
    wheel = new PrimaryModifierWheel(
        area, [this] { return enabled; }, [this](int step) { taken.push_back(step); }, 100.0);
    window.setLayout(new QVBoxLayout);
    window.layout()->addWidget(wheel);
    window.resize(200, 300);
    window.show();
    QCoreApplication::processEvents();
  }
  // An angle of 120 is one click of an ordinary mouse wheel and counts as a full notch of 100
  // here; -60 leaves 50 gathered. The event goes to the viewport, the child inside the wheel, as a
  // real one would.
  void roll(int angle, quint64 timeMs = 0, QWidget* at = nullptr) {
    QWidget* target = at ? at : scroll->viewport();
    const QPointF pos(50, 50);
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, state.held,
                      Qt::NoScrollPhase, false);
    // Set by hand, so the time window does not depend on how fast the test runs.
    event.setTimestamp(timeMs);
    QApplication::sendEvent(target, &event);
  }
  int offset() const { return scroll->verticalScrollBar()->value(); }

  FakeKeyboardState state;
  std::unique_ptr<ScopedKeyboardState> keys;
  QWidget window;
  QScrollArea* scroll = nullptr;
  PrimaryModifierWheel* wheel = nullptr;
  bool enabled = true;
  std::vector<int> taken;
};

TEST_F(CtrlWheel, StepsInsteadOfScrollingWhileCtrlIsHeld) {
  state.held = Qt::ControlModifier;
  roll(120);
  EXPECT_EQ(taken, std::vector<int>({1}));
  EXPECT_EQ(offset(), 0);
  roll(-120, 10);
  EXPECT_EQ(taken, std::vector<int>({1, -1}));
}

TEST_F(CtrlWheel, WithoutCtrlOrWhenDisabledTheAreaScrollsAndTheCountResets) {
  state.held = Qt::ControlModifier;
  roll(-60);
  EXPECT_EQ(wheel->accumulated(), 50);
  state.held = Qt::NoModifier;
  // Moves away from the top first; at offset 0 rolling up could not show that the area scrolls.
  scroll->verticalScrollBar()->setValue(500);
  roll(120, 10);
  EXPECT_TRUE(taken.empty());
  EXPECT_LT(offset(), 500);
  EXPECT_EQ(wheel->accumulated(), 0);
  state.held = Qt::ControlModifier;
  // Ctrl stays held here, so only the disabled state can be what lets the area scroll.
  enabled = false;
  const int before = offset();
  roll(120, 20);
  EXPECT_TRUE(taken.empty());
  EXPECT_LT(offset(), before);
}

TEST_F(CtrlWheel, ACtrlKeyUpDropsThePartialNotchAndIsNotConsumed) {
  state.held = Qt::ControlModifier;
  roll(-60);
  ASSERT_EQ(wheel->accumulated(), 50);
  state.held = Qt::NoModifier;
  EXPECT_FALSE(release(scroll->viewport(), {Qt::Key_Control}));
  EXPECT_EQ(wheel->accumulated(), 0);
  state.held = Qt::ControlModifier;
  // Had the first half been kept, this one would come 10 ms later in the same direction and
  // complete a step.
  roll(-60, 10);
  EXPECT_TRUE(taken.empty());
}

TEST_F(CtrlWheel, OfTwoNestedActiveWheelsOnlyTheInnerSteps) {
  std::vector<int> outer;
  auto* inner = new QWidget;
  QWidget host;
  // Without a notch distance the outer wheel would step on any event that reached it, so an empty
  // `outer` shows that none did.
  auto* outerWheel = new PrimaryModifierWheel(
      inner, [] { return true; }, [&](int step) { outer.push_back(step); }, std::nullopt);
  host.setLayout(new QVBoxLayout);
  host.layout()->addWidget(outerWheel);
  // The wheel of the fixture goes inside the outer one.
  inner->setLayout(new QVBoxLayout);
  // Adding the wheel to this layout moves it out of the fixture's window, scroll area included, so
  // roll still reaches it.
  inner->layout()->addWidget(wheel);
  host.resize(200, 300);
  host.show();
  QCoreApplication::processEvents();
  state.held = Qt::ControlModifier;
  roll(120);
  EXPECT_EQ(taken, std::vector<int>({1}));
  EXPECT_TRUE(outer.empty());
}

TEST(WheelNotchDistance, IsHundredDevicePixels) {
  QWidget widget;
  // The result is in logical pixels: 100 device pixels are 100 at scale 1 and 50 at scale 2.
  const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0;
  EXPECT_DOUBLE_EQ(wheelNotchDistance(&widget), 100 / scale);
}

// Qt takes QT_SCALE_FACTOR into account when the application starts, so another scale needs a
// process of its own. The child runs the test above, which works out its expected value from the
// same variable.
TEST(WheelNotchDistance, IsFiftyAtTwiceTheScale) {
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) GTEST_SKIP() << "the scaled run itself";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"QT_SCALE_FACTOR"_s, u"2"_s);
  env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
  ChildProcess child(testBinDir() + QStringLiteral("/test_keyboard"),
                     {u"--gtest_filter=WheelNotchDistance.IsHundredDevicePixels"_s}, env);
  child.start();
  EXPECT_EQ(child.waitForExit(), 0) << child.standardOutput().toStdString();
  // Google Test also exits with 0 when a filter matches nothing, so the output must show that one
  // test really ran.
  EXPECT_TRUE(child.standardOutput().contains(u"[  PASSED  ] 1 test"_s)) << child.standardOutput().toStdString();
}

// A list of rows 40 high in a frameless area 200 high.
class Reveal : public testing::Test {
 protected:
  // With no frame and no scroll bars the viewport is the full 200 high, which gives a range of 800
  // and makes the offsets below exact.
  void SetUp() override {
    area.setFrameShape(QFrame::NoFrame);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    content->setFixedSize(200, 1000);
    row = new QWidget(content);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    QCoreApplication::processEvents();
  }
  int offset() const { return area.verticalScrollBar()->value(); }

  QScrollArea area;
  QWidget* row = nullptr;
};

// In the first case the row ends at 500 + 40 = 540, and 540 - 200 gives the offset 340. In the
// last it spans 350 to 390, already inside the visible 300 to 500.
TEST_F(Reveal, ScrollsJustFarEnoughToShowTheRowWhole) {
  struct Case {
    int rowTop;
    int rowHeight;
    int from;
    int to;
  };
  const std::vector<Case> cases = {
      {500, 40, 0, 340},    // below: ends flush with the bottom
      {100, 40, 300, 100},  // above: starts flush with the top
      {400, 300, 0, 400},   // taller than the viewport: its top stays in sight
      {350, 40, 300, 300},  // in sight: nothing moves
  };
  for (const Case& c : cases) {
    row->setGeometry(0, c.rowTop, 200, c.rowHeight);
    area.verticalScrollBar()->setValue(c.from);
    revealKeepVisible(row);
    EXPECT_EQ(offset(), c.to) << "row at " << c.rowTop;
  }
}

}  // namespace
