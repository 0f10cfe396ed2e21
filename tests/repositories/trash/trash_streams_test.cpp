/*
 * Tests the combined trash streams with source events given by hand. Fake repositories replace the
 * watches of deleted songs, their count and deleted setlists with streams the fixture owns, so no
 * trashed row is ever written. An event added to a controller runs through watchTrash or
 * watchTrashHasItems to the listener before the add returns, which is why results are checked
 * right after it. The fixture connects streams and fakes in SetUp, before any watch is opened.
 */
#include "repositories/trash/trash_streams.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// A stream the test drives, counting how often it is listened to and left.
template <class T>
class DrivenStream {
 public:
  // Each listener of the returned stream opens its own subscription to the controller, and the
  // function handed back runs when that listener leaves. The counts therefore show how often the
  // code under test opened and closed its source.
  Stream<T> stream() {
    return Stream<T>([this](Sink<T> sink) -> std::function<void()> {
      ++listens;
      // std::function copies its closure, so the subscription is held by a shared pointer and
      // every copy cancels the same one.
      auto forwarded = std::make_shared<Subscription>(controller.stream().listen(
          [sink](const T& v) { sink.add(v); }, [sink](std::exception_ptr e) { sink.addError(e); }));
      return [this, forwarded] {
        ++cancels;
        forwarded->cancel();
      };
    });
  }

  StreamController<T> controller;
  int listens = 0;
  int cancels = 0;
};

// The pointers have no initial value and must be set before a watch is called. The band id is
// ignored: any band gets the same stream.
struct FakeSongs : DriftSongRepository {
  using DriftSongRepository::DriftSongRepository;
  Stream<QList<Song>> watchDeleted(QString) const override { return deleted->stream(); }
  Stream<qint64> watchDeletedCount(QString) const override { return deletedCount->stream(); }
  DrivenStream<QList<Song>>* deleted;
  DrivenStream<qint64>* deletedCount;
};

struct FakeSetlists : DriftSetlistRepository {
  using DriftSetlistRepository::DriftSetlistRepository;
  Stream<QList<Setlist>> watchDeleted(QString) const override { return deleted->stream(); }
  DrivenStream<QList<Setlist>>* deleted;
};

// The aggregate with its two trash watches driven by the test.
struct FakeRepositories : DriftRepositories {
  // The base class gets the same database, so whatever is asked of it besides songs() and
  // setlists() comes from the real repositories.
  explicit FakeRepositories(AppDatabase& db) : DriftRepositories(db), fakeSongs(db), fakeSetlists(db) {}
  const SongRepository& songs() const override { return fakeSongs; }
  const SetlistRepository& setlists() const override { return fakeSetlists; }
  FakeSongs fakeSongs;
  FakeSetlists fakeSetlists;
};

Song song(const QString& id, const QString& title, qint64 updatedAt) {
  return Song{.id = id, .title = title, .updatedAt = QDateTime::fromSecsSinceEpoch(updatedAt, Qt::UTC)};
}
Setlist setlist(const QString& id, const QString& name, qint64 updatedAt) {
  return Setlist{.id = id, .name = name, .updatedAt = QDateTime::fromSecsSinceEpoch(updatedAt, Qt::UTC)};
}

class TrashStreamsTest : public LibraryDatabaseTest {
 protected:
  // The streams are members declared before `repos`, so the addresses handed to the fakes stay
  // valid for as long as the fakes exist.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    repos = std::make_unique<FakeRepositories>(db());
    repos->fakeSongs.deleted = &songs;
    repos->fakeSongs.deletedCount = &songCount;
    repos->fakeSetlists.deleted = &setlists;
  }
  void TearDown() override {
    repos.reset();
    LibraryDatabaseTest::TearDown();
  }

  DrivenStream<QList<Song>> songs;
  DrivenStream<qint64> songCount;
  DrivenStream<QList<Setlist>> setlists;
  std::unique_ptr<FakeRepositories> repos;
};

// Keeps the order of the items, so one comparison checks both content and sorting.
QStringList idsOf(const QList<TrashedItem>& items) {
  QStringList ids;
  for (const TrashedItem& item : items) ids << item.id();
  return ids;
}

