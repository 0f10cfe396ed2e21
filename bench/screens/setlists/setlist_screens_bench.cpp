// The setlist screens' costs, offscreen at 1280 × 800, over a setlist at
// the entry limit (200 songs of a 4,000-song library; 300 are refused).
// Aims: the setlist opened to its first painted frame in 50 ms (both as
// the songs watch delivers the songs and as the Setlists tab hands over
// the songs it holds); a reorder
// of one row (Ctrl+Down) to the next frame in 8 ms (measured both as the
// window's own repaint of what changed and as a full render of the window
// into an image); the debounced save of
// every entry through the merge in 30 ms, under 16 ms of it on the UI
// thread (the CPU column: this thread's time); taking over a stored
// version in 8 ms; the Setlists tab
// over 400 setlists and 2,000 songs to its first frame in 50 ms, and its
// next layout from the first-song and sort caches.
#include "core/first_value.h"
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"
#include "screens/setlists/setlist_detail_screen.h"
#include "screens/setlists/setlist_detail_state.h"
#include "screens/setlists/setlist_list_screen.h"
#include "screens/setlists/setlist_song_index.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "support/bench_runner.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {

using qv::bench::run;

constexpr int kLibrarySongs = 4000;
// The entry limit of a setlist (a 300-entry setlist is refused).
constexpr int kSetlistEntries = 200;
constexpr int kListSongs = 2000;
constexpr int kListSetlists = 400;

QCoro::Task<> setlistBenchExec(qv::AppDatabase& db, QString sql, qv::SqlArgs args) {
  auto statement = db.customStatement(std::move(sql), std::move(args));
  co_await statement;
}

// The window a root view gives the screens: the theme and the notation.
struct SetlistBenchWindow {
  SetlistBenchWindow()
      : settings(std::make_shared<qv::InMemorySettingsRepository>()), notation(settings, qv::ChordNotation::standard) {
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    new qv::ChordNotationScope(&window, notation);
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    window.resize(1280, 800);
  }
  void paint(QImage& frame) { window.render(&frame); }

  std::shared_ptr<qv::InMemorySettingsRepository> settings;
  qv::ChordNotationController notation;
  QWidget window;
};

// Band "b": 4,000 songs and one setlist of its first 300. Band "l": 2,000
// songs and 400 setlists of ten songs each.
struct SetlistBenchLibrary {
  SetlistBenchLibrary() {
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    run(setlistBenchExec(
        *db,
        QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                       "VALUES ('b', 'Band', 'C0DE42', 0, 0, 'u'), ('l', 'List', 'C0DE43', 0, 0, 'u')"),
        {}));
    const QString songs = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
        "INSERT INTO songs (id, band_id, title, artist, song_key, tempo, capo, duration_seconds, tags_json, "
        "updated_at, updated_by) SELECT ?1 || i, ?1, 'Song ' || i, 'Artist ' || (i % 97), 'G', 96, i % 3, 180 + i % "
        "60, "
        "'[\"Rock\"]', 1700000000, 'u' FROM n");
    run(setlistBenchExec(*db, songs, {QStringLiteral("b"), kLibrarySongs}));
    run(setlistBenchExec(*db, songs, {QStringLiteral("l"), kListSongs}));
    QList<qv::SetlistEntry> entries;
    for (int i = 0; i < kSetlistEntries; ++i) {
      qv::SetlistEntry entry;
      entry.songId = QStringLiteral("b%1").arg(i + 1);
      entry.order = i;
      if (i % 10 == 0) entry.tempoOverride = 120;
      entries.append(entry);
    }
    setlist = run(repositories->setlists().create(qv::NewSetlist{.bandId = QStringLiteral("b"),
                                                                 .entries = entries,
                                                                 .name = QStringLiteral("Gig"),
                                                                 .updatedBy = QStringLiteral("u")}));
    for (int s = 0; s < kListSetlists; ++s) {
      QList<qv::SetlistEntry> ten;
      for (int i = 0; i < 10; ++i) {
        qv::SetlistEntry entry;
        entry.songId = QStringLiteral("l%1").arg((s * 7 + i) % kListSongs + 1);
        entry.order = i;
        ten.append(entry);
      }
      run(repositories->setlists().create(qv::NewSetlist{.bandId = QStringLiteral("l"),
                                                         .entries = ten,
                                                         .name = QStringLiteral("Set %1").arg(s * 37 % kListSetlists),
                                                         .updatedBy = QStringLiteral("u")}));
    }
  }
  // One for the process: the database opens once.
  static SetlistBenchLibrary& shared() {
    static auto* library = new SetlistBenchLibrary();
    return *library;
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
  qv::Setlist setlist;
};

