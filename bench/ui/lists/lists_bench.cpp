// Scrolling a 4,000-row list of widget rows, 1280 x 800 offscreen, against
// a QScrollArea over a QVBoxLayout of the same rows (the baseline that shows
// why the list builds only the rows near the viewport). Targets: open with
// the first paint under 15 ms; 100-px steps with layout and a render of the
// viewport, median under 4 ms and none over 16 ms; 200 seeded random jumps,
// median under 10 ms. The navigator: 400 Page Downs with their reveal under
// 1 ms a key; a host rebuild inserting at the top with identity tracking
// under 1 ms; the column lengths of 500 items under 1 ms.
#include "keyboard/column_major_layout.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {

using namespace qv;

// Two factories build the same rows behind one Subject handle, so the opening, sweep and jump
// measurements take a factory as a function pointer and run unchanged over both lists. Each shows
// the window, lets the event loop settle, then renders the viewport, after moving the scroll bar
// in the sweep and the jumps. The remaining benchmarks drive the navigator directly, by key events
// and by new parameters, or run the column layout with no window at all. Figures finer than a
// whole iteration are reported as counters on the state.
constexpr int kRows = 4000;

// Rows 0, 7, 14 and so on are 88 high and the rest 56, so offsets can't be had by one
// multiplication. Over 4,000 rows that makes 572 x 88 + 3,428 x 56 = 242,304.
int rowHeight(int index) { return index % 7 == 0 ? 88 : 56; }

// A painted 40 x 40 square.
class Square final : public QWidget {
 public:
  Square() { setFixedSize(40, 40); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x3d, 0x5a, 0xfe)); }
};

// A square, two plain-text labels and a check box.
class BenchRow final : public QWidget {
 public:
  // The children start without a parent. The layout installed on the row adopts them, the two
  // labels at the addLayout call, so the row owns and deletes them all.
  explicit BenchRow(int index) : title_(new QLabel), detail_(new QLabel), check_(new QCheckBox) {
    title_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new Square);
    auto* texts = new QVBoxLayout;
    texts->addWidget(title_);
    texts->addWidget(detail_);
    layout->addLayout(texts, 1);
    layout->addWidget(check_);
    setIndex(index);
  }
  // Runs for new and for recycled rows alike, so whatever depends on the index must be set here or
  // a reused row keeps its former content. Index 98 gives height 88, "Song 98" and "Artist 1".
  void setIndex(int index) {
    height_ = rowHeight(index);
    title_->setText(QStringLiteral("Song %1").arg(index));
    detail_->setText(QStringLiteral("Artist %1").arg(index % 97));
  }
  bool hasHeightForWidth() const override { return true; }
  // The width is ignored: the height hangs on the index alone, and sizeHint returns the same value
  // so the two answers agree.
  int heightForWidth(int) const override { return height_; }
  QSize sizeHint() const override { return {600, height_}; }

 private:
  QLabel* title_;
  QLabel* detail_;
  QCheckBox* check_;
  int height_ = 56;
};

KeyboardListNavigator benchParams(int count) {
  KeyboardListNavigator p;
  p.itemCount = count;
  p.itemBuilder = [](QWidget* existing, int index, bool) {
    // The cast holds because this builder makes nothing but BenchRow, and each set of parameters
    // given to these navigators comes from benchParams, even after a host rebuild.
    auto* row = existing ? static_cast<BenchRow*>(existing) : new BenchRow(index);
    row->setIndex(index);
    return row;
  };
  p.onOpen = [](int) {};
  return p;
}

