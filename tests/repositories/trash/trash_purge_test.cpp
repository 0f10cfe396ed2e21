/*
 * Runs the startup purge of expired trash against a library database and checks which rows,
 * receipts and errors it leaves. Tests insert trashed rows with ages counted back from the
 * fixture's time, purge one band, and read the remaining ids. The kind of band picks the rule: a
 * cloud band, or one without a row, ages items from their sync time over 365 days and spares
 * pending rows, while a local band ages them from their update over 90 days and spares none.
 */
#include "repositories/trash/trash_purge.h"
#include "db/sqlite_errors.h"
#include "fakes/library_fixture.h"
#include "repositories/drift_repositories.h"
#include "repositories/purge_receipts.h"
#include "repositories/trash/trashed_item.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// In seconds, like the stored times; the retentions below come to 31,536,000 and 7,776,000
// seconds.
constexpr qint64 kDay = 86'400;
const std::chrono::seconds kCloudRetention(365 * kDay);
const std::chrono::seconds kLocalRetention(90 * kDay);

class TrashPurgeTest : public LibraryFixture {
 protected:
  // The base set-up comes first because the repositories are built on its database; TearDown goes
  // the other way round, so they are gone before the database is.
  void SetUp() override {
    LibraryFixture::SetUp();
    repos = std::make_unique<DriftRepositories>(db());
  }
  void TearDown() override {
    repos.reset();
    LibraryFixture::TearDown();
  }

  qint64 daysAgo(qint64 days) { return secs(now()) - days * kDay; }
  // A trashed row of `table`, updated and synced the given seconds.
  void trash(const QString& table, const QString& id, const QString& bandId, qint64 updatedAt,
             std::optional<qint64> syncedAt, bool pending = false) {
    // A songs row also gets an artist, filled with '' in the SQL, so both tables bind the same six
    // values. The id doubles as the title or name.
    const QString title = table == QStringLiteral("songs") ? QStringLiteral("title, artist") : QStringLiteral("name");
    const QString values = table == QStringLiteral("songs") ? QStringLiteral("?, ''") : QStringLiteral("?");
    // SQL cannot bind table or column names, so these are put into the text, while the values stay
    // bound.
    exec(QStringLiteral("INSERT INTO %1 (id, band_id, %2, updated_at, updated_by, deleted, pending_sync, synced_at) "
                        "VALUES (?, ?, %3, ?, 'u', 1, ?, ?)")
             .arg(table, title, values),
         {id, bandId, id, updatedAt, pending, syncedAt ? SqlValue(*syncedAt) : SqlValue()}, {table});
  }
  // Sorted by id, so the expected lists do not depend on the order of insertion or deletion.
  QStringList remaining(const QString& table) {
    QStringList ids;
    for (const ResultRow& r : query(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(table))) {
      ids << r.at(QStringLiteral("id")).toText();
    }
    return ids;
  }
  void purgeAtStartup(const QString& bandId) {
    runTask(purgeExpiredTrashOnStartup(*repos, bandId, kCloudRetention, kLocalRetention, clock));
  }

  std::unique_ptr<DriftRepositories> repos;
};

// The sync time, 50, lies before the update time, 100, so taking the later of the two would fail
// the first check. An item that was never synced falls back to its update in a cloud trash.
TEST_F(TrashPurgeTest, AnItemAgesFromItsSyncTimeOnlyInACloudTrash) {
  const QDateTime updated = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
  const QDateTime synced = QDateTime::fromSecsSinceEpoch(50, Qt::UTC);
  const TrashedItem withSync(TrashedSong{Song{.id = u"s"_s, .updatedAt = updated, .syncedAt = synced}});
  const TrashedItem withoutSync(TrashedSetlist{Setlist{.id = u"l"_s, .updatedAt = updated}});
  EXPECT_EQ(withSync.ageFrom(true), synced);
  EXPECT_EQ(withSync.ageFrom(false), updated);
  EXPECT_EQ(withoutSync.ageFrom(true), updated);
  EXPECT_EQ(withoutSync.ageFrom(false), updated);
}

// A band without a row gets the longer span, 365 days rather than 90.
TEST_F(TrashPurgeTest, RetentionFollowsTheBandRowAndAMissingRowKeepsACloudTrash) {
  EXPECT_TRUE(runTask(bandKeepsCloudTrash(*repos, kSyncedBand)));
  EXPECT_FALSE(runTask(bandKeepsCloudTrash(*repos, kLocalBand)));
  EXPECT_TRUE(runTask(bandKeepsCloudTrash(*repos, QStringLiteral("no-row"))));
  EXPECT_EQ(runTask(effectiveTrashRetentionDays(*repos, kSyncedBand)), 365);
  EXPECT_EQ(runTask(effectiveTrashRetentionDays(*repos, kLocalBand)), 90);
  EXPECT_EQ(runTask(effectiveTrashRetentionDays(*repos, QStringLiteral("no-row"))), 365);
}