// A detail screen shown with its songs and its list; `songs` as the
// Setlists tab hands them over, else the rows wait for the songs watch.
qv::SetlistDetailScreen* openDetail(SetlistBenchWindow& window, SetlistBenchLibrary& library,
                                    std::optional<qv::SetlistSongIndex> songs = std::nullopt) {
  qv::SetlistDetailInputs inputs;
  inputs.repositories = library.repositories;
  inputs.setlist = library.setlist;
  inputs.songs = std::move(songs);
  auto* screen = new qv::SetlistDetailScreen(std::move(inputs));
  window.window.layout()->addWidget(screen);
  window.window.show();
  qv::bench::turnLoopUntil([screen] { return screen->list() && screen->state().songs().size() == kLibrarySongs; });
  QCoreApplication::sendPostedEvents();
  return screen;
}

// Closing the screen writes what is pending; wait for it.
void closeDetail(qv::SetlistDetailScreen* screen, SetlistBenchLibrary& library) {
  const bool pending = screen->state().savePending();
  delete screen;
  if (pending) QApplication::processEvents();
  (void)library;
}

void BM_SetlistDetailOpenToFirstFrame(benchmark::State& state) {
  SetlistBenchLibrary& library = SetlistBenchLibrary::shared();
  SetlistBenchWindow window;
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    qv::SetlistDetailScreen* screen = openDetail(window, library);
    window.paint(frame);
    state.PauseTiming();
    closeDetail(screen, library);
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_SetlistDetailOpenToFirstFrame)->Unit(benchmark::kMillisecond);

// Opened from the Setlists tab, which holds the band's songs already.
void BM_SetlistDetailOpenFromTheTabToFirstFrame(benchmark::State& state) {
  SetlistBenchLibrary& library = SetlistBenchLibrary::shared();
  const qv::SetlistSongIndex songs = qv::setlistSongIndexOf(
      run(qv::firstValueOf(library.repositories->songs().watchAllSummaries(QStringLiteral("b")))));
  SetlistBenchWindow window;
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    qv::SetlistDetailScreen* screen = openDetail(window, library, songs);
    window.paint(frame);
    state.PauseTiming();
    closeDetail(screen, library);
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_SetlistDetailOpenFromTheTabToFirstFrame)->Unit(benchmark::kMillisecond);

