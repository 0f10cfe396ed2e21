// The Songs tab and the Trash as shown, over the real repositories in a
// 1,000 x 800 window: the Songs tab of a band of 4,000 songs after one
// filtering keystroke to its next frame (target 16 ms), one 100-px scroll
// frame of its tiles and of its list rows (target 8 ms each), lyrics search
// switched on over 4,000 charts of about 3 KB (the UI thread never busy over
// 16 ms at a time), and the Trash of 4,000 items to its first list painted
// and one filtering keystroke to its frame. A frame is the program's own:
// the posted events with the window's paint of its backing store, once.
#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "repositories/drift_repositories.h"
#include "screens/songs/song_list_screen.h"
#include "screens/trash/trash_screen.h"
#include "settings/in_memory_settings_repository.h"
#include "settings/table_setting_controllers.h"
#include "support/bench_runner.h"
#include "support/window_frames.h"
#include "ui/foundation/settings_scopes.h"
#include "ui/library/library_art_size.h"
#include "ui/library/library_tile_grid.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/virtual_list_view.h"
#include "ui/search/adaptive_search_field.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_scope.h"
#include "ui/widgets/icon_view.h"

#include <benchmark/benchmark.h>
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {

using qv::bench::run;
using qv::bench::turnLoopUntil;

constexpr int kShownSongs = 4000;
const QSize kWindow(1000, 800);

QCoro::Task<> songsBenchExec(qv::AppDatabase& db, QString sql, qv::SqlArgs args) {
  auto statement = db.customStatement(std::move(sql), std::move(args));
  co_await statement;
}

// Band "b": 4,000 live songs titled from two of ten words and a number,
// with a key, a tempo and two tags. Band "t": 4,000 songs in the trash.
struct SongsBenchLibrary {
  SongsBenchLibrary() {
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = qv::AppDatabase::connect(qv::quorvellaSchema());
    repositories = std::make_shared<qv::DriftRepositories>(*db);
    run(songsBenchExec(*db,
                       QStringLiteral("INSERT INTO bands (id, name, band_code, created_at, updated_at, updated_by) "
                                      "VALUES ('b', 'Band', 'LOCAL1', 0, 0, 'u'), ('t', 'Trash', 'LOCAL1', 0, 0, 'u'), "
                                      "('l', 'Lyrics', 'LOCAL1', 0, 0, 'u')"),
                       {}));
    // Six characters a word.
    const QString words = QStringLiteral("river night gold  blue  road  fire  home  heart stone rain  ");
    const QString songs = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2) "
        "INSERT INTO songs (id, band_id, title, artist, song_key, tempo, tags_json, updated_at, updated_by, deleted) "
        "SELECT ?1 || i, ?1, rtrim(substr(?3, (i % 10) * 6 + 1, 6)) || ' ' || rtrim(substr(?3, (i / 10 % 10) * 6 + 1, "
        "6)) || ' ' || i, 'Artist ' || (i % 300), 'G', 96 + i % 40, "
        "'[\"' || rtrim(substr(?3, (i % 7) * 6 + 1, 6)) || '\", \"' || rtrim(substr(?3, (i % 3) * 6 + 1, 6)) || "
        "'\"]', 1700000000 + i * 600, 'u', ?4 FROM n");
    run(songsBenchExec(*db, songs, {QStringLiteral("b"), kShownSongs, words, false}));
    run(songsBenchExec(*db, songs, {QStringLiteral("t"), kShownSongs, words, true}));
    // Band "l": the same songs with charts of about 3 KB.
    run(songsBenchExec(*db, songs, {QStringLiteral("l"), kShownSongs, words, false}));
    run(songsBenchExec(*db,
                       QStringLiteral("UPDATE songs SET chordpro_body = replace(hex(zeroblob(40)), '00', ?) || id "
                                      "WHERE band_id = 'l'"),
                       {QStringLiteral("[C]Down by the [G]river where the [Am]night is long\n[F]Singing out a "
                                       "[C]song\n")}));
  }
  // One for the process: the database opens once. It is never closed, so
  // its folder (some 18 MB) goes when the process ends.
  static SongsBenchLibrary& shared() {
    static auto* library = [] {
      auto* made = new SongsBenchLibrary();
      static const QString folder = made->dir.path();
      std::atexit([] { QDir(folder).removeRecursively(); });
      return made;
    }();
    return *library;
  }

  QTemporaryDir dir;
  std::unique_ptr<qv::AppDatabase> db;
  std::shared_ptr<qv::DriftRepositories> repositories;
};

