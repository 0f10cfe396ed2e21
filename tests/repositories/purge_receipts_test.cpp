/*
 * Checks the receipts a band keeps of purged ids: one setting per band, holding a JSON object from
 * id to purge time in milliseconds. Recording merges ids into that object and drops those past the
 * trash horizon, pruning does only the dropping, and reading returns the ids purged at or after a
 * given time. The tests seed or compare the stored text directly, so member order and compact form
 * are part of what they fix.
 */
#include "repositories/purge_receipts.h"

#include "core/trash_horizon.h"
#include "fakes/library_database_fixture.h"
#include "repositories/settings_repository.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kBand = QStringLiteral("B");
// Spelled out instead of built with purgeReceiptsKey, so a change of the key's form shows up here.
const QString kKey = QStringLiteral("sync.purged.B");

class PurgeReceiptsTest : public LibraryDatabaseTest {
 protected:
  // The base fixture has to be set up before its clock is moved. The extra 123 ms take the time
  // off a whole second, so a receipt cut to seconds would not match.
  void SetUp() override {
    LibraryDatabaseTest::SetUp();
    clock.advanceMs(123);  // receipts keep milliseconds
  }
  DriftSettingsRepository settings() { return DriftSettingsRepository(db()); }
  void store(const QString& text) { runTask(settings().set(kKey, text)); }
  void record(const QStringList& ids) { runTask(recordPurgeReceipts(settings(), kBand, ids)); }
  QSet<QString> readSince(qint64 ms) {
    return runTask(readPurgeReceipts(settings(), kBand, QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)));
  }
  qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
  // Needed where two numbers fill one text: arg with two strings replaces %1 and %2 in one pass,
  // while a second integer argument would be taken as a field width.
  static QString ms(qint64 value) { return QString::number(value); }
};

TEST_F(PurgeReceiptsTest, KeyIsThePrefixAndTheBandId) {
  EXPECT_EQ(purgeReceiptsKey(QStringLiteral("B")), QStringLiteral("sync.purged.B"));
}

TEST_F(PurgeReceiptsTest, ARecordedIdIsReadFromItsTimeOn) {
  const qint64 t = nowMs();
  record({QStringLiteral("s1")});
  EXPECT_EQ(storedSetting(kKey), QStringLiteral("{\"s1\":%1}").arg(t));
  EXPECT_EQ(readSince(t), QSet<QString>{QStringLiteral("s1")});
  // The bound is inclusive: reading since t finds the id, one millisecond later it does not.
  EXPECT_EQ(readSince(t + 1), QSet<QString>{});
}

