/*
 * Checks the aggregate that hands out the repositories: its transactions, its list of band ids and
 * which objects its members share. The coroutine helpers write through the `bound` aggregate
 * passed to the action, so their rows belong to the transaction and vanish if it fails. A nested
 * runInTransaction can fail alone, while an error that leaves the outer action undoes all of it.
 * The last tests compare addresses and tokens to show which state belongs to the database and
 * which to a single aggregate.
 */
#include "aggregate_fixture.h"
#include "art/song_art_repository.h"
#include "core/errors.h"
#include "db/migrations/library_schema.h"
#include "support/collected.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using RepositoriesTest = AggregateFixture;

// Screens and services see the repositories' interfaces, so their tests can
// stand fakes in for the database's.
template <class Member, class Interface>
constexpr bool handsOut = std::is_same_v<Member, const Interface&>;
// The match is exact, so a member that returned the concrete class or a copy would fail to
// compile.
static_assert(handsOut<decltype(std::declval<const Repositories&>().notes()), NoteRepository>);
static_assert(handsOut<decltype(std::declval<const Repositories&>().bands()), BandRepository>);
static_assert(handsOut<decltype(std::declval<const Repositories&>().memberships()), MembershipRepository>);
static_assert(handsOut<decltype(std::declval<const Repositories&>().localAudio()), LocalAudioRepository>);
static_assert(handsOut<decltype(std::declval<const Repositories&>().oembedCache()), OEmbedCacheRepository>);
static_assert(std::is_abstract_v<NoteRepository> && std::is_abstract_v<BandRepository> &&
              std::is_abstract_v<MembershipRepository> && std::is_abstract_v<LocalAudioRepository> &&
              std::is_abstract_v<OEmbedCacheRepository>);

// The title is taken by value so that the coroutine frame owns it across the suspensions. `bound`
// is a reference and must outlive the task.
QCoro::Task<> createSongAndSetlistThenFail(const Repositories& bound, QString title) {
  auto song = bound.songs().create(NewSong{.bandId = kLocalBand, .title = title, .updatedBy = QStringLiteral("u")});
  co_await song;
  auto setlist =
      bound.setlists().create(NewSetlist{.bandId = kLocalBand, .name = title, .updatedBy = QStringLiteral("u")});
  co_await setlist;
  // Both inserts have finished by now, so the rollback has rows in two tables to undo.
  throw StateError(QStringLiteral("given up"));
}

TEST_F(RepositoriesTest, AFailingActionLeavesNoWriteAndItsErrorArrivesUnchanged) {
  try {
    runTask(repos().runInTransaction(
        [](const Repositories& bound) { return createSongAndSetlistThenFail(bound, QStringLiteral("Gone")); }));
    FAIL() << "the transaction did not fail";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), QStringLiteral("given up"));
  }
  EXPECT_EQ(count(QStringLiteral("songs")), 0);
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
}

QCoro::Task<QString> createSong(const Repositories& bound, QString title) {
  auto created = bound.songs().create(NewSong{.bandId = kLocalBand, .title = title, .updatedBy = QStringLiteral("u")});
  co_return (co_await created).id;
}

// Two creates, then a pause in which the loop turns: the watch must not
// have run again before the commit.
QCoro::Task<QString> createTwiceAndReport(const Repositories& bound, const Collected<QList<Song>>* watched) {
  auto first = createSong(bound, QStringLiteral("One"));
  co_await first;
  auto second = createSong(bound, QStringLiteral("Two"));
  const QString id = co_await second;
  co_await QCoro::sleepFor(std::chrono::milliseconds(50));
  // The one value is the list delivered before the transaction began. A second one here would mean
  // that the watch had seen uncommitted rows.
  if (watched->values.size() != 1) throw StateError(QStringLiteral("the watch ran inside the transaction"));
  co_return id;
}

// Swallowing the inner error lets this action finish normally, so the outer transaction commits.
// The inner song and setlist must be undone by then, without taking "Outer" with them.
QCoro::Task<> outerWithFailedInner(const Repositories& bound) {
  auto outer = createSong(bound, QStringLiteral("Outer"));
  co_await outer;
  try {
    auto inner = bound.runInTransaction(
        [](const Repositories& nested) { return createSongAndSetlistThenFail(nested, QStringLiteral("Inner")); });
    co_await inner;
  } catch (const StateError&) {
  }
}