// Ctrl+Down on the highlighted row, over and over, each to its frame:
// `fullRender` renders the whole window again into an image; without it the
// window's backing store repaints only what the move marked dirty (the two
// rows), as the running program does.
void reorderToFrame(benchmark::State& state, bool fullRender) {
  SetlistBenchLibrary& library = SetlistBenchLibrary::shared();
  SetlistBenchWindow window;
  qv::SetlistDetailScreen* screen = openDetail(window, library);
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  window.paint(frame);
  screen->list()->move(0);
  QCoreApplication::sendPostedEvents();
  for (auto _ : state) {
    if (screen->list()->highlightedIndex() >= kSetlistEntries - 1) {
      state.PauseTiming();
      screen->list()->move(0);
      QCoreApplication::sendPostedEvents();
      state.ResumeTiming();
    }
    screen->state().moveHighlighted(+1);
    // The loop turn before the frame, where the list lays out.
    QCoreApplication::sendPostedEvents();
    if (fullRender) {
      window.paint(frame);
    } else {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
  }
  closeDetail(screen, library);
}

void BM_SetlistReorderToNextFrame(benchmark::State& state) { reorderToFrame(state, true); }
QV_BENCHMARK(BM_SetlistReorderToNextFrame)->Unit(benchmark::kMillisecond);

void BM_SetlistReorderToPaintedFrame(benchmark::State& state) { reorderToFrame(state, false); }
QV_BENCHMARK(BM_SetlistReorderToPaintedFrame)->Unit(benchmark::kMillisecond);

// The editing state without widgets, idle over the stored setlist.
struct BenchState {
  explicit BenchState(SetlistBenchLibrary& library)
      : state(library.repositories, *run(library.repositories->setlists().getById(library.setlist.id)), {}) {}
  qv::detail::SetlistDetailScreenState state;
};

void BM_SetlistPersistAtTheEntryLimit(benchmark::State& state) {
  BenchState bench(SetlistBenchLibrary::shared());
  for (auto _ : state) {
    state.PauseTiming();
    bench.state.onReorder(0, 2);
    state.ResumeTiming();
    run(bench.state.persist());
  }
  bench.state.close();
}
QV_BENCHMARK(BM_SetlistPersistAtTheEntryLimit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetlistTakeOverStoredVersionAtTheEntryLimit(benchmark::State& state) {
  SetlistBenchLibrary& library = SetlistBenchLibrary::shared();
  BenchState bench(library);
  // Two stored versions that differ in every row's place.
  qv::Setlist forward = *run(library.repositories->setlists().getById(library.setlist.id));
  qv::Setlist reversed = forward;
  for (qv::SetlistEntry& entry : reversed.entries) entry.order = kSetlistEntries - 1 - entry.order;
  bool flip = false;
  for (auto _ : state) {
    bench.state.applyRemoteSetlist(flip ? forward : reversed);
    flip = !flip;
  }
  state.counters["revision"] = bench.state.revision() ? static_cast<double>(bench.state.revision()->value()) : 0;
  bench.state.close();
}
QV_BENCHMARK(BM_SetlistTakeOverStoredVersionAtTheEntryLimit)->Unit(benchmark::kMillisecond);

// The Setlists tab shown with every setlist and their first songs.
qv::SetlistListScreen* openList(SetlistBenchWindow& window, SetlistBenchLibrary& library) {
  qv::TabScreenInputs inputs;
  inputs.repositories = library.repositories;
  inputs.bandId = QStringLiteral("l");
  inputs.selectedTab = 1;
  auto* screen = new qv::SetlistListScreen(std::move(inputs));
  window.window.layout()->addWidget(screen);
  window.window.show();
  qv::bench::turnLoopUntil([screen] {
    return screen->visibleSetlists().size() == kListSetlists && screen->firstSong(screen->visibleSetlists().front());
  });
  QCoreApplication::sendPostedEvents();
  return screen;
}

void BM_SetlistListToFirstFrame(benchmark::State& state) {
  SetlistBenchLibrary& library = SetlistBenchLibrary::shared();
  SetlistBenchWindow window;
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    qv::SetlistListScreen* screen = openList(window, library);
    window.paint(frame);
    state.PauseTiming();
    delete screen;
    QCoreApplication::sendPostedEvents();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_SetlistListToFirstFrame)->Unit(benchmark::kMillisecond);

// A layout after the first (a sort cycled there and back): sorted copies
// and first songs come from the caches.
void BM_SetlistListNextLayout(benchmark::State& state) {
  SetlistBenchLibrary& library = SetlistBenchLibrary::shared();
  SetlistBenchWindow window;
  qv::SetlistListScreen* screen = openList(window, library);
  QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
  screen->cycleSort();
  QCoreApplication::sendPostedEvents();
  screen->cycleSort();
  QCoreApplication::sendPostedEvents();
  for (auto _ : state) {
    screen->cycleSort();
    QCoreApplication::sendPostedEvents();
    window.paint(frame);
  }
  delete screen;
}
QV_BENCHMARK(BM_SetlistListNextLayout)->Unit(benchmark::kMillisecond);

}  // namespace
