/*
 * Follows one link's row in the oEmbed cache as successful fetches and failures are recorded, and
 * checks what an entry then says about retrying. put stores metadata and wipes failure data;
 * recordFailure adds failure data and may keep or clear the metadata. The tests look at both
 * sides: the entry as getEntry returns it and the raw columns as text. Times are stored in whole
 * seconds and compared with the fixture's clock.
 */
#include "repositories/oembed_cache_repository.h"

#include "fakes/library_database_fixture.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Shared by all the tests here, so the calls within a test meet in the same row.
const QString kUrl = QStringLiteral("https://open.spotify.com/track/abc");

SpotifyOEmbedMetadata titled() {
  return {kUrl, QStringLiteral("Song"), QStringLiteral("https://i.scdn.co/t.jpg"), QStringLiteral("Spotify")};
}

class OEmbedCacheRepositoryTest : public LibraryDatabaseTest {
 protected:
  DriftOEmbedCacheRepository cache() { return DriftOEmbedCacheRepository(db()); }
  std::optional<OEmbedCacheEntry> entry() { return runTask(cache().getEntry(kUrl)); }
  // The failure is stamped with the current clock time. Without a retry time, the column is stored
  // as NULL.
  void fail(qint64 attempts, bool permanent, std::optional<QDateTime> retryAt = std::nullopt) {
    runTask(cache().recordFailure(kUrl, attempts, now(), permanent, retryAt));
  }
  // The stored row as text, so one comparison shows every column.
  QString storedRow() {
    const QList<ResultRow> rows =
        query(QStringLiteral("SELECT title, thumbnail_url, provider_name, fetched_at, failed_at, failure_attempts, "
                             "retry_at, permanent_failure FROM spotify_o_embed_cache WHERE url = ?"),
              {kUrl});
    // A missing or repeated row gives a text such as "0 rows", which fails the comparison readably
    // and keeps front() off an empty list.
    if (rows.size() != 1) return QStringLiteral("%1 rows").arg(rows.size());
    QStringList values;
    // debugText puts text in quotes and writes an absent value as NULL, so the comparison tells
    // the two apart.
    for (const SqlValue& v : rows.front().values()) values << v.debugText();
    return values.join(QStringLiteral(", "));
  }
  QString seconds(const QDateTime& t) const { return QString::number(t.toSecsSinceEpoch()); }
};

TEST_F(OEmbedCacheRepositoryTest, AnUnknownLinkHasNoEntry) { EXPECT_EQ(entry(), std::nullopt); }

TEST_F(OEmbedCacheRepositoryTest, APutIsFoundAndNotRetried) {
  runTask(cache().put(titled()));
  const auto found = entry();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->metadata, titled());
  EXPECT_EQ(found->failureAttempts, 0);
  EXPECT_EQ(found->retryAt, std::nullopt);
  EXPECT_FALSE(found->permanentFailure);
  EXPECT_FALSE(found->canRetryAt(now()));
}

TEST_F(OEmbedCacheRepositoryTest, ALaterFailureThatIsNotPermanentKeepsTheMetadata) {
  runTask(cache().put(titled()));
  // Taken before the clock moves: the failure 60 s later must leave fetched_at at this time and
  // put its own time in failed_at.
  const QString fetched = seconds(now());
  clock.advanceMs(60'000);
  const QDateTime retry = now().addSecs(300);
  fail(1, false, retry);
  EXPECT_EQ(storedRow(), QStringLiteral("'Song', 'https://i.scdn.co/t.jpg', 'Spotify', %1, %2, 1, %3, 0")
                             .arg(fetched, seconds(now()), seconds(retry)));
  const auto found = entry();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->metadata, titled());
  EXPECT_EQ(found->failureAttempts, 1);
  EXPECT_EQ(found->retryAt, retry);
  // Even at its retry time the entry is not due, because it still has metadata to show.
  EXPECT_FALSE(found->canRetryAt(retry));
}

TEST_F(OEmbedCacheRepositoryTest, AFailingLinkMayBeRetriedFromItsRetryTime) {
  const QDateTime retry = now().addSecs(120);
  fail(1, false, retry);
  // With no earlier row, the failure's time fills both fetched_at and failed_at, hence %1 twice.
  EXPECT_EQ(storedRow(), QStringLiteral("NULL, NULL, NULL, %1, %1, 1, %2, 0").arg(seconds(now()), seconds(retry)));
  auto found = entry();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->metadata, std::nullopt);
  // The retry time itself counts as due: 119 s after the failure is too early, 120 s is not.
  EXPECT_FALSE(found->canRetryAt(retry.addSecs(-1)));
  EXPECT_TRUE(found->canRetryAt(retry));
  EXPECT_TRUE(found->canRetryAt(retry.addSecs(1)));

  // No retry time is given, so the link may be tried at once. The clock has not moved, so this
  // also shows that the earlier time, still 120 s ahead, was dropped.
  fail(2, false);
  found = entry();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->failureAttempts, 2);
  EXPECT_TRUE(found->canRetryAt(now()));
}

TEST_F(OEmbedCacheRepositoryTest, APermanentFailureOverwritesAFoundRow) {
  runTask(cache().put(titled()));
  clock.advanceMs(60'000);
  fail(3, true);
  // A permanent failure clears the metadata that a passing one would keep, and moves fetched_at to
  // the failure's time.
  EXPECT_EQ(storedRow(), QStringLiteral("NULL, NULL, NULL, %1, %1, 3, NULL, 1").arg(seconds(now())));
  const auto found = entry();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->metadata, std::nullopt);
  EXPECT_TRUE(found->permanentFailure);
  EXPECT_FALSE(found->canRetryAt(now().addYears(1)));
}

TEST_F(OEmbedCacheRepositoryTest, APutWithoutFieldsStillCountsAsFoundUntilItFails) {
  const SpotifyOEmbedMetadata bare{kUrl, std::nullopt, std::nullopt, std::nullopt};
  runTask(cache().put(bare));
  auto found = entry();
  ASSERT_TRUE(found);
  // Metadata with nothing but its url is still a found result, distinct from no metadata at all.
  EXPECT_EQ(found->metadata, bare);

  // Neither title nor thumbnail remains to carry the entry past a failure.
  fail(1, false, now().addSecs(60));
  found = entry();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->metadata, std::nullopt);
}

TEST_F(OEmbedCacheRepositoryTest, APutAfterFailuresClearsTheirTrace) {
  fail(4, false, now().addSecs(60));
  // Moves the clock so that fetched_at must come from the put and not from the failure 120 s
  // before.
  clock.advanceMs(120'000);
  runTask(cache().put(titled()));
  EXPECT_EQ(storedRow(),
            QStringLiteral("'Song', 'https://i.scdn.co/t.jpg', 'Spotify', %1, NULL, 0, NULL, 0").arg(seconds(now())));
}

}  // namespace