// "synced-366" goes although it was updated yesterday, and "set-new" stays although its update is
// 400 days old, since the sync time counts. "synced-365" lies exactly on the cut-off and stays.
// Rows never synced are judged by their update: 366 days goes, 364 stays.
TEST_F(TrashPurgeTest, ACloudTrashPurgesStrictlyBeforeTheCutOffAndSparesPendingRows) {
  trash(u"songs"_s, u"synced-366"_s, kSyncedBand, daysAgo(1), daysAgo(366));
  trash(u"songs"_s, u"synced-365"_s, kSyncedBand, daysAgo(400), daysAgo(365));
  trash(u"songs"_s, u"pending"_s, kSyncedBand, daysAgo(400), daysAgo(400), true);
  trash(u"songs"_s, u"unsynced-366"_s, kSyncedBand, daysAgo(366), std::nullopt);
  trash(u"songs"_s, u"unsynced-364"_s, kSyncedBand, daysAgo(364), std::nullopt);
  trash(u"setlists"_s, u"set-old"_s, kSyncedBand, daysAgo(1), daysAgo(366));
  trash(u"setlists"_s, u"set-pending"_s, kSyncedBand, daysAgo(1), daysAgo(366), true);
  trash(u"setlists"_s, u"set-new"_s, kSyncedBand, daysAgo(400), daysAgo(10));
  // Started after the inserts, so the BEGINs counted are those of the purge: one for the songs and
  // one for "set-old", the only setlist that expires.
  startTrace();

  purgeAtStartup(kSyncedBand);

  EXPECT_EQ(remaining(u"songs"_s), QStringList({u"pending"_s, u"synced-365"_s, u"unsynced-364"_s}));
  EXPECT_EQ(remaining(u"setlists"_s), QStringList({u"set-new"_s, u"set-pending"_s}));
  // One purge of all the songs; the setlists go one by one.
  EXPECT_EQ(traced.count(u"BEGIN"_s), 2);
  // Reading from the epoch leaves no receipt out for its age. Songs and setlists share one set,
  // and the spared rows must not be in it.
  const QSet<QString> receipts =
      runTask(readPurgeReceipts(repos->settings(), kSyncedBand, QDateTime::fromSecsSinceEpoch(0, Qt::UTC)));
  EXPECT_EQ(receipts, QSet<QString>({u"synced-366"_s, u"unsynced-366"_s, u"set-old"_s}));
}

// "updated-91" goes although it is pending and was synced yesterday; "updated-89" stays although
// its sync is 500 days old.
TEST_F(TrashPurgeTest, ALocalBandSparesNothingAndCountsNinetyDaysFromTheUpdate) {
  trash(u"songs"_s, u"updated-91"_s, kLocalBand, daysAgo(91), daysAgo(1), true);
  trash(u"songs"_s, u"updated-89"_s, kLocalBand, daysAgo(89), daysAgo(500));
  trash(u"setlists"_s, u"set-91"_s, kLocalBand, daysAgo(91), daysAgo(1), true);

  purgeAtStartup(kLocalBand);

  EXPECT_EQ(remaining(u"songs"_s), QStringList(u"updated-89"_s));
  EXPECT_TRUE(remaining(u"setlists"_s).isEmpty());
}

// The two rows have their times swapped to tell the rules apart: by the local rule "updated-366"
// would go and "synced-366" would stay.
TEST_F(TrashPurgeTest, ABandWithoutARowIsPurgedLikeACloudBand) {
  trash(u"songs"_s, u"synced-366"_s, u"no-row"_s, daysAgo(1), daysAgo(366));
  trash(u"songs"_s, u"updated-366"_s, u"no-row"_s, daysAgo(366), daysAgo(1));

  purgeAtStartup(u"no-row"_s);

  EXPECT_EQ(remaining(u"songs"_s), QStringList(u"updated-366"_s));
}

// Receipts are stored as JSON from id to milliseconds, hence the factor 1000. With no trash in the
// band, this also shows that pruning does not wait for something to purge.
TEST_F(TrashPurgeTest, TheReceiptsArePrunedAfterThePurge) {
  exec(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"),
       {purgeReceiptsKey(kSyncedBand),
        QStringLiteral(R"({"ancient":%1,"recent":%2})").arg(daysAgo(400) * 1000).arg(daysAgo(2) * 1000)});

  purgeAtStartup(kSyncedBand);

  EXPECT_EQ(storedSetting(purgeReceiptsKey(kSyncedBand)), QStringLiteral(R"({"recent":%1})").arg(daysAgo(2) * 1000));
}

// Songs are purged before setlists and in a transaction of their own, so the song stays deleted
// when the setlist fails.
TEST_F(TrashPurgeTest, AFailurePartWayReachesTheCallerAndKeepsWhatWasPurged) {
  trash(u"songs"_s, u"old-song"_s, kLocalBand, daysAgo(100), std::nullopt);
  trash(u"setlists"_s, u"old-set"_s, kLocalBand, daysAgo(100), std::nullopt);
  // The trigger makes only the delete fail; the setlist can still be read and found expired.
  exec(
      QStringLiteral("CREATE TRIGGER refuse_setlist_delete BEFORE DELETE ON setlists BEGIN "
                     "SELECT RAISE(ABORT, 'refused by test'); END"));

  EXPECT_THROW(purgeAtStartup(kLocalBand), SqliteError);

  EXPECT_TRUE(remaining(u"songs"_s).isEmpty());
  EXPECT_EQ(remaining(u"setlists"_s), QStringList(u"old-set"_s));
}

}  // namespace
