// The stage view reached through the real start-up: the seeded sample
// library revealed, a three-song play context from playEntriesFrom, the
// set played through and left, with the screen kept awake meanwhile.

#include "core/background_task.h"
#include "db/migrations/library_schema.h"
#include "fakes/recording_click_engine.h"
#include "fakes/recording_neighbours.h"
#include "import/tour_library.h"
#include "main/shell/app_tab_shell.h"
#include "main/shell/quorvella_app.h"
#include "main/startup/artwork_slots.h"
#include "main/startup/player_slots.h"
#include "main/startup/quorvella_startup.h"
#include "main/startup/settings_slots.h"
#include "main/startup/shell_slots.h"
#include "main/startup/startup_context.h"
#include "main_test_support.h"
#include "reading/play_context.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "screens/stage/performance_screen.h"
#include "screens/stage/performance_screen_state.h"
#include "screens/stage/performance_stage_area.h"
#include "screens/stage/setlist_sidebar.h"
#include "support/run_task.h"
#include "support/test_image.h"
#include "ui/foundation/navigator.h"
#include "ui/window/app_window.h"

#include <gtest/gtest.h>
#include <QTest>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Keeps the calls in order rather than a count, so a test can compare the whole sequence and would
// notice a second acquire or an early release.
class RecordingAwake final : public ScreenAwake {
 public:
  void acquire() override { calls << u"acquire"_s; }
  void release() override { calls << u"release"_s; }
  QStringList calls;
};

// Seeds the sample library and marks it seeded before the root view is
// built, so that the library shows at once.
QCoro::Task<> seededLibraryBefore(StartupSlot build, StartupContext* context, FirstRunBands* seeded) {
  // Seeding is awaited first, so *seeded is filled before the library is marked and the root view
  // built. The context and seeded pointers are raw and must outlive this coroutine.
  QCoro::Task<FirstRunBands> seeding = seedFirstRunBands(*context->repositories, u"local-user"_s);
  *seeded = co_await std::move(seeding);
  QCoro::Task<> marking = seededBefore(std::move(build), context);
  co_await std::move(marking);
}

// The click engine base is listed first, so it is constructed before StartupFixture and destroyed
// after it.
class StageStartup : private RecordingClickEngineInPlace, public StartupFixture {
 protected:
  // The neighbours, data folder, database provider and window controller are all set before
  // start-up runs. A failed assertion here skips the test body, but TearDown still runs.
  void SetUp() override {
    // These changes must come before realEnvironment receives the neighbours.
    neighbours.songListScreen = {};
    neighbours.setlistListScreen = {};
    neighbours.screenAwake = &awake;
    installDataFolder();
    installDatabaseProvider();
    window.resize(1280, 800);
    window.show();
    setAppWindowController(&fakeWindow);
    StartupEnvironment environment = realEnvironment(neighbours);
    // The capture copies the existing rootView hook before the assignment replaces it, so the
    // wrapper can seed first and still pass the original builder on. It also keeps a share of the
    // repositories for the test's own reads.
    environment.hooks.rootView = [this, build = environment.hooks.rootView](StartupContext& c) {
      repositories = c.repositories;
      return seededLibraryBefore(build, &c, &seeded);
    };
    startup = std::make_unique<QuorvellaStartup>(std::move(environment));
    runTask(startup->run(), 30s);
    ASSERT_EQ(startup->state(), QuorvellaStartup::State::Running);
  }
  void TearDown() override {
    // Maintenance still running is waited for first, then the fixture drops its repositories, then
    // start-up itself; the database provider is restored last.
    pumpUntil([] { return runningStartupMaintenances() == 0; });
    repositories.reset();
    startup.reset();
    setAppWindowController(nullptr);
    restoreDatabaseProvider();
  }
  // Null while another route is current or the stage is not yet visible, which makes it usable as
  // a polling condition.
  PerformanceScreen* shownStage() const {
    auto* stage = qobject_cast<PerformanceScreen*>(navigator()->currentRoute());
    return stage && stage->isVisible() ? stage : nullptr;
  }
  // The key goes to the native window, not to a chosen widget, so it takes Qt's usual shortcut and
  // focus path.
  void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(window.windowHandle(), k, modifiers);
    drainEvents();
  }

  // Declared before neighbours, which is initialised from it. awake stands before startup, so it
  // outlives start-up on destruction.
  RecordingNeighbours fakes;
  StartupNeighbours neighbours = fakes.neighbours();
  RecordingAwake awake;
  std::unique_ptr<QuorvellaStartup> startup;
  std::shared_ptr<DriftRepositories> repositories;
  FirstRunBands seeded;
};

TEST_F(StageStartup, TheSampleSetPlaysOnStageFromTheSongsPageAndLeavesAwakeNoMore) {
  ASSERT_NE(navigator(), nullptr);
  const QHash<QString, QString> bodies = runTask(repositories->songs().readLyricsBodies(seeded.sampleBand.id));
  ASSERT_GE(bodies.size(), 3);
  // QHash gives its keys in no fixed order; sorting makes the three chosen songs the same on each
  // run.
  QStringList ids = bodies.keys();
  ids.sort();
  ids = ids.mid(0, 3);
  const QList<Song> songs = runTask(repositories->songs().getByIds(QSet<QString>(ids.begin(), ids.end())));
  // The songs were asked for as a set, so their order means nothing. The map finds them by id, and
  // entries carries the play order.
  QHash<QString, Song> live;
  for (const Song& song : songs) live.insert(song.id, song);
  QList<SetlistEntry> entries;
  for (const QString& id : ids) entries.append(SetlistEntry{.songId = id});
  const std::optional<SetlistPlayEntries> played = playEntriesFrom(entries, live, 0);
  ASSERT_TRUE(played.has_value());
  QList<int> moves;
  SetlistPlayContext::Parts parts;
  parts.entries = played->entries;
  parts.breaksAfter = played->breaksAfter;
  parts.index = played->index;
  // Captures moves by reference, so the list must live as long as the stage can report a move.
  parts.onIndexChanged = [&moves](int position) { moves << position; };

  // Remembered before the push, to check later that Escape returns to this very widget.
  QWidget* songsPage = navigator()->currentRoute();
  runDetached(QStringLiteral("stage from the songs page"),
              pushPerformanceScreen(songsPage, {.repositories = repositories,
                                                .song = played->entries.first().song,
                                                .playContext = SetlistPlayContext(parts)}));
  pumpUntil([&] { return shownStage() != nullptr; });
  PerformanceScreen* stage = shownStage();
  ASSERT_NE(stage, nullptr);
  drainEvents();
  EXPECT_TRUE(stage->stage().sidebar()->isVisible());
  EXPECT_EQ(awake.calls, QStringList{u"acquire"_s});
  writeTestImage(window.grab().toImage(), u"screens/stage", u"sample_set_on_stage");

  // The set was opened at index 0, so one step gives index 1. The list holding just 1 also shows
  // that opening reported no move.
  key(Qt::Key_Right, Qt::AltModifier);
  EXPECT_EQ(stage->state().song().id, played->entries.at(1).song.id);
  EXPECT_EQ(moves, QList<int>{1});

  key(Qt::Key_Escape);
  pumpUntil([&] { return navigator()->currentRoute() == songsPage; });
  EXPECT_EQ(navigator()->currentRoute(), songsPage);
  // Polled separately from the route, since the release may arrive after the songs page is current
  // again.
  pumpUntil([&] { return awake.calls.size() == 2; });
  EXPECT_EQ(awake.calls, (QStringList{u"acquire"_s, u"release"_s}));
}

}  // namespace
