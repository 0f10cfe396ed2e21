// Pressing the fast-scroll handle over 10,000 labels in 2,000 runs must lay
// out its marks in under 5 ms; the runs are computed once per labels list.
#include "ui/widgets/fast_scroll_area.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace qv;

void BM_PressHandleOverTenThousandLabels(benchmark::State& state) {
  QWidget window;
  auto* scroll = new QScrollArea;
  auto* content = new QWidget;
  // Each of the 10,000 rows is 40 pixels high, so the content is 400,000 pixels tall in an 800
  // pixel area.
  content->setFixedSize(300, 10000 * 40);
  scroll->setWidget(content);
  auto* area = new FastScrollArea(scroll, scroll, std::make_shared<FastScrollGeometry>(10000, 1), &window);
  area->setGeometry(0, 0, 320, 800);
  QStringList labels;
  // Integer division gives five neighbours the same label: rows 0 to 4 are L0, and row 9999 is
  // L1999, which makes 2,000 runs.
  for (int i = 0; i < 10000; ++i) labels << QStringLiteral("L%1").arg(i / 5);
  area->setLabels(std::make_shared<const QStringList>(labels));
  window.show();
  QApplication::processEvents();
  QWidget* handle = area->findChild<QWidget*>(QStringLiteral("fast-scroll-handle"));
  // A scroll bar clamps its value to its range, so the offset is set only after the window is
  // shown and its events have run.
  scroll->verticalScrollBar()->setValue(100);
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 40), handle->mapToGlobal(QPointF(20, 40)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    benchmark::DoNotOptimize(area->marks().size());
    // The release ends each press, so the next iteration starts from a handle that is up.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 40), handle->mapToGlobal(QPointF(20, 40)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
  }
}
BENCHMARK(BM_PressHandleOverTenThousandLabels)->Unit(benchmark::kMillisecond);

}  // namespace
