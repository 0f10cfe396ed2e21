/*
 * Constructing the struct connects a database, stores the song through the repositories and keeps
 * the stored record, which inputs() and, through it, open() hand to a screen.
 */
#pragma once

// The library the chart view's benchmarks open: one song, the
// 10,000-character chart at its limit, in a fresh data folder.

#include "db/app_database.h"
#include "db/migrations/library_schema.h"
#include "fixtures/charts/chart_fixtures.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "screens/chart_view/chart_view_screen.h"
#include "support/bench_runner.h"

#include <QTemporaryDir>
#include <memory>

namespace qv::bench {

struct ChartViewBenchLibrary {
  // Declared first so that it is destroyed last: the folder is removed only after the struct's
  // other members are gone.
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::shared_ptr<DriftRepositories> repositories;
  Song song;

  ChartViewBenchLibrary() {
    // Set before connect(), so that the database opens under the temporary folder.
    qputenv("QUORVELLA_DATA_DIR", dir.path().toUtf8());
    db = AppDatabase::connect(quorvellaSchema());
    repositories = std::make_shared<DriftRepositories>(*db);
    NewSong created;
    created.bandId = QStringLiteral("LOCAL1");
    created.title = QStringLiteral("At the limit");
    created.updatedBy = QStringLiteral("local-user");
    created.songKey = QStringLiteral("G");
    created.chordproBody = fixtures::chartAtLimit();
    song = run(repositories->songs().create(created));
  }
  // The body runs before members are destroyed, so the close finishes while db and its folder
  // still exist.
  ~ChartViewBenchLibrary() { run(db->close()); }

  ChartViewInputs inputs() const {
    ChartViewInputs in;
    in.repositories = repositories;
    in.song = song;
    return in;
  }
  // The caller owns the screen, sized but not yet shown, and should destroy it before this library
  // closes the database.
  std::unique_ptr<ChartViewScreen> open() const {
    auto screen = std::make_unique<ChartViewScreen>(inputs());
    screen->resize(1280, 800);
    return screen;
  }
};

}  // namespace qv::bench