TEST_F(RepositoriesTest, TheActionsValueArrivesAfterTheCommitAndWatchesRunOnceAfterIt) {
  Collected<QList<Song>> watched(repos().songs().watchAll(kLocalBand));
  // The first result has to arrive before the trace starts. Otherwise the watch's own query could
  // come ahead of BEGIN, and the count of 2 below would not mean one initial run and one after the
  // commit.
  watched.waitFor(1);
  startTrace();

  const QString id = runTask(repos().runInTransaction(
      [&watched](const Repositories& bound) { return createTwiceAndReport(bound, &watched); }));

  EXPECT_EQ(traced.first(), QStringLiteral("BEGIN"));
  EXPECT_EQ(traced.count(QStringLiteral("BEGIN")), 1);  // the song create joined as a savepoint
  EXPECT_TRUE(traced.contains(QStringLiteral("COMMIT")));
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("id = '%1'").arg(id)), 1);
  // The extra turn of the loop gives a surplus run time to show up before the exact count is
  // checked.
  pumpFor(std::chrono::milliseconds(100));
  ASSERT_EQ(watched.values.size(), 2);
  EXPECT_EQ(watched.values.last().size(), 2);
}

TEST_F(RepositoriesTest, AFailedInnerTransactionCaughtByTheActionLeavesOnlyTheOuterWrites) {
  runTask(repos().runInTransaction([](const Repositories& bound) { return outerWithFailedInner(bound); }));
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("title = 'Outer'")), 1);
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("title = 'Inner'")), 0);
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
}

TEST_F(RepositoriesTest, AllBandIdsHoldsDeletedBandsAndNothingOnAnEmptyDatabase) {
  exec(QStringLiteral("UPDATE bands SET deleted = 1 WHERE id = ?"), {kLocalBand});
  QStringList ids = runTask(repos().allBandIds());
  // Sorting removes any dependence on the order of the query. The expected list relies on
  // kLocalBand sorting before kSyncedBand.
  ids.sort();
  EXPECT_EQ(ids, QStringList({kLocalBand, kSyncedBand}));

  exec(QStringLiteral("DELETE FROM bands"));
  EXPECT_TRUE(runTask(repos().allBandIds()).isEmpty());
}

TEST_F(RepositoriesTest, MembersShareTheArtworkRepositoryButNotThePdfChartRepository) {
  // Addresses are compared, not contents: the aggregate, its artwork store and the per-database
  // lookup must all give the same object.
  EXPECT_EQ(&repos().songArt(), &repos().songArtStore().repository());
  EXPECT_EQ(&repos().songArt(), DriftSongArtRepository::of(db()).get());
  // The PDF charts differ: the aggregate and the store hold separate repositories over one
  // database.
  EXPECT_NE(&repos().pdfCharts(), &repos().pdfChartStore().repository());
  EXPECT_EQ(&repos().pdfCharts().database(), &repos().pdfChartStore().repository().database());

  const QString dataDir = runTask(AppDatabase::dataDirectory());
  EXPECT_EQ(runTask(repos().pdfChartStore().fileFor(QStringLiteral("s"))),
            dataDir + QStringLiteral("/pdf_charts/s.pdf"));
  EXPECT_EQ(runTask(repos().songArtStore().fileFor(QStringLiteral("s"))), dataDir + QStringLiteral("/song_art/s.jpg"));
}

TEST_F(RepositoriesTest, TheArtworkHoldsAndTokensOutliveEveryAggregateAndPointerThatGaveThemOut) {
  // A database of its own, so that no aggregate of the fixture keeps it.
  const auto other = AppDatabase::connect(quorvellaSchema());  // never opened
  const QString song = QStringLiteral("s");
  auto first = std::make_unique<DriftRepositories>(*other);
  const ArtToken held = first->songArt().retain(song);
  const ArtToken source = first->songArt().source(song);
  // The aggregate that issued the tokens is gone from here on. They can still be current only if
  // the artwork state is reached through the database and not owned by the aggregate.
  first.reset();

  const DriftRepositories second(*other);
  EXPECT_TRUE(second.songArt().isCurrent(song, held));
  EXPECT_TRUE(second.songArt().isSource(song, source));
  EXPECT_EQ(&second.songArt(), DriftSongArtRepository::of(*other).get());
  // This gives back the hold taken through the first aggregate, so a retain and its release may go
  // through different ones.
  EXPECT_NO_THROW(second.songArt().release(song));
}

}  // namespace
