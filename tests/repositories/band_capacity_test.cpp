/*
 * Tests the limit on live rows in a synced band: 4,000 songs or 400 setlists. The fixture adds a
 * band, fills it in bulk with live and trashed rows, and then asks `refusal` whether a number of
 * further rows would fit. The check runs inside a transaction and reports a full band by throwing,
 * which `refusal` turns into the message. Most cases sit right at the limit, so an error of one
 * row in the comparison shows.
 */
#include "repositories/band_capacity.h"

#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "fakes/library_database_fixture.h"
#include "records/entity_limits.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <vector>

using namespace qv;
using namespace qv::test;
using namespace std::chrono_literals;

namespace {

const QString kSongRefusal =
    QStringLiteral("Song limit reached. A synced band holds up to 4,000 songs. Move some to Trash to make room.");
const QString kSetlistRefusal =
    QStringLiteral("Setlist limit reached. A synced band holds up to 400 setlists. Move some to Trash to make room.");

class BandCapacityTest : public LibraryDatabaseTest {
 protected:
  // The code decides whether limits apply: "LOCAL1" marks a local band, while "ABC123" makes a
  // synced one.
  void addBand(const QString& id, const QString& code) {
    runTask(insertRow(db(), libraryTables().bands,
                      BandsCompanion::insert(id, QStringLiteral("Band"), code, now(), now(), QStringLiteral("u1"))));
  }

  SongsCompanion song(const QString& bandId) {
    // Songs and setlists draw on one counter, so repeated seeding within a test never reuses an
    // id.
    return SongsCompanion::insert(QStringLiteral("song-%1").arg(serial_++), bandId, QStringLiteral("Title"),
                                  QStringLiteral("Artist"), now(), QStringLiteral("u1"));
  }
  SetlistsCompanion setlist(const QString& bandId) {
    return SetlistsCompanion::insert(QStringLiteral("setlist-%1").arg(serial_++), bandId, QStringLiteral("Gig"), now(),
                                     QStringLiteral("u1"));
  }

  // Inserts `live` rows and `trashed` soft-deleted ones in one transaction.
  template <class Table, class MakeRow>
  void seed(const Table& table, int live, int trashed, MakeRow makeRow) {
    std::vector<typename Table::Companion> rows;
    for (int i = 0; i < live + trashed; ++i) {
      auto row = makeRow();
      // Live rows come first. With 3999 live and 3 trashed, indexes 3999 to 4001 are marked
      // deleted.
      if (i >= live) row.deleted = true;
      rows.push_back(std::move(row));
    }
    // The rows are moved into the closure because the coroutine reads them after suspending.
    // Captures live in the closure and not in the coroutine frame, so the closure has to outlive
    // the task.
    runTask(db().transaction([&table, rows = std::move(rows)](Transaction& tx) -> QCoro::Task<> {
      std::vector<QCoro::Task<StatementResult>> inserts;
      inserts.reserve(rows.size());
      // The inserts are all issued before the first is awaited, and the vector keeps their tasks
      // alive until then.
      for (const auto& row : rows) inserts.push_back(insertRow(tx, table, row));
      for (auto& insert : inserts) co_await insert;
    }),
            120s);
  }
  void seedSongs(const QString& bandId, int live, int trashed = 0) {
    seed(libraryTables().songs, live, trashed, [&] { return song(bandId); });
  }
  void seedSetlists(const QString& bandId, int live, int trashed = 0) {
    seed(libraryTables().setlists, live, trashed, [&] { return setlist(bandId); });
  }

  // The check in a transaction of its own; empty when it passes, else the refusal.
  std::optional<QString> refusal(const QString& bandId, qint64 additional = 1, bool setlists = false) {
    // Only the limit error becomes a result. Any other exception, such as a failed statement,
    // escapes and fails the test.
    try {
      runTask(db().transaction([this, bandId, additional, setlists](Transaction& tx) {
        return ensureCloudBandCapacity(db(), tx, bandId, additional, setlists);
      }));
    } catch (const InputLimitException& e) {
      return e.message();
    }
    return std::nullopt;
  }

