// Which focus reasons count as keyboard for the focus ring.

#include "ui/widgets/focus_reason_tracker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace qv::test {
namespace {

// An empty mode means that the reason does not tell the device, and the tracker then keeps the
// mode it has.
TEST(FocusReasonTracker, TabBacktabShortcutAndOtherAreKeyboardMouseIsPointerTheRestSayNothing) {
  const std::pair<Qt::FocusReason, std::optional<FocusHighlightMode>> cases[] = {
      {Qt::TabFocusReason, FocusHighlightMode::keyboard},
      {Qt::BacktabFocusReason, FocusHighlightMode::keyboard},
      {Qt::ShortcutFocusReason, FocusHighlightMode::keyboard},
      {Qt::OtherFocusReason, FocusHighlightMode::keyboard},
      {Qt::MouseFocusReason, FocusHighlightMode::pointer},
      {Qt::ActiveWindowFocusReason, std::nullopt},
      {Qt::PopupFocusReason, std::nullopt},
      {Qt::MenuBarFocusReason, std::nullopt},
  };
  for (const auto& [reason, mode] : cases) EXPECT_EQ(highlightModeFor(reason), mode) << reason;
}

TEST(FocusReasonTracker, TheRingFollowsTheReasonOfTheLastFocusThatTellsTheDevice) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* other = new QLineEdit;
  auto* watched = new QLineEdit;
  column->addWidget(other);
  column->addWidget(watched);
  window.show();
  // Without an active window the setFocus calls below would give no widget the focus.
  QApplication::setActiveWindow(&window);
  auto* tracker = new FocusReasonTracker(watched);
  std::vector<FocusHighlightMode> changes;
  QObject::connect(tracker, &FocusReasonTracker::modeChanged,
                   [&](FocusHighlightMode mode) { changes.push_back(mode); });

  EXPECT_EQ(tracker->mode(), FocusHighlightMode::unset);
  EXPECT_FALSE(tracker->showsKeyboardRing()) << "no focus, no ring";
  watched->setFocus(Qt::MouseFocusReason);
  EXPECT_FALSE(tracker->showsKeyboardRing());
  // The focus goes to the other field first, because setting it on a widget that already has it
  // sends no focus event.
  other->setFocus(Qt::TabFocusReason);
  watched->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(tracker->showsKeyboardRing());
  other->setFocus(Qt::TabFocusReason);
  watched->setFocus(Qt::ActiveWindowFocusReason);
  EXPECT_TRUE(tracker->showsKeyboardRing()) << "a window activation keeps the mode";
  // Two changes for three focuses of the watched field: the window activation left the mode at
  // keyboard, and an unchanged mode is not reported.
  EXPECT_EQ(changes, (std::vector<FocusHighlightMode>{FocusHighlightMode::pointer, FocusHighlightMode::keyboard}));

  // Clicked while it holds a keyboard focus: no ring; a key on it: the ring.
  QTest::mouseClick(watched, Qt::LeftButton);
  // The field had the focus before the click and keeps it, so no focus event tells of the mouse.
  // The mode has to come from the press itself, and after that from the key.
  EXPECT_TRUE(watched->hasFocus());
  EXPECT_FALSE(tracker->showsKeyboardRing());
  QTest::keyClick(watched, Qt::Key_Right);
  EXPECT_TRUE(tracker->showsKeyboardRing());
}

}  // namespace
}  // namespace qv::test
