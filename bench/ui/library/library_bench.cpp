// The library lists' hot paths: sorting 4,000 mixed-script titles by their
// folded keys (target under 5 ms), their section labels (under 2 ms), and
// one scroll frame of the tile grid over 4,000 items in a 1,000 x 800
// window at step 6 and in list rows, the width cache warm: only the rows
// in view are built, under 8 ms a frame (never above 16 ms).
#include "settings/shared_preferences.h"
#include "support/window_frames.h"
#include "ui/library/art_list_rows.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_row_highlight.h"
#include "ui/library/library_sort.h"
#include "ui/library/library_tile.h"
#include "ui/library/library_tile_grid.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/search/search_list_picker_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace {

using namespace qv;

constexpr int kLibraryItems = 4000;

// Latin with accents, Cyrillic, Greek, Hangul, digits and plain ASCII.
std::vector<QString> mixedTitles() {
  const QStringList starts = {u"Éclair"_qs, u"Straße"_qs,  u"ёлка"_qs,  u"Ωmega"_qs,         u"한국"_qs, u"42nd"_qs,
                              u"Zoë"_qs,    u"Øresund"_qs, u"apple"_qs, u"The Long Road"_qs, u"Ærø"_qs,  u"Việt"_qs};
  QRandomGenerator random(7);
  std::vector<QString> titles;
  titles.reserve(kLibraryItems);
  for (int i = 0; i < kLibraryItems; ++i)
    titles.push_back(starts[random.bounded(starts.size())] + u' ' + QString::number(random.bounded(100000)));
  return titles;
}

void BM_SortInPlace_4000MixedTitles(benchmark::State& state) {
  const std::vector<QString> titles = mixedTitles();
  LibrarySort<QString> byTitle{u"Title"_qs};
  byTitle.key = [](const QString& title) { return title; };
  for (auto _ : state) {
    std::vector<QString> list = titles;
    byTitle.sortInPlace(list);
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_SortInPlace_4000MixedTitles)->Unit(benchmark::kMillisecond);

void BM_ScrollLabels_4000(benchmark::State& state) {
  const std::vector<QString> titles = mixedTitles();
  auto byLetter = std::make_shared<const std::function<QString(const QString&)>>(
      [](const QString& title) { return libraryLetterLabel(title); });
  for (auto _ : state) {
    // A new list each time: the labels are computed, not taken from cache.
    auto list = std::make_shared<const std::vector<QString>>(titles);
    benchmark::DoNotOptimize(libraryScrollLabels<QString>(list, byLetter));
  }
}
BENCHMARK(BM_ScrollLabels_4000)->Unit(benchmark::kMillisecond);

class BenchArt final : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x3d, 0x5a, 0xfe)); }
};

// One scroll step a frame, with its layout and the window's paint.
void scrollFrames(benchmark::State& state, int step) {
  QWidget window;
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::warmUp));
  // The frames never step, so the controller stores nothing.
  LibraryArtSizeHolder holder{PreferencesSource{}};
  holder.replace(std::make_unique<LibraryArtSizeController>(PreferencesSource{}, step, true));
  new LibraryArtSizeScope(&holder, &window);
  window.resize(1000, 800);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  ListNavigatorKey key;
  FocusNode node;
  LibraryTileGridInputs in;
  in.navigatorKey = &key;
  in.listFocusNode = &node;
  in.itemCount = kLibraryItems;
  in.tileBuilder = [](QWidget* existing, int index, bool highlighted, qreal width) -> QWidget* {
    if (existing) return existing;
    LibraryTileInputs tile;
    tile.art = new BenchArt;
    tile.width = width;
    tile.title = u"Song %1"_qs.arg(index);
    tile.subtitle = u"Artist"_qs;
    tile.meta = u"G · 120 bpm"_qs;
    tile.highlighted = highlighted;
    return new LibraryTile(std::move(tile));
  };
  in.listRowBuilder = [](QWidget* existing, int index, bool highlighted) -> QWidget* {
    if (auto* row = qobject_cast<LibraryRowHighlight*>(existing)) {
      row->setHighlighted(highlighted);
      return row;
    }
    auto* label = new QLabel(u"Song %1 · Artist"_qs.arg(index));
    return new LibraryRowHighlight(highlighted, label, LibraryRowHighlightOptions{.card = true});
  };
  auto* grid = new LibraryTileGrid(std::move(in), &window);
  layout->addWidget(grid);
  bench::WindowFrames frames(&window);
  window.show();
  QApplication::processEvents();
  frames.finishTurn();
  QScrollBar* bar = grid->navigator()->view()->verticalScrollBar();
  int position = 0;
  const int paints = frames.paints();
  for (auto _ : state) {
    position = (position + 100) % std::max(1, bar->maximum());
    bar->setValue(position);
    frames.finishTurn();
  }
  state.counters["paints_a_frame"] = double(frames.paints() - paints) / double(state.iterations());
}

void BM_GridScrollFrame_TilesStep6(benchmark::State& state) { scrollFrames(state, 6); }
BENCHMARK(BM_GridScrollFrame_TilesStep6)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_GridScrollFrame_ListRows(benchmark::State& state) { scrollFrames(state, 1); }
BENCHMARK(BM_GridScrollFrame_ListRows)->Unit(benchmark::kMillisecond)->Iterations(200);

// 50 card rows with details and tags built and laid out in a window
// (target under 4 ms).
void BM_FiftyListRows_BuildAndLayout(benchmark::State& state) {
  QWidget window;
  new ThemeScope(&window, buildAppTheme(AppThemeChoice::warmUp));
  window.resize(500, 2000);
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    std::vector<ArtListRow*> rows;
    rows.reserve(50);
    for (int i = 0; i < 50; ++i) {
      ArtListRowInputs in;
      ArtListRowMetaParts parts;
      parts.songKey = u"Am"_qs;
      parts.capo = u"Capo 2"_qs;
      parts.tempo = u"%1 bpm"_qs.arg(90 + i);
      parts.tags = {u"rock"_qs, u"acoustic"_qs};
      parts.tagColors = {1, 4};
      in.meta = parts;
      in.art = new BenchArt;
      in.title = u"Song title %1"_qs.arg(i);
      in.subtitle = u"Artist"_qs;
      auto* row = new ArtListRow(std::move(in), &window);
      row->setGeometry(0, i * 40, 488, 40);
      row->show();
      rows.push_back(row);
    }
    // The polish and layout work the rows posted runs here; their paint is
    // what the scroll frames above measure.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    state.PauseTiming();
    for (ArtListRow* row : rows) delete row;
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FiftyListRows_BuildAndLayout)->Unit(benchmark::kMillisecond);

}  // namespace
