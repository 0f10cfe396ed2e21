/*
 * Checks how a watcher hands changed rows of one song from the repository to the screen showing
 * it, and how guarded local edits hold those changes back. The fixture stores a song, watches it
 * and waits for its first row. ShowingHost then logs rows twice: as seen when its filter is asked,
 * and as applied when the watcher passes them on. Guards wrap coroutines that wait at a Gate, so a
 * test can write to the database in the middle of an edit, open the gate and look at what the
 * release applies.
 */
#include "reading/song_row_watcher.h"
#include "core/errors.h"
#include "fakes/library_fixture.h"
#include "reading/gate.h"
#include "records/song_fields.h"
#include "repositories/drift_repositories.h"
#include "support/collected.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// A screen showing one song: it writes down what the watcher hands it.
class ShowingHost : public SongRowWatcherHost {
 public:
  explicit ShowingHost(const SongRepository& songs) : songs_(songs) {}

  Song watchedSong() const override { return shown; }
  const SongRepository& watchedSongs() const override { return songs_; }
  void applySongRowUpdate(const Song& song) override {
    applied << song;
    // The applied row becomes the shown one, which is what the watcher gets from watchedSong for
    // its next comparison.
    shown = song;
  }
  void handleSongRowPurged() override { ++purged; }
  bool isMounted() const override { return true; }
  bool acceptsSongRow(const Song& row) override {
    // Logged before the answer, so seen also holds rows that are refused or held back. Tests wait
    // on it to know that a row has arrived.
    seen << row;
    return accepting;
  }

  Song shown;
  QList<Song> applied;
  QList<Song> seen;
  int purged = 0;
  bool accepting = true;

 private:
  // Held by reference, so the repository must outlive the host.
  const SongRepository& songs_;
};

// A guarded edit held open until the test opens the gate: it then ends, or fails.
QCoro::Task<> waitAt(Gate* gate) { co_await qCoro(gate, &Gate::opened); }

// It throws after the wait, so the failure comes while the guard is already holding updates.
QCoro::Task<> failAt(Gate* gate) {
  co_await qCoro(gate, &Gate::opened);
  throw StateError(QStringLiteral("the save failed"));
}

class SongRowWatcherTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    repos = std::make_unique<DriftRepositories>(db());
    host = std::make_unique<ShowingHost>(repos->songs());
    // The host must show the stored song before the watcher starts, or the first row would count
    // as a change.
    host->shown = runTask(repos->songs().create(NewSong{.bandId = kSyncedBand,
                                                        .title = QStringLiteral("Song"),
                                                        .artist = QStringLiteral("Band"),
                                                        .updatedBy = QStringLiteral("me"),
                                                        .chordproBody = QStringLiteral("[G]la")}));
    watcher = std::make_unique<SongRowWatcher>(*host);
    watcher->watchSongRow(host->shown.id);
    // The first row reaches the filter even though it equals the shown song. Waiting for it here
    // lets the tests count later rows from one.
    pumpUntil([&] { return host->seen.size() == 1; });
  }
  void TearDown() override {
    // Taken down in reverse order of use: the watcher refers to the host, the host to a
    // repository, and the repositories to the fixture's database.
    watcher.reset();
    host.reset();
    repos.reset();
    LibraryFixture::TearDown();
  }

  // Another writer (band sync, another screen) changes the stored artist.
  void writeElsewhere(const QString& artist) {
    // Starts from the stored row, not from host->shown, so that just the artist differs from what
    // was last saved. A title saved during a guard stays in place.
    const std::optional<Song> stored = runTask(repos->songs().getById(host->shown.id));
    runTask(repos->songs().update(stored->copyWith({.artist = artist})));
    // Waits on seen, because a row that is held back or refused does not get into applied.
    pumpUntil([&] { return !host->seen.isEmpty() && host->seen.back().artist == artist; });
  }

  std::unique_ptr<DriftRepositories> repos;
  std::unique_ptr<ShowingHost> host;
  std::unique_ptr<SongRowWatcher> watcher;
};

TEST_F(SongRowWatcherTest, TheShownRowAndOtherSongsRowsApplyNothing) {
  // The first row has already come through, but it equals the shown song.
  EXPECT_TRUE(host->applied.isEmpty());
  watcher->handleSongRowChange(host->shown.copyWith({.title = QStringLiteral("x")}).copyWith());
  ASSERT_EQ(host->applied.size(), 1);  // the same id with another title does apply

  // The title differs as well, so the id alone can be the reason why this row is dropped.
  Song other = host->shown.copyWith({.title = QStringLiteral("Other")});
  other.id = QStringLiteral("another-song");
  watcher->handleSongRowChange(other);
  EXPECT_EQ(host->applied.size(), 1);

  writeElsewhere(QStringLiteral("Elsewhere"));
  ASSERT_EQ(host->applied.size(), 2);
  EXPECT_EQ(host->applied.back().artist, QStringLiteral("Elsewhere"));
}

