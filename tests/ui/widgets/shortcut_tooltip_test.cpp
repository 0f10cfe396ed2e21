/*
 * Checks which text and key lines a shortcut tooltip shows, when its bubble comes and goes, and
 * how a widget that only carries a spec gets a tooltip. The lines are compared as plain pairs,
 * first from the line function alone and then from live tooltips. Enter and leave events sent
 * straight to the widgets stand for the pointer, so the real cursor plays no part.
 */
#include "ui/widgets/shortcut_tooltip.h"

#include "keyboard/keyboard_hints.h"
#include "support/run_task.h"
#include "widgets_test_support.h"

#include <QApplication>
#include <QEnterEvent>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

// Text and keys become standard pairs, which gtest can compare and print without any operators on
// TooltipLine.
std::vector<std::pair<QString, QString>> pairs(const std::vector<TooltipLine>& lines) {
  std::vector<std::pair<QString, QString>> out;
  for (const auto& l : lines) out.emplace_back(l.text, l.keys);
  return out;
}

using Pairs = std::vector<std::pair<QString, QString>>;

}  // namespace

class ShortcutTooltipTest : public ThemedWindow {
 protected:
};

TEST_F(ShortcutTooltipTest, LinesForHintsOnAndOff) {
  struct Case {
    ShortcutTooltipData data;
    bool hintsOff;
    Pairs lines;
  } cases[] = {
      {{u"Save"_qs, {}, {}, {}, {}, true}, false, {{u"Save"_qs, {}}}},
      {{u"Save"_qs, u"Ctrl+S"_qs, {}, {}, {}, true}, false, {{u"Save"_qs, u"Ctrl+S"_qs}}},
      {{u"Save"_qs, u"Ctrl+S"_qs, {}, {}, {}, true}, true, {{u"Save"_qs, {}}}},
      {{u"Play"_qs, u"Space"_qs, u"Stop"_qs, u"Esc"_qs, {}, true},
       false,
       {{u"Play"_qs, u"Space"_qs}, {u"Stop"_qs, u"Esc"_qs}}},
      {{u"Play"_qs, u"Space"_qs, u"Stop"_qs, u"Esc"_qs, {}, true}, true, {{u"Play"_qs, {}}, {u"Stop"_qs, {}}}},
  };
  // Turning hints off blanks the keys but drops no line: Play/Space with Stop/Esc stays two lines,
  // each with empty keys.
  for (const Case& c : cases)
    EXPECT_EQ(pairs(shortcutTooltipLines(c.data, c.hintsOff)), c.lines) << c.data.message.toStdString();
}

TEST_F(ShortcutTooltipTest, RebuildsWhenHintsChangeWaitsHalfASecondAndLetsThePointerThrough) {
  auto* child = new QWidget(&window);
  window.show();
  auto& tooltip = *new ShortcutTooltip(child, {u"Find"_qs, u"Ctrl+F"_qs, {}, {}, {}, true});
  // The fifth field of the data is the wait; left empty it gives 500 ms, while the second tooltip
  // below sets 10 ms.
  EXPECT_EQ(tooltip.hover().wait(), 500ms);
  EXPECT_TRUE(tooltip.hover().placedBelow());
  EXPECT_EQ(pairs(tooltip.hover().lines()), (Pairs{{u"Find"_qs, u"Ctrl+F"_qs}}));
  // The same tooltip object is read before and after, so the change has to reach tooltips that
  // already exist.
  shortcutHintsOff().setValue(true);
  EXPECT_EQ(pairs(tooltip.hover().lines()), (Pairs{{u"Find"_qs, {}}}));

  auto* other = new QWidget(&window);
  other->show();
  auto& quick = *new ShortcutTooltip(other, {u"Find"_qs, {}, {}, {}, 10ms, true});
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(other, &enter);
  EXPECT_FALSE(quick.hover().shownBubble());  // still waiting
  pumpUntil([&] { return quick.hover().shownBubble() != nullptr; });
  TooltipBubble* bubble = quick.hover().shownBubble();
  EXPECT_TRUE(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_GE(bubble->y(), other->mapTo(&window, QPoint(0, other->height())).y());  // below
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(other, &leave);
  // No events are pumped after the leave, so the bubble has to go within the handling of that
  // event.
  EXPECT_FALSE(quick.hover().shownBubble());
}

TEST_F(ShortcutTooltipTest, AWidgetCarryingASpecGetsItsTooltipWhenThePointerEnters) {
  installShortcutTooltips();
  auto* button = new QWidget(&window);
  setShortcutTooltip(button, {u"Delete"_qs, u"Ctrl+Enter"_qs, true});
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QApplication::sendEvent(button, &enter);
  ShortcutTooltip* tooltip = ShortcutTooltip::of(button);
  ASSERT_TRUE(tooltip);
  EXPECT_EQ(pairs(tooltip->hover().lines()), (Pairs{{u"Delete"_qs, u"Ctrl+Enter"_qs}}));
  // A new spec on the same widget has to update the existing tooltip: the pointer stays equal
  // while its line changes from Delete with keys to Remove without.
  setShortcutTooltip(button, {u"Remove"_qs, {}, true});
  QApplication::sendEvent(button, &enter);
  EXPECT_EQ(ShortcutTooltip::of(button), tooltip);
  EXPECT_EQ(pairs(tooltip->hover().lines()), (Pairs{{u"Remove"_qs, {}}}));
}