TEST_F(PurgeReceiptsTest, IdsKeepTheirFirstPlaceAndTakeTheLatestTime) {
  const qint64 t1 = nowMs();
  record({QStringLiteral("s1")});
  clock.advanceMs(1'000);
  const qint64 t2 = nowMs();
  record({QStringLiteral("s2")});
  EXPECT_EQ(storedSetting(kKey), QStringLiteral("{\"s1\":%1,\"s2\":%2}").arg(ms(t1), ms(t2)));
  clock.advanceMs(1'000);
  const qint64 t3 = nowMs();
  record({QStringLiteral("s1")});
  // Recording s1 again changes its time to t3 but not its place, so s1 still stands before s2
  // although it is now the newer one.
  EXPECT_EQ(storedSetting(kKey), QStringLiteral("{\"s1\":%1,\"s2\":%2}").arg(ms(t3), ms(t2)));
}

TEST_F(PurgeReceiptsTest, ReceiptsOlderThanTheHorizonAreDroppedByTheNextWrite) {
  const qint64 horizon = cloudTrashHorizon().toMSecsSinceEpoch();
  // 31,536,000,000 ms is 365 days, so the entry of 366 days ago is past the horizon and "edge"
  // lies exactly on it. An entry on the horizon is kept.
  ASSERT_EQ(horizon, nowMs() - 31'536'000'000);
  const qint64 old = nowMs() - 366LL * 24 * 3600 * 1000;
  const QString seeded = QStringLiteral("{\"old\":%1,\"edge\":%2}").arg(ms(old), ms(horizon));

  store(seeded);
  runTask(prunePurgeReceipts(settings(), kBand));
  EXPECT_EQ(storedSetting(kKey), QStringLiteral("{\"edge\":%1}").arg(horizon));

  // Seeded again because the prune has already removed "old"; a record has to drop it as well
  // while adding its own id.
  store(seeded);
  record({QStringLiteral("s1")});
  EXPECT_EQ(storedSetting(kKey), QStringLiteral("{\"edge\":%1,\"s1\":%2}").arg(ms(horizon), ms(nowMs())));
}

TEST_F(PurgeReceiptsTest, ARecordIntoManyReceiptsKeepsThemAll) {
  QStringList members;
  // Each time is i ms before now, so the oldest is about 4 s old and none falls to the horizon.
  for (int i = 0; i < 4000; ++i) members << QStringLiteral("\"id%1\":%2").arg(i).arg(nowMs() - i);
  store(u'{' + members.join(u',') + u'}');
  record({QStringLiteral("id17"), QStringLiteral("new")});
  const QString stored = *storedSetting(kKey);
  // The known id gets the new time at its old index, 17, and the unknown one goes to the end.
  // Comparing the whole text shows that the other 3,999 are unchanged.
  members[17] = QStringLiteral("\"id17\":%1").arg(nowMs());
  members << QStringLiteral("\"new\":%1").arg(nowMs());
  EXPECT_EQ(stored, u'{' + members.join(u',') + u'}');
}

TEST_F(PurgeReceiptsTest, APruneWithNothingToDropWritesNothing) {
  // The blanks are deliberate: a rewrite would store the compact form, so an unchanged text shows
  // that nothing was written.
  const QString seeded = QStringLiteral("{ \"s1\" : %1 }").arg(nowMs());
  store(seeded);
  // Starts after the seeding, whose own write would otherwise be in the trace.
  startTrace();
  runTask(prunePurgeReceipts(settings(), kBand));
  EXPECT_TRUE(traced.filter(QStringLiteral("INSERT")).isEmpty()) << traced.join(u'\n').toStdString();
  EXPECT_EQ(storedSetting(kKey), seeded);

  // Unreadable text holds no receipt to drop either.
  store(QStringLiteral("x"));
  runTask(prunePurgeReceipts(settings(), kBand));
  EXPECT_EQ(storedSetting(kKey), QStringLiteral("x"));
}

TEST_F(PurgeReceiptsTest, UnreadableMembersAndTextsCountAsNoReceipt) {
  // Numbers are cut towards zero: 5.9 counts as 5, so it is found since 5 but not since 6, and
  // -2.5 counts as -2. Values of other types are skipped without spoiling their neighbours.
  // 8,640,000,000,000,000 is the largest time accepted; one more is skipped. For a repeated id the
  // last member decides: s1 ends as text and is no receipt, s2 ends as 9 and is found since 3.
  const struct {
    QString stored;
    qint64 since;
    QSet<QString> expected;
  } cases[] = {
      {QStringLiteral("{\"s1\":\"x\",\"s2\":5.9}"), 5, {QStringLiteral("s2")}},
      {QStringLiteral("{\"s1\":\"x\",\"s2\":5.9}"), 6, {}},
      {QStringLiteral("{\"n\":null,\"b\":true,\"o\":{},\"l\":[1],\"s\":-2.5}"), -2, {QStringLiteral("s")}},
      {QStringLiteral("{\"far\":1e300,\"beyond\":8640000000000001,\"edge\":8640000000000000}"),
       0,
       {QStringLiteral("edge")}},
      {QStringLiteral("{\"s1\":1,\"s1\":\"x\",\"s2\":2,\"s2\":9}"), 3, {QStringLiteral("s2")}},
      {QStringLiteral("x"), 0, {}},
      {QStringLiteral("[1]"), 0, {}},
      {QStringLiteral(""), 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    store(c.stored);
    EXPECT_EQ(readSince(c.since), c.expected);
  }
  // A band with no stored setting reads the same as one with an unreadable setting.
  exec(QStringLiteral("DELETE FROM settings WHERE key = ?"), {kKey});
  EXPECT_EQ(readSince(0), QSet<QString>{});
}

TEST_F(PurgeReceiptsTest, TheNextRecordReplacesUnreadableText) {
  // The third text is a readable object, but its one member is no receipt, so it is dropped like
  // the others.
  for (const QString& unreadable : {QStringLiteral("x"), QStringLiteral("[1]"), QStringLiteral("{\"s0\":\"x\"}")}) {
    SCOPED_TRACE(unreadable.toStdString());
    store(unreadable);
    record({QStringLiteral("s1")});
    EXPECT_EQ(storedSetting(kKey), QStringLiteral("{\"s1\":%1}").arg(nowMs()));
  }
}

TEST_F(PurgeReceiptsTest, WritesBelongToTheCallersTransaction) {
  EXPECT_THROW(runTask(db().transaction([this](Transaction& tx) -> QCoro::Task<> {
                 // Bound to the transaction, so the receipt is written inside it and goes when the
                 // exception rolls it back. A receipt must not outlive a purge that failed.
                 const DriftSettingsRepository inTx(DatabaseBinding(db(), tx));
                 auto recording = recordPurgeReceipts(inTx, kBand, {QStringLiteral("s1")});
                 co_await recording;
                 throw StateError(QStringLiteral("purge failed"));
               })),
               StateError);
  EXPECT_EQ(storedSetting(kKey), std::nullopt);
}

}  // namespace