// The window a root view gives the screens: the theme, the notation and
// the art size at `step`.
struct SongsBenchWindow {
  explicit SongsBenchWindow(int step)
      : settings(std::make_shared<qv::InMemorySettingsRepository>()),
        notation(settings, qv::ChordNotation::standard),
        artSize(qv::PreferencesSource{}) {
    artSize.replace(std::make_unique<qv::LibraryArtSizeController>(qv::PreferencesSource{}, step, true));
    new qv::ThemeScope(&window, qv::buildAppTheme(qv::AppThemeChoice::backstage));
    new qv::ChordNotationScope(&window, notation);
    new qv::LibraryArtSizeScope(&artSize, &window);
    (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0);
    window.resize(kWindow);
  }
  void finishTurn() { frames.finishTurn(); }
  double paintsPerFrame(const benchmark::State& state, int before) const {
    return double(frames.paints() - before) / double(state.iterations());
  }

  std::shared_ptr<qv::InMemorySettingsRepository> settings;
  qv::ChordNotationController notation;
  qv::LibraryArtSizeHolder artSize;
  QWidget window;
  qv::bench::WindowFrames frames{&window};
};

// The Songs tab of `band` shown with every song, its first frame made.
qv::SongListScreen* openSongs(SongsBenchWindow& window, const QString& band = QStringLiteral("b")) {
  qv::TabScreenInputs inputs;
  inputs.repositories = SongsBenchLibrary::shared().repositories;
  inputs.bandId = band;
  auto* screen = new qv::SongListScreen(std::move(inputs), {});
  window.window.layout()->addWidget(screen);
  window.window.show();
  turnLoopUntil(
      [screen] { return screen->visibleSongs().size() == kShownSongs && screen->findChild<qv::LibraryTileGrid*>(); });
  window.finishTurn();
  return screen;
}

// One keystroke a round, each a new query: the screen filters and builds
// again, and the rest of the loop turn lays the grid out and paints it.
void typeQueries(benchmark::State& state, qv::LibraryBrowserScaffold* scaffold, SongsBenchWindow& window) {
  qv::SearchTextController* search = scaffold->searchController();
  const QStringList queries = {u"r"_qs, u"ri"_qs, u"riv"_qs, u"rive"_qs, u"river"_qs};
  int at = 0;
  const int paints = window.frames.paints();
  for (auto _ : state) {
    search->setText(queries[at++ % queries.size()]);
    window.finishTurn();
  }
  state.counters["paints_a_frame"] = window.paintsPerFrame(state, paints);
}

void BM_SongsTabKeystrokeToNextFrame(benchmark::State& state) {
  SongsBenchWindow window(6);
  qv::SongListScreen* screen = openSongs(window);
  typeQueries(state, screen->scaffold(), window);
  state.counters["shown"] = static_cast<double>(screen->visibleSongs().size());
  delete screen;
}
QV_BENCHMARK(BM_SongsTabKeystrokeToNextFrame)->Unit(benchmark::kMillisecond);

void songsScrollFrames(benchmark::State& state, int step) {
  SongsBenchWindow window(step);
  qv::SongListScreen* screen = openSongs(window);
  QScrollBar* bar = screen->findChild<qv::LibraryTileGrid*>()->navigator()->view()->verticalScrollBar();
  int position = 0;
  const int paints = window.frames.paints();
  for (auto _ : state) {
    position = (position + 100) % std::max(1, bar->maximum());
    bar->setValue(position);
    window.finishTurn();
  }
  state.counters["paints_a_frame"] = window.paintsPerFrame(state, paints);
  delete screen;
}

