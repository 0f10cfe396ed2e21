/*
 * Checks that WatchedSongArtService keeps one notifier per song in step with the artwork rows in
 * the database. Writes go through the repository in transactions, the service sees them through
 * its watch, and each notifier fires only when its own song's value changes. Values arrive
 * asynchronously, so the tests pump events until the expected one is there.
 */
#include "art/watched_song_art_service.h"

#include "art/song_art_repository.h"
#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class WatchedSongArtServiceTest : public LibraryDatabaseTest {
 protected:
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    art = DriftSongArtRepository::of(db());
  }
  void upsert(const QString& song, qint64 bytes, std::optional<qint64> synced = std::nullopt) {
    runTask(db().transaction([this, song, bytes, synced](Transaction& tx) -> QCoro::Task<> {
      auto writing = art->upsert(tx, bytes, song + QStringLiteral(".jpg"), song, synced);
      co_await writing;
    }));
  }
  std::shared_ptr<DriftSongArtRepository> art;
};

// Counts the notifications of one notifier.
struct Fired {
  int count = 0;
  explicit Fired(SongArtVersionNotifier& notifier) {
    QObject::connect(&notifier, &SongArtVersionNotifier::changed, &notifier, [this] { ++count; });
  }
};

TEST_F(WatchedSongArtServiceTest, Versions_FollowTheLiveRows) {
  upsert(QStringLiteral("a"), 10);
  WatchedSongArtService service(art);
  SongArtVersionNotifier& a = service.versionFor(QStringLiteral("a"));
  EXPECT_EQ(a.value(), std::nullopt);  // before the first value
  pumpUntil([&] { return a.value().has_value(); });
  EXPECT_EQ(a.value()->byteSize, 10);
  drainEvents();

  Fired fired(a);
  // Re-applying an unchanged map fires nothing.
  SongArtVersionNotifier& b = service.versionFor(QStringLiteral("b"));
  // The write for "b" makes the service apply its whole map again, with the entry for "a"
  // unchanged.
  upsert(QStringLiteral("b"), 5);
  pumpUntil([&] { return b.value().has_value(); });
  EXPECT_EQ(b.value()->byteSize, 5);
  EXPECT_EQ(fired.count, 0);

  upsert(QStringLiteral("a"), 11);
  pumpUntil([&] { return a.value() && a.value()->byteSize == 11; });
  EXPECT_EQ(fired.count, 1);

  // A removal marker is no artwork.
  runTask(db().transaction([this](Transaction& tx) -> QCoro::Task<> {
    auto marking = art->markRemoved(tx, QStringLiteral("a"), 3);
    co_await marking;
  }));
  pumpUntil([&] { return !a.value(); });
  EXPECT_EQ(fired.count, 2);

  // Two services are independent; after dispose nothing is notified.
  WatchedSongArtService other(art);
  EXPECT_NE(&other.versionFor(QStringLiteral("a")), &a);
  service.dispose();
  upsert(QStringLiteral("a"), 12);
  SongArtVersionNotifier& otherA = other.versionFor(QStringLiteral("a"));
  // The second service acts as the witness: once it has seen size 12, the disposed one had the
  // same chance to react and did not.
  pumpUntil([&] { return otherA.value() && otherA.value()->byteSize == 12; });
  EXPECT_EQ(fired.count, 2);
  EXPECT_EQ(a.value(), std::nullopt);
}

}  // namespace
