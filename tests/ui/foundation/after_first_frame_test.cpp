/*
 * Checks that a callback given to afterFirstFrame waits for the widget's first paint and then for
 * one more turn of the event loop, and that deleting the widget before that drops it.
 */
#include "ui/foundation/after_first_frame.h"

#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QEvent>
#include <QWidget>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

class PaintCounter : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

TEST(AfterFirstFrame, RunsOnTheTurnAfterTheFirstPaint) {
  PaintCounter widget;
  // Stays -1 until the callback runs and stores the paint count, so 1 or more proves that a paint
  // came first.
  int paintsWhenRun = -1;
  afterFirstFrame(&widget, [&] { paintsWhenRun = widget.paints; });
  drainEvents();
  EXPECT_EQ(paintsWhenRun, -1);  // not shown yet
  widget.show();
  pumpUntil([&] { return paintsWhenRun != -1; });
  EXPECT_GE(paintsWhenRun, 1);
}

TEST(AfterFirstFrame, NeverRunsOnceTheWidgetIsGone) {
  int runs = 0;
  auto* widget = new PaintCounter;
  widget->show();
  pumpUntil([&] { return widget->paints > 0; });
  afterFirstFrame(widget, [&] { ++runs; });
  widget->repaint();  // painted at once: the call now waits for its turn
  EXPECT_EQ(runs, 0);
  delete widget;
  drainEvents();
  EXPECT_EQ(runs, 0);

  auto* never = new PaintCounter;
  afterFirstFrame(never, [&] { ++runs; });
  delete never;
  drainEvents();
  EXPECT_EQ(runs, 0);
}