double millisecondsOf(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count yields the upper of the
// two middle values: for 200 jumps that is values[100], the 101st smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Paints synchronously into a new image, so the image's allocation is part of each measured step.
void render(QWidget* viewport) {
  QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  viewport->render(&image);
  benchmark::DoNotOptimize(image.constBits());
}

// One of the two lists under measurement.
struct Subject {
  std::unique_ptr<QWidget> window;
  // Not owned: the area belongs to the window's widget tree, and like liveRows it may be used only
  // while the window lives.
  QAbstractScrollArea* area = nullptr;
  std::function<int()> liveRows;
};

Subject openVirtual() {
  Subject s;
  s.window = std::make_unique<QWidget>();
  s.window->resize(1280, 800);
  auto* layout = new QVBoxLayout(s.window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* state = new KeyboardListNavigatorState;
  layout->addWidget(state);
  state->setNavigator(benchParams(kRows));
  s.area = state->view();
  // Captures the view's pointer by value and not the local Subject, which is returned to the
  // caller.
  s.liveRows = [view = state->view()] { return view->liveRowCount(); };
  return s;
}

Subject openBaseline() {
  Subject s;
  s.window = std::make_unique<QWidget>();
  s.window->resize(1280, 800);
  auto* layout = new QVBoxLayout(s.window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // Makes the content follow the viewport's width. Otherwise it would keep a size of its own.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* rows = new QVBoxLayout(content);
  rows->setSpacing(0);
  for (int i = 0; i < kRows; ++i) rows->addWidget(new BenchRow(i));
  scroll->setWidget(content);
  layout->addWidget(scroll);
  s.area = scroll;
  // Constant, since the loop above built every row before the window is shown.
  s.liveRows = [] { return kRows; };
  return s;
}

void openAndPaint(benchmark::State& state, Subject (*open)()) {
  for (auto _ : state) {
    // Opening happens inside the timed loop, and the Subject dies at the end of the pass, so
    // building and tearing down the widgets both count.
    Subject s = open();
    s.window->show();
    QApplication::processEvents();
    render(s.area->viewport());
    state.counters["live_rows"] = s.liveRows();
  }
}
void BM_OpenFirstPaint_VirtualList(benchmark::State& state) { openAndPaint(state, openVirtual); }
void BM_OpenFirstPaint_QScrollAreaBaseline(benchmark::State& state) { openAndPaint(state, openBaseline); }
BENCHMARK(BM_OpenFirstPaint_VirtualList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFirstPaint_QScrollAreaBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void scrollSteps(benchmark::State& state, Subject (*open)()) {
  Subject s = open();
  s.window->show();
  QApplication::processEvents();
  QScrollBar* bar = s.area->verticalScrollBar();
  std::vector<double> steps;
  int maxLive = 0;
  for (auto _ : state) {
    bar->setValue(0);
    // Cleared for each pass, so the median and the maximum describe the last sweep only.
    steps.clear();
    // The maximum is read again at each step, in case the range changes as rows are laid out. Only
    // whole steps are taken: a maximum of 250 gives 100 and 200.
    for (int y = 100; y <= bar->maximum(); y += 100) {
      steps.push_back(millisecondsOf([&] {
        bar->setValue(y);
        QApplication::processEvents();
        render(s.area->viewport());
      }));
      // Sampled after the timer has stopped, so counting rows doesn't add to the step's figure.
      maxLive = std::max(maxLive, s.liveRows());
    }
  }
  state.counters["median_ms"] = median(steps);
  // Relies on at least one step, which 4,000 rows in a window 800 high provide.
  state.counters["max_ms"] = *std::max_element(steps.begin(), steps.end());
  state.counters["live_rows"] = maxLive;
}
void BM_ScrollSteps_VirtualList(benchmark::State& state) { scrollSteps(state, openVirtual); }
void BM_ScrollSteps_QScrollAreaBaseline(benchmark::State& state) { scrollSteps(state, openBaseline); }
BENCHMARK(BM_ScrollSteps_VirtualList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ScrollSteps_QScrollAreaBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

void randomJumps(benchmark::State& state, Subject (*open)()) {
  Subject s = open();
  s.window->show();
  QApplication::processEvents();
  QScrollBar* bar = s.area->verticalScrollBar();
  std::vector<double> jumps;
  for (auto _ : state) {
    // Seeded inside the loop, so every pass draws from the start of the same sequence.
    QRandomGenerator random(7);
    jumps.clear();
    for (int i = 0; i < 200; ++i) {
      // The upper bound is exclusive. Adding 1 lets a jump land on the very bottom, and keeps the
      // bound positive when the maximum is 0.
      const int to = static_cast<int>(random.bounded(bar->maximum() + 1));
      jumps.push_back(millisecondsOf([&] {
        bar->setValue(to);
        QApplication::processEvents();
        render(s.area->viewport());
      }));
    }
  }
  state.counters["median_ms"] = median(jumps);
  state.counters["live_rows"] = s.liveRows();
}
void BM_RandomJumps_VirtualList(benchmark::State& state) { randomJumps(state, openVirtual); }
void BM_RandomJumps_QScrollAreaBaseline(benchmark::State& state) { randomJumps(state, openBaseline); }
BENCHMARK(BM_RandomJumps_VirtualList)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RandomJumps_QScrollAreaBaseline)->Unit(benchmark::kMillisecond)->Iterations(1);

// 400 Page Downs, each with its reveal, without paint: per key.
void BM_PageDownWithReveal(benchmark::State& state) {
  Subject s = openVirtual();
  auto* navigator = s.window->findChild<KeyboardListNavigatorState*>();
  s.window->show();
  QApplication::processEvents();
  for (auto _ : state) {
    // Back to the first item before the stopwatch starts, so each pass covers the same stretch of
    // the list.
    navigator->moveFirst();
    QApplication::processEvents();
    const double total = millisecondsOf([&] {
      for (int i = 0; i < 400; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        // Handed straight to the navigator, so neither keyboard focus nor Qt's event delivery
        // affects the figure.
        navigator->handleKey(key);
        QApplication::processEvents();
      }
    });
    // The library's own time covers all 400 keys and the reset. This counter is the cost of one
    // key.
    state.counters["ms_per_key"] = total / 400;
  }
}
BENCHMARK(BM_PageDownWithReveal)->Unit(benchmark::kMillisecond)->Iterations(3);

// A host rebuild that inserts one item at the top, the highlight following
// its item by identity.
void BM_HostRebuildInsertAtTop(benchmark::State& state) {
  Subject s = openVirtual();
  auto* navigator = s.window->findChild<KeyboardListNavigatorState*>();
  s.window->show();
  QApplication::processEvents();
  int inserted = 0;
  for (auto _ : state) {
    ++inserted;
    KeyboardListNavigator p = benchParams(kRows + inserted);
    // Subtracting the insertions keeps each old item's identity while its index moves. After three
    // insertions index 0 has identity -3, and the item that began at index 0 is now at index 3
    // with identity 0. The count is captured by value, so each set of parameters keeps its own
    // offset.
    p.itemIdentity = [inserted](int index) { return std::optional<ListItemId>(qint64{index - inserted}); };
    navigator->setNavigator(p);
  }
}
BENCHMARK(BM_HostRebuildInsertAtTop)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ChooseLengthsOfFiveHundred(benchmark::State& state) {
  QSet<int> breaks;
  // Fifty breaks, 5, 15 and so on up to 495, built once outside the timed loop. Only the layout is
  // made anew in each pass.
  for (int i = 5; i < 500; i += 10) breaks.insert(i);
  for (auto _ : state) {
    // r = 20 rows of 40, m = 10 columns of 390.
    ColumnMajorLayout layout(breaks, 500, 800, 40, 24 - 10 + 10 * 390);
    benchmark::DoNotOptimize(layout.lengths().size());
  }
}
BENCHMARK(BM_ChooseLengthsOfFiveHundred)->Unit(benchmark::kMillisecond);

}  // namespace