void BM_SongsTabScrollFrame_TilesStep6(benchmark::State& state) { songsScrollFrames(state, 6); }
QV_BENCHMARK(BM_SongsTabScrollFrame_TilesStep6)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SongsTabScrollFrame_ListRows(benchmark::State& state) { songsScrollFrames(state, 1); }
QV_BENCHMARK(BM_SongsTabScrollFrame_ListRows)->Unit(benchmark::kMillisecond)->Iterations(200);

// Lyrics search switched on over 4,000 charts of about 3 KB: the time until
// the lyric matches show (the read and the index run on workers) and the
// longest the UI thread was busy in one turn of its loop meanwhile (target:
// never over 16 ms), the turns of the frame that first shows the matches
// included.
void BM_SongsTabLyricsIndexLongestUiStep(benchmark::State& state) {
  SongsBenchWindow window(1);
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qv::SongListScreen* screen = openSongs(window, QStringLiteral("l"));
    screen->scaffold()->searchController()->setText(u"singing"_qs);
    window.finishTurn();
    state.ResumeTiming();
    QElapsedTimer step;
    step.start();
    screen->scaffold()->lyricsButton()->click();
    longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
    while (screen->filter()->lyricsState() == qv::LyricsState::searching ||
           screen->visibleSongs().size() != kShownSongs) {
      // A turn of the loop, timed without the wait for work between turns.
      QThread::usleep(200);
      step.restart();
      QCoreApplication::processEvents();
      longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
    }
    // The turns after it, one by one: the frame that first shows the
    // matches and what follows it.
    for (bool more = true; more;) {
      step.restart();
      more = window.frames.turn();
      longest = std::max(longest, double(step.nsecsElapsed()) / 1e6);
    }
    state.PauseTiming();
    delete screen;
    window.finishTurn();
    state.ResumeTiming();
  }
  state.counters["longest_ui_step_ms"] = longest;
}
QV_BENCHMARK(BM_SongsTabLyricsIndexLongestUiStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The Trash of 4,000 items shown, its first list's frame made.
qv::TrashScreen* openTrash(SongsBenchWindow& window) {
  auto* screen = new qv::TrashScreen(
      {.repositories = SongsBenchLibrary::shared().repositories, .bandId = QStringLiteral("t"), .remoteErase = {}});
  window.window.layout()->addWidget(screen);
  window.window.show();
  turnLoopUntil([screen] { return screen->visibleItems().size() == kShownSongs; });
  window.finishTurn();
  return screen;
}

// From the screen's construction to its first list of 4,000 items, painted:
// the read of the trash runs on the database's worker (in the wall time,
// not in the UI thread's CPU time).
void BM_TrashOpenToFirstList(benchmark::State& state) {
  SongsBenchLibrary::shared();
  SongsBenchWindow window(6);
  for (auto _ : state) {
    qv::TrashScreen* screen = openTrash(window);
    state.PauseTiming();
    delete screen;
    window.finishTurn();
    state.ResumeTiming();
  }
}
QV_BENCHMARK(BM_TrashOpenToFirstList)->Unit(benchmark::kMillisecond)->UseRealTime();

// One filtering keystroke over the 4,000 items to its frame: the list
// filtered, the grid given it, the tiles that come into view built, laid
// out and painted.
void BM_TrashFilterKeystrokeToNextFrame(benchmark::State& state) {
  SongsBenchWindow window(6);
  qv::TrashScreen* screen = openTrash(window);
  typeQueries(state, screen->scaffold(), window);
  state.counters["shown"] = static_cast<double>(screen->visibleItems().size());
  delete screen;
}
QV_BENCHMARK(BM_TrashFilterKeystrokeToNextFrame)->Unit(benchmark::kMillisecond);

}  // namespace