TEST_F(TrashStreamsTest, TheTrashWaitsForBothSidesThenGivesOneSortedListPerChange) {
  QList<QStringList> lists;
  Subscription sub =
      watchTrash(*repos, kSyncedBand).listen([&](const QList<TrashedItem>& items) { lists << idsOf(items); });
  songs.controller.add({song(QStringLiteral("s-old"), QStringLiteral("Z"), 10)});
  EXPECT_TRUE(lists.isEmpty());

  // Equal update times: by title or name in code units ("B" before "a"),
  // then by id, whatever the kind.
  setlists.controller.add({setlist(QStringLiteral("l-a"), QStringLiteral("a"), 20),
                           setlist(QStringLiteral("l-b2"), QStringLiteral("B"), 20)});
  // Replaces the earlier songs and is joined with the setlists last seen. Newest first gives
  // "s-new" at 30, then the three at 20, then "s-old" at 10; of the two titled "B", "l-b2" comes
  // before "s-b1" by id.
  songs.controller.add({song(QStringLiteral("s-old"), QStringLiteral("Z"), 10),
                        song(QStringLiteral("s-b1"), QStringLiteral("B"), 20),
                        song(QStringLiteral("s-new"), QStringLiteral("z"), 30)});

  // Three adds give two lists, since the first add had no setlists to join.
  ASSERT_EQ(lists.size(), 2);
  EXPECT_EQ(lists[0], QStringList({QStringLiteral("l-b2"), QStringLiteral("l-a"), QStringLiteral("s-old")}));
  EXPECT_EQ(lists[1], QStringList({QStringLiteral("s-new"), QStringLiteral("l-b2"), QStringLiteral("s-b1"),
                                   QStringLiteral("l-a"), QStringLiteral("s-old")}));
}

TEST_F(TrashStreamsTest, ListenersShareOnePairOfWatchesCancelledWhenTheLastLeaves) {
  const Stream<QList<TrashedItem>> trash = watchTrash(*repos, kSyncedBand);
  int first = 0;
  int second = 0;
  // Held in optionals so that the test can end each subscription at a chosen point; reset destroys
  // it, which also cancels it.
  std::optional<Subscription> a(trash.listen([&](const QList<TrashedItem>&) { ++first; }));
  std::optional<Subscription> b(trash.listen([&](const QList<TrashedItem>&) { ++second; }));
  EXPECT_EQ(songs.listens, 1);
  EXPECT_EQ(setlists.listens, 1);

  // An empty list counts as a value: the songs alone give nothing, and the setlists then complete
  // the pair, with one event for each listener.
  songs.controller.add({});
  setlists.controller.add({});
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  a.reset();
  EXPECT_EQ(songs.cancels, 0);
  // The first to leave cancelled nothing; now that the last is gone, both sources are cancelled
  // once.
  b.reset();
  EXPECT_EQ(songs.cancels, 1);
  EXPECT_EQ(setlists.cancels, 1);
  EXPECT_FALSE(songs.controller.hasListener());
}

TEST_F(TrashStreamsTest, ErrorsOfEitherWatchReachTheListeners) {
  for (const bool fromSongs : {true, false}) {
    SCOPED_TRACE(fromSongs ? "songs" : "setlists");
    QStringList trashErrors;
    QStringList hasItemsErrors;
    auto message = [](std::exception_ptr e) { return describeException(e); };
    // Both subscriptions end with the loop pass, so the setlists pass starts on fresh watches and
    // empty error lists.
    Subscription trash =
        watchTrash(*repos, kSyncedBand)
            .listen([](const QList<TrashedItem>&) {}, [&](std::exception_ptr e) { trashErrors << message(e); });
    Subscription hasItems =
        watchTrashHasItems(*repos, kSyncedBand)
            .listen([](const bool&) {}, [&](std::exception_ptr e) { hasItemsErrors << message(e); });
    const auto error = std::make_exception_ptr(StateError(QStringLiteral("database closed")));
    // The song side has two sources, the list behind watchTrash and the count behind
    // watchTrashHasItems, so each needs the error. The setlists stream feeds both, and one error
    // reaches both listeners.
    if (fromSongs) {
      songs.controller.addError(error);
      songCount.controller.addError(error);
    } else {
      setlists.controller.addError(error);
    }
    EXPECT_EQ(trashErrors, QStringList(QStringLiteral("database closed")));
    EXPECT_EQ(hasItemsErrors, QStringList(QStringLiteral("database closed")));
  }
}

// Six adds give five values, since the first count waits for the setlists. After that each add
// emits, even an unchanged false. The last value is true with a song count of 0, because one
// setlist is enough.
TEST_F(TrashStreamsTest, HasItemsFollowsTheSongCountAndTheSetlistsAndRepeatsEqualValues) {
  QList<bool> values;
  Subscription sub = watchTrashHasItems(*repos, kSyncedBand).listen([&](const bool& v) { values << v; });
  songCount.controller.add(0);
  EXPECT_TRUE(values.isEmpty());
  setlists.controller.add({});
  songCount.controller.add(0);
  songCount.controller.add(2);
  songCount.controller.add(0);
  setlists.controller.add({setlist(QStringLiteral("l"), QStringLiteral("L"), 1)});

  EXPECT_EQ(values, QList<bool>({false, false, true, false, true}));
}

}  // namespace
