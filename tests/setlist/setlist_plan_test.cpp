/*
 * Watches a setlist through watchSetlistPlan and checks the stream of plans that comes out as the
 * setlist or its songs change. Tests share a setlist of two breaks and four songs, one of them in
 * the trash, built through repositories on the fixture's database. They subscribe first, then
 * change rows and wait for the nth plan, so the order of the changes decides what each index
 * means. A count that stays put after settle() shows that a change sent no plan.
 */
#include "setlist/setlist_plan.h"
#include "core/errors.h"
#include "core/exit_flag.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "support/collected.h"

#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

using Plans = Collected<std::optional<SetlistPlan>>;

class SetlistPlanTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    repos = std::make_unique<DriftRepositories>(db());
    // The songs differ in where their values come from: s1 has a stored key and length, s2 has
    // only a tempo in its chart and no length, and s4 takes time and capo from its chart.
    s1 = addSong(QStringLiteral("s1"), QStringLiteral("[G]One"), QStringLiteral("G"), 200);
    s2 = addSong(QStringLiteral("s2"), QStringLiteral("{tempo: 100}\n[C]Two"), std::nullopt, std::nullopt);
    s3 = addSong(QStringLiteral("s3"), QStringLiteral("[D]Three"), std::nullopt, 300);
    s4 = addSong(QStringLiteral("s4"), QStringLiteral("{time: 3/4}\n{capo: 2}\n[E]Four"), std::nullopt, 185);
    // Deleted before the setlist is created, so the entry for s3 points at a trashed song from the
    // first plan on.
    runTask(repos->songs().softDelete(s3.id, QStringLiteral("me")));
    // The orders 0 to 5 match the list positions, so a row's index equals its entry's order until
    // a test reorders them. The breaks sit at 0 and 3.
    setlist = runTask(repos->setlists().create(NewSetlist{
        .bandId = kSyncedBand,
        .entries = {SetlistEntry::breakEntry(QStringLiteral("Set 1"), 0),
                    SetlistEntry{.songId = s1.id, .order = 1, .keyOverride = QStringLiteral("A")},
                    SetlistEntry{.songId = s2.id, .order = 2}, SetlistEntry::breakEntry(QStringLiteral("Set 2"), 3),
                    SetlistEntry{.songId = s3.id, .order = 4}, SetlistEntry{.songId = s4.id, .order = 5}},
        .name = QStringLiteral("Friday"),
        .updatedBy = QStringLiteral("me"),
    }));
  }
  void TearDown() override {
    // The exit flag belongs to the process, not to the fixture. Left set by one test, it would end
    // the streams of the next.
    resetExitInFlightForTesting();
    repos.reset();
    LibraryFixture::TearDown();
  }

  Song addSong(const QString& id, const QString& chart, std::optional<QString> key, std::optional<qint64> seconds) {
    return runTask(repos->songs().create(NewSong{.bandId = kSyncedBand,
                                                 .title = id,
                                                 .updatedBy = QStringLiteral("me"),
                                                 .id = id,
                                                 .songKey = key,
                                                 .durationSeconds = seconds,
                                                 .chordproBody = chart}));
  }

  // Every watch of the songs table listened to before this one has seen
  // the last commit once this one has: they run in order on one worker.
  void settle() {
    // s1 exists in each test here, so this watch has a first value to wait for. Draining
    // afterwards lets results already queued reach their collectors before the caller counts them.
    Collected<std::optional<Song>> later(repos->songs().watchById(QStringLiteral("s1")));
    later.waitFor(1);
    drainEvents();
  }

  std::unique_ptr<DriftRepositories> repos;
  Song s1, s2, s3, s4;
  Setlist setlist;
};

SetlistSongValues values(std::optional<QString> key, std::optional<qint64> tempo, int capo, const char* time,
                         int beats) {
  return SetlistSongValues{.key = std::move(key),
                           .tempo = tempo,
                           .capo = capo,
                           .timeSignature = QString::fromUtf8(time),
                           .beatsPerBar = beats};
}

// Breaks appear in the list too, under ids such as "break:Set 1".
QStringList rowIds(const SetlistPlan& plan) {
  QStringList ids;
  for (const SetlistPlanRow& row : plan.rows) ids << row.entry.songId;
  return ids;
}