TEST_F(SongRowWatcherTest, AChangeDuringAGuardedSaveIsReadAgainAndAppliedOnceAfterIt) {
  Gate save;
  // The hold starts with the call itself, before the returned task is run to its end, as the next
  // check shows.
  auto guarded = watcher->guardLocalEdit([&] { return waitAt(&save); });
  EXPECT_TRUE(watcher->songRowUpdatesHeld());
  // Does what a screen does after its own save: it shows the saved row, so that later rows are
  // compared with it.
  host->shown = runTask(repos->songs().update(host->shown.copyWith({.title = QStringLiteral("Mine")})));
  writeElsewhere(QStringLiteral("Theirs"));
  EXPECT_TRUE(host->applied.isEmpty());

  // Tracing starts just before the release, so a query on songs found below shows that the row is
  // read again and not replayed from memory.
  startTrace();
  save.open();
  runTask(std::move(guarded));
  ASSERT_EQ(host->applied.size(), 1);
  EXPECT_EQ(host->applied[0].title, QStringLiteral("Mine"));
  EXPECT_EQ(host->applied[0].artist, QStringLiteral("Theirs"));
  EXPECT_FALSE(watcher->songRowUpdatesHeld());
  EXPECT_FALSE(traced.filter(QStringLiteral("FROM \"songs\"")).isEmpty());
  // A second, late application of the same row would turn up here.
  drainEvents();
  EXPECT_EQ(host->applied.size(), 1);
}

TEST_F(SongRowWatcherTest, OverlappingGuardsReleaseOnceAfterTheLast) {
  Gate first;
  Gate second;
  auto a = watcher->guardLocalEdit([&] { return waitAt(&first); });
  auto b = watcher->guardLocalEdit([&] { return waitAt(&second); });
  writeElsewhere(QStringLiteral("Theirs"));

  // The second guard is still open, so ending the first one must not release the held change.
  first.open();
  runTask(std::move(a));
  EXPECT_TRUE(host->applied.isEmpty());
  EXPECT_TRUE(watcher->songRowUpdatesHeld());

  second.open();
  runTask(std::move(b));
  ASSERT_EQ(host->applied.size(), 1);
  EXPECT_EQ(host->applied[0].artist, QStringLiteral("Theirs"));
}

TEST_F(SongRowWatcherTest, AFailingGuardedEditReleasesAndItsErrorReachesTheCaller) {
  Gate save;
  auto guarded = watcher->guardLocalEdit([&] { return failAt(&save); });
  // This change is held while the edit runs, and the release after the failure has to deliver it.
  writeElsewhere(QStringLiteral("Theirs"));
  save.open();
  try {
    runTask(std::move(guarded));
    FAIL() << "the failure was swallowed";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("the save failed"));
  }
  // The failed edit has released its guard by the time the error reaches the caller, so the held
  // row is not lost.
  ASSERT_EQ(host->applied.size(), 1);
  EXPECT_FALSE(watcher->songRowUpdatesHeld());
}

TEST_F(SongRowWatcherTest, APurgeDuringAGuardedEditIsHandledAfterIt) {
  // A second watch on the same row, apart from the watcher. Its empty second value proves that the
  // purge has been reported, so a purge count of 0 below means held and not merely late.
  Collected<std::optional<Song>> row(repos->songs().watchById(host->shown.id));
  row.waitFor(1);
  Gate edit;
  auto guarded = watcher->guardLocalEdit([&] { return waitAt(&edit); });
  runTask(repos->songs().purge(host->shown.id));
  EXPECT_FALSE(row.waitFor(2).has_value());
  drainEvents();
  EXPECT_EQ(host->purged, 0);

  edit.open();
  runTask(std::move(guarded));
  EXPECT_EQ(host->purged, 1);
  EXPECT_TRUE(host->applied.isEmpty());
}

TEST_F(SongRowWatcherTest, AWriteOfTheSyncTimeAloneIsNeverApplied) {
  runTask(repos->songSync().confirmPushed(host->shown.id, songToFields(host->shown)));
  // The row does arrive and carries a sync time, but it differs from the shown song in nothing
  // that the watcher applies.
  pumpUntil([&] { return host->seen.size() == 2; });
  EXPECT_TRUE(host->seen.back().syncedAt.has_value());
  EXPECT_TRUE(host->applied.isEmpty());
}

TEST_F(SongRowWatcherTest, AHostFilterSeesEveryRowBeforeDroppingIt) {
  host->accepting = false;
  writeElsewhere(QStringLiteral("Theirs"));
  EXPECT_EQ(host->seen.back().artist, QStringLiteral("Theirs"));
  EXPECT_TRUE(host->applied.isEmpty());

  // Rows read again after a hold pass the filter too.
  Gate edit;
  auto guarded = watcher->guardLocalEdit([&] { return waitAt(&edit); });
  host->accepting = true;
  writeElsewhere(QStringLiteral("Later"));
  // "Later" was already logged during the hold, since the filter is asked then too. The read after
  // the release adds exactly one more.
  const qsizetype seenBefore = host->seen.size();
  edit.open();
  runTask(std::move(guarded));
  EXPECT_EQ(host->seen.size(), seenBefore + 1);
  ASSERT_EQ(host->applied.size(), 1);
  EXPECT_EQ(host->applied[0].artist, QStringLiteral("Later"));
}

}  // namespace