 private:
  int serial_ = 0;
};

TEST_F(BandCapacityTest, ASyncedBandHoldsUpTo4000LiveSongs) {
  addBand(QStringLiteral("b1"), QStringLiteral("ABC123"));
  // The trashed rows must not count: 3999 + 1 just reaches 4000 and passes, whereas counting all
  // 4002 would refuse.
  seedSongs(QStringLiteral("b1"), 3999, 3);
  EXPECT_EQ(refusal(QStringLiteral("b1")), std::nullopt);
  // Setlists have their own count, so a nearly full song list does not affect them.
  EXPECT_EQ(refusal(QStringLiteral("b1"), 1, true), std::nullopt);
  seedSongs(QStringLiteral("b1"), 1);
  EXPECT_EQ(refusal(QStringLiteral("b1")), kSongRefusal);
  // 3999 + 3 + 1 rows: the checks themselves inserted nothing.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM songs")), 4003);
}

TEST_F(BandCapacityTest, AdditionalRowsCountTowardsTheLimit) {
  addBand(QStringLiteral("b1"), QStringLiteral("ABC123"));
  seedSongs(QStringLiteral("b1"), 3995);
  // 3995 + 10 is 4005 and too many, while 3995 + 5 is exactly 4000 and still allowed.
  EXPECT_EQ(refusal(QStringLiteral("b1"), 10), kSongRefusal);
  EXPECT_EQ(refusal(QStringLiteral("b1"), 5), std::nullopt);
}

TEST_F(BandCapacityTest, ASyncedBandHoldsUpTo400LiveSetlists) {
  addBand(QStringLiteral("b1"), QStringLiteral("ABC123"));
  seedSetlists(QStringLiteral("b1"), 399, 2);
  EXPECT_EQ(refusal(QStringLiteral("b1"), 1, true), std::nullopt);
  seedSetlists(QStringLiteral("b1"), 1);
  EXPECT_EQ(refusal(QStringLiteral("b1"), 1, true), kSetlistRefusal);
  EXPECT_EQ(refusal(QStringLiteral("b1")), std::nullopt);
}

TEST_F(BandCapacityTest, LocalAndUnknownBandsAlwaysPass) {
  addBand(QStringLiteral("local"), QStringLiteral("LOCAL1"));
  seedSongs(QStringLiteral("local"), 4000);
  // "ghost" has songs but no row in bands. Without a band code to look at, the check lets it pass.
  seedSongs(QStringLiteral("ghost"), 4000);
  EXPECT_EQ(refusal(QStringLiteral("local"), 10), std::nullopt);
  EXPECT_EQ(refusal(QStringLiteral("ghost"), 10), std::nullopt);
}

TEST_F(BandCapacityTest, TheCountIncludesRowsTheTransactionInserted) {
  addBand(QStringLiteral("b1"), QStringLiteral("ABC123"));
  seedSongs(QStringLiteral("b1"), 3999);
  const SongsCompanion extra = song(QStringLiteral("b1"));
  try {
    // The insert is not committed when the check runs. Counting through `tx` finds 3999 + 1 = 4000
    // songs, which leaves no room for another.
    runTask(db().transaction([this, extra](Transaction& tx) -> QCoro::Task<> {
      auto insert = insertRow(tx, libraryTables().songs, extra);
      co_await insert;
      co_await ensureCloudBandCapacity(db(), tx, QStringLiteral("b1"));
    }));
    FAIL() << "the check passed";
  } catch (const InputLimitException& e) {
    EXPECT_EQ(e.message(), kSongRefusal);
  }
  // The refusal rolled the transaction back, taking the extra song with it.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM songs")), 3999);
}

}  // namespace