TEST_F(SetlistPlanTest, JoinsTheEntriesWithTheirSongsValuesAndDurations) {
  Plans plans(watchSetlistPlan(*repos, setlist.id));
  const std::optional<SetlistPlan>& plan = plans.waitFor(1);
  ASSERT_TRUE(plan);
  ASSERT_EQ(plan->rows.size(), 6);

  EXPECT_TRUE(plan->rows[0].isBreak);
  EXPECT_FALSE(plan->rows[0].played);

  // The entry's key override A replaces the song's own G in `played` only; `own` keeps what the
  // song says.
  const SetlistPlanRow& one = plan->rows[1];
  EXPECT_EQ(one.played, values(QStringLiteral("A"), std::nullopt, 0, "4/4", 4));
  EXPECT_EQ(one.own, values(QStringLiteral("G"), std::nullopt, 0, "4/4", 4));
  EXPECT_EQ(one.durationSeconds, 200);

  // Without an override both sets of values agree. The key stays empty although the chart has a C
  // chord: it is not guessed from the chords.
  EXPECT_EQ(plan->rows[2].played, values(std::nullopt, 100, 0, "4/4", 4));
  EXPECT_EQ(plan->rows[2].own, plan->rows[2].played);
  EXPECT_EQ(plan->rows[2].durationSeconds, std::nullopt);

  // A trashed song keeps its row, marked as removed, but brings neither played values nor its
  // stored 300 seconds.
  const SetlistPlanRow& trashed = plan->rows[4];
  EXPECT_TRUE(trashed.removed);
  EXPECT_FALSE(trashed.isBreak);
  EXPECT_EQ(trashed.durationSeconds, std::nullopt);
  EXPECT_FALSE(trashed.played);

  EXPECT_EQ(plan->rows[5].played, values(std::nullopt, std::nullopt, 2, "3/4", 3));
  EXPECT_FALSE(plan->rows[5].removed);

  // A figure pairs the known seconds with the number of songs of unknown length. Set 0 has s1 with
  // 200 and s2 without a length, giving {200, 1}. In set 3 the trashed song counts among the two
  // songs but not as an unknown length, giving {185, 0}. The total is 200 + 185 = 385 with one
  // unknown.
  EXPECT_EQ(plan->durations.setAt(0), (DurationFigure{200, 1}));
  EXPECT_EQ(plan->durations.songsAt(0), 2);
  EXPECT_EQ(plan->durations.setAt(3), (DurationFigure{185, 0}));
  EXPECT_EQ(plan->durations.songsAt(3), 2);
  EXPECT_EQ(plan->durations.total(), (DurationFigure{385, 1}));
}

TEST_F(SetlistPlanTest, FollowsItsSongsAndItsEntriesAndNothingElse) {
  Plans plans(watchSetlistPlan(*repos, setlist.id));
  plans.waitFor(1);

  runTask(repos->songs().update(s2.copyWith({.chordproBody = QStringLiteral("{tempo: 128}\n[C]Two")})));
  ASSERT_EQ(plans.waitFor(2)->rows[2].played->tempo, 128);
  settle();
  EXPECT_EQ(plans.values.size(), 2);

  // This commits to the same songs table, but the song is in no entry, so no plan may follow.
  addSong(QStringLiteral("outside"), QStringLiteral("[A]x"), std::nullopt, 10);
  settle();
  EXPECT_EQ(plans.values.size(), 2);

  // Reordered: the rows follow `order`, whatever the stored order.
  QList<SetlistEntry> entries = setlist.entries;
  // Order -1 sorts before the break at 0, so s4 comes first while still last in the stored list.
  entries[5].order = -1;
  const Setlist reordered = runTask(repos->setlists().update(setlist.copyWith({.entries = entries})));
  EXPECT_EQ(rowIds(*plans.waitFor(3)),
            (QStringList{s4.id, QStringLiteral("break:Set 1"), s1.id, s2.id, QStringLiteral("break:Set 2"), s3.id}));

  // A song added to the setlist is watched from then on.
  const Song s5 = addSong(QStringLiteral("s5"), QStringLiteral("[F]Five"), std::nullopt, 60);
  // Orders may leave gaps: 9 simply sorts after the rest.
  entries << SetlistEntry{.songId = s5.id, .order = 9};
  runTask(repos->setlists().update(reordered.copyWith({.entries = entries})));
  EXPECT_EQ(plans.waitFor(4)->rows.back().played, values(std::nullopt, std::nullopt, 0, "4/4", 4));
  runTask(repos->songs().update(s5.copyWith({.chordproBody = QStringLiteral("{key: F}\n[F]Five")})));
  EXPECT_EQ(plans.waitFor(5)->rows.back().played->key, QStringLiteral("F"));
  // 200 + 185 + 60 = 445, with s2 still of unknown length.
  EXPECT_EQ(plans.values[4]->durations.total(), (DurationFigure{445, 1}));
}

TEST_F(SetlistPlanTest, IsAbsentWithoutARowAndPassesUnreadableEntriesOnAsTheirError) {
  Plans missing(watchSetlistPlan(*repos, QStringLiteral("no-such-setlist")));
  EXPECT_EQ(missing.waitFor(1), std::nullopt);

  Plans plans(watchSetlistPlan(*repos, setlist.id));
  plans.waitFor(1);
  // Raw SQL goes past the repository to store an entry that has an order but no song, which the
  // watch cannot read.
  exec(QStringLiteral("UPDATE setlists SET entries_json = '[{\"order\": 1}]' WHERE id = ?"), {setlist.id},
       {QStringLiteral("setlists")});
  pumpUntil([&] { return !plans.errors.isEmpty(); });
  EXPECT_THROW(std::rethrow_exception(plans.errors.front()), FormatError);

  // The stream goes on: the row's removal still arrives.
  runTask(repos->setlists().purge(setlist.id));
  // Errors are collected apart from values, so the purge brings the second value, not the third.
  pumpUntil([&] { return plans.values.size() == 2; });
  EXPECT_EQ(plans.values[1], std::nullopt);
}

TEST_F(SetlistPlanTest, StartsNoQueryOnceExitHasBegun) {
  // The flag goes up before the subscription, and tracing starts only now, so the queries of SetUp
  // are not in the trace.
  setExitInFlight();
  startTrace();
  bool done = false;
  const Subscription listening =
      watchSetlistPlan(*repos, setlist.id)
          .listen([](const std::optional<SetlistPlan>&) { ADD_FAILURE() << "a plan after exit began"; }, {},
                  [&] { done = true; });
  drainEvents();
  EXPECT_TRUE(done);
  EXPECT_TRUE(traced.isEmpty());
}

}  // namespace
