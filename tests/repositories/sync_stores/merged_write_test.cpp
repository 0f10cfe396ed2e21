/*
 * Checks how merged rows reach the song, setlist and note tables: when a write is refused, which
 * columns a stored song gets, and what a batch leaves behind after a refusal or an error. The song
 * tests mostly seed rows through the fixture, read a row's fields as the expected state, build a
 * write with mergedWrite and then look at the columns. The order counts, because the expected
 * fields have to be read before the row is changed. A refusal is reported in the result and spares
 * the other writes of a batch, while an error undoes all of them.
 */
#include "db/sqlite_errors.h"
#include "repositories/note_sync_store.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/song_sync_store.h"
#include "support/collected.h"
#include "sync_store_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class MergedWriteTest : public SyncStoreFixture {
 protected:
  // Makes a new store over the same database for each call, so what one call leaves for the next
  // is in the tables.
  DriftSongSyncStore songs() { return DriftSongSyncStore(db()); }
  SqlValue song(const QString& id, const QString& name) { return column(QStringLiteral("songs"), id, name); }
  // Dereferences the state without a check, so the id must name a stored song.
  ValueMap fieldsOf(const QString& id) { return runTask(songs().stateOf(id))->fields; }
};

TEST_F(MergedWriteTest, WithoutExpectedFieldsOnlyAMissingRowIsWritten) {
  addSong({.id = QStringLiteral("old"), .title = QStringLiteral("Stored")});

  EXPECT_TRUE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("new"), songFieldsOf(u"New"_s)))));
  // The id is taken and no expected fields are given, so the write is refused and the title stays
  // "Stored".
  EXPECT_FALSE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("old"), songFieldsOf(u"New"_s)))));

  EXPECT_EQ(song(QStringLiteral("new"), QStringLiteral("title")), SqlValue(QStringLiteral("New")));
  EXPECT_EQ(song(QStringLiteral("old"), QStringLiteral("title")), SqlValue(QStringLiteral("Stored")));
}

TEST_F(MergedWriteTest, ExpectedFieldsMustStillBeWhatTheRowShows) {
  struct Case {
    const char* name;
    QString change;  // SQL run on the row after the merge read it; empty for none
    bool written;
  };
  // The last two cases leave the title and artist alone and change only JSON columns, which shows
  // that the comparison covers the base's art revision and the colours as well.
  const Case cases[] = {
      {"unchanged", {}, true},
      {"deleted from the table", QStringLiteral("DELETE FROM songs WHERE id = ?"), false},
      {"a field changed", QStringLiteral("UPDATE songs SET artist = 'Other' WHERE id = ?"), false},
      {"the base's art revision changed",
       QStringLiteral(R"(UPDATE songs SET sync_base_json = '{"artRev":2}' WHERE id = ?)"), false},
      {"the stored colours changed", QStringLiteral(R"(UPDATE songs SET tag_colors_json = '{"a":3}' WHERE id = ?)"),
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a row of its own, s1 to s5, so no case sees what an earlier one did.
    const QString id = QStringLiteral("s%1").arg(++n);
    addSong({.id = id, .base = QStringLiteral(R"({"artRev":1})")});
    // Read before the change below; read after it, the fields would match the row again and the
    // refusals could not be seen.
    const ValueMap expected = fieldsOf(id);
    if (!c.change.isEmpty()) exec(c.change, {id}, {QStringLiteral("songs")});

    const bool written = runTask(
        songs().applyMerged(kSyncedBand, mergedWrite(id, with(expected, u"title"_s, Value(u"Merged"_s)), expected)));

    EXPECT_EQ(written, c.written);
    // Looks for the new title under this id, so the deleted case also proves that a refused write
    // does not bring the row back.
    EXPECT_EQ(count(u"songs"_s, u"title = 'Merged' AND id = '%1'"_s.arg(id)), c.written ? 1 : 0);
  }
}

TEST_F(MergedWriteTest, AMergedSongIsStoredAsGivenWithOnlyTheCapoDerived) {
  // One more than 120 characters, and stored in full below, so a merge does not shorten the title.
  const QString longTitle(121, u'x');
  // The text names key G and capo 14. The key is stored as C, from the field set below, while the
  // capo is taken from the text and limited: 14 becomes 11, not 2 as it would by wrapping at 12.
  ValueMap fields = songFieldsOf(u"a\tb"_s, u"{key: G}\n{capo: 14}\n[C]la"_s);
  fields = with(fields, u"songKey"_s, Value(u"C"_s));
  fields = with(fields, u"tagColors"_s, Value(uR"({"rock":2})"_s));
  // No expected fields, as the row is new; the last argument becomes pending_sync, 1 here and 0
  // for "long", which leaves it out.
  MergedWrite write = mergedWrite(QStringLiteral("s"), fields, std::nullopt, true);
  write.base = ValueMap{{QStringLiteral("title"), Value(QStringLiteral("Base"))}};

  ASSERT_TRUE(runTask(songs().applyMerged(kLocalBand, write)));
  ASSERT_TRUE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("long"), songFieldsOf(longTitle)))));

  EXPECT_EQ(song(u"s"_s, u"title"_s), SqlValue(QStringLiteral("a\tb")));
  EXPECT_EQ(song(u"s"_s, u"song_key"_s), SqlValue(QStringLiteral("C")));
  EXPECT_EQ(song(u"s"_s, u"tempo"_s), SqlValue());
  EXPECT_EQ(song(u"s"_s, u"capo"_s), SqlValue(11));
  // The band is the one passed to applyMerged.
  EXPECT_EQ(song(u"s"_s, u"band_id"_s), SqlValue(kLocalBand));
  EXPECT_EQ(song(u"s"_s, u"tag_colors_json"_s), SqlValue(QStringLiteral(R"({"rock":2})")));
  EXPECT_EQ(song(u"s"_s, u"pending_sync"_s), SqlValue(1));
  EXPECT_EQ(song(u"s"_s, u"sync_base_json"_s), SqlValue(QStringLiteral(R"({"title":"Base"})")));
  // The sync time is the test clock's current second, even though the row is still pending.
  EXPECT_EQ(song(u"s"_s, u"synced_at"_s), SqlValue(secs(now())));
  EXPECT_EQ(song(u"s"_s, u"updated_at"_s), SqlValue(100));
  EXPECT_EQ(song(u"long"_s, u"title"_s), SqlValue(longTitle));
  // Without a capo in the text the column is null, not 0.
  EXPECT_EQ(song(u"long"_s, u"capo"_s), SqlValue());
  EXPECT_EQ(song(u"long"_s, u"pending_sync"_s), SqlValue(0));

  // Colours that are no text are stored as none.
  const ValueMap stored = fieldsOf(QStringLiteral("long"));
  // The row exists by now, so its stored fields must go along as the expected ones or the write
  // would be refused. The colours are the number 5, not text.
  ASSERT_TRUE(runTask(songs().applyMerged(
      kSyncedBand, mergedWrite(QStringLiteral("long"), with(stored, u"tagColors"_s, Value(5)), stored))));
  EXPECT_EQ(song(u"long"_s, u"tag_colors_json"_s), SqlValue(QStringLiteral("{}")));
}

TEST_F(MergedWriteTest, TheArtRevisionIsWrittenOnlyWhenTheFieldsCarryIt) {
  addSong({.id = QStringLiteral("kept"), .artRev = 4});
  // Started before the row "new" exists, and its first result awaited, so that a later non-empty
  // result can come only from the merge.
  Collected<QList<ResultRow>> revisions(
      db().watch(QStringLiteral("SELECT art_rev FROM songs WHERE id = 'new'"), {}, {QStringLiteral("songs")}));
  revisions.waitFor(1);

  const ValueMap kept = fieldsOf(QStringLiteral("kept"));
  // The row's own fields are written back unchanged, and art_rev keeps its 4.
  ASSERT_TRUE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("kept"), kept, kept))));
  ASSERT_TRUE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("plain"), songFieldsOf(u"P"_s)))));
  EXPECT_EQ(song(u"kept"_s, u"art_rev"_s), SqlValue(4));
  EXPECT_EQ(song(u"plain"_s, u"art_rev"_s), SqlValue());

  ASSERT_TRUE(runTask(songs().applyMerged(
      kSyncedBand, mergedWrite(QStringLiteral("new"), with(songFieldsOf(u"N"_s), u"artRev"_s, Value(9))))));
  EXPECT_EQ(song(u"new"_s, u"art_rev"_s), SqlValue(9));
  // The watched query delivers its result some time after the write, so the test pumps until a row
  // shows up.
  pumpUntil([&] { return !revisions.values.back().isEmpty(); });
  EXPECT_EQ(revisions.values.back().front().at(QStringLiteral("art_rev")), SqlValue(9));

  const ValueMap expected = fieldsOf(QStringLiteral("kept"));
  // A field that is present but null clears the column, unlike a field that is left out, which
  // keeps it.
  ASSERT_TRUE(runTask(songs().applyMerged(
      kSyncedBand, mergedWrite(QStringLiteral("kept"), with(expected, u"artRev"_s, Value()), expected))));
  EXPECT_EQ(song(u"kept"_s, u"art_rev"_s), SqlValue());
}

TEST_F(MergedWriteTest, BatchesGiveTheRefusedIdsAndWriteTheRest) {
  addSong({.id = QStringLiteral("a"), .title = QStringLiteral("A")});
  addSong({.id = QStringLiteral("b"), .title = QStringLiteral("B")});

  // An empty batch is valid and refuses nothing.
  EXPECT_TRUE(runTask(songs().applyMergedBatch(kSyncedBand, {})).isEmpty());

  // Two ways to be refused: "a" exists although no expected fields are given, and "b" holds the
  // title B where Y is expected.
  const QList<MergedWrite> refused = {mergedWrite(u"a"_s, songFieldsOf(u"X"_s)),
                                      mergedWrite(u"b"_s, songFieldsOf(u"X"_s), songFieldsOf(u"Y"_s))};
  EXPECT_EQ(runTask(songs().applyMergedBatch(kSyncedBand, refused)), (QSet<QString>{u"a"_s, u"b"_s}));
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("title = 'X'")), 0);

  // "a" is refused again, but "c" is new and is written, so a refusal does not roll back its
  // batch.
  const QList<MergedWrite> mixed = {mergedWrite(u"a"_s, songFieldsOf(u"X"_s)),
                                    mergedWrite(u"c"_s, songFieldsOf(u"X"_s))};
  EXPECT_EQ(runTask(songs().applyMergedBatch(kSyncedBand, mixed)), QSet<QString>{u"a"_s});
  EXPECT_EQ(song(u"c"_s, u"title"_s), SqlValue(QStringLiteral("X")));
}

TEST_F(MergedWriteTest, EachWriteOfABatchSeesTheRowAsTheWritesBeforeItLeftIt) {
  addSong({.id = QStringLiteral("a"), .title = QStringLiteral("A")});
  const ValueMap stored = fieldsOf(QStringLiteral("a"));
  // Serves both as what the first write stores and as what the second one expects to find.
  const ValueMap first = with(stored, u"title"_s, Value(u"First"_s));

  // The second write of "a" expects what the first left, the third what the
  // row held before the batch; past the first reads, a refused row
  // and a written one.
  QList<MergedWrite> writes = {mergedWrite(u"a"_s, first, stored),
                               mergedWrite(u"a"_s, with(first, u"artist"_s, Value(u"Second"_s)), first),
                               mergedWrite(u"a"_s, with(stored, u"title"_s, Value(u"Third"_s)), stored)};
  // Adds n0 to n159, which with the three writes above and the one below makes a batch of 164.
  for (int i = 0; i < 160; ++i) writes.push_back(mergedWrite(u"n%1"_s.arg(i), songFieldsOf(u"N"_s)));
  // The write just before inserted n159, so this one finds a row without expecting any and is
  // refused. The count of 160 titles "N" below shows that "Again" was not stored.
  writes.push_back(mergedWrite(u"n159"_s, songFieldsOf(u"Again"_s)));

  // Slow under the sanitizers: room beyond the usual limit.
  EXPECT_EQ(runTask(songs().applyMergedBatch(kSyncedBand, writes), std::chrono::seconds(60)),
            (QSet<QString>{u"a"_s, u"n159"_s}));
  // The title comes from the first write and the artist from the second; the third would have left
  // "Third".
  EXPECT_EQ(song(u"a"_s, u"title"_s), SqlValue(QStringLiteral("First")));
  EXPECT_EQ(song(u"a"_s, u"artist"_s), SqlValue(QStringLiteral("Second")));
  EXPECT_EQ(count(QStringLiteral("songs"), QStringLiteral("title = 'N'")), 160);
}

TEST_F(MergedWriteTest, AnErrorRollsBackTheWholeBatchOfEveryStore) {
  // Makes the insert of the id "bad" fail in each table with the message the checks below compare.
  refuseInserts(QStringLiteral("songs"), QStringLiteral("NEW.id = 'bad'"));
  refuseInserts(QStringLiteral("setlists"), QStringLiteral("NEW.id = 'bad'"));
  refuseInserts(QStringLiteral("notes"), QStringLiteral("NEW.id = 'bad'"));
  const ValueMap setlist = {{QStringLiteral("name"), Value(QStringLiteral("S"))}};
  const ValueMap note = {{QStringLiteral("songId"), Value(QStringLiteral("s"))},
                         {QStringLiteral("body"), Value(QStringLiteral("b"))}};

  // Takes a callable instead of a task, so that the task is both made and run inside the try.
  // Without an error it gives an empty string, which fails the comparison.
  auto refusedBy = [](auto run) {
    try {
      runTask(run());
    } catch (const SqliteError& error) {
      return error.sqliteMessage();
    }
    return QString();
  };
  // "ok" comes before "bad" in each batch, so it would still be in the table if the writes before
  // the error were kept.
  EXPECT_EQ(refusedBy([&] {
              return songs().applyMergedBatch(kSyncedBand, {mergedWrite(u"ok"_s, songFieldsOf(u"S"_s)),
                                                            mergedWrite(u"bad"_s, songFieldsOf(u"S"_s))});
            }),
            QStringLiteral("refused by test"));
  EXPECT_EQ(refusedBy([&] {
              return DriftSetlistSyncStore(db()).applyMergedBatch(
                  kSyncedBand, {mergedWrite(u"ok"_s, setlist), mergedWrite(u"bad"_s, setlist)});
            }),
            QStringLiteral("refused by test"));
  EXPECT_EQ(refusedBy([&] {
              return DriftNoteSyncStore(db()).applyMergedBatch(
                  kSyncedBand, {mergedWrite(u"ok"_s, note), mergedWrite(u"bad"_s, note)});
            }),
            QStringLiteral("refused by test"));

  EXPECT_EQ(count(QStringLiteral("songs")), 0);
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
  EXPECT_EQ(count(QStringLiteral("notes")), 0);
}

// Runs a batch through a store bound to an open transaction and then makes that transaction fail.
QCoro::Task<> writeThenFail(AppDatabase* database) {
  auto running = database->transaction([database](Transaction& tx) -> QCoro::Task<> {
    const DriftSongSyncStore bound(DatabaseBinding(*database, tx));
    auto batch = bound.applyMergedBatch(kSyncedBand, {mergedWrite(u"inner"_s, songFieldsOf(u"I"_s))});
    co_await batch;
    // The batch has ended without an error at this point, so only the outer rollback can remove
    // its row.
    throw std::runtime_error("outer failure");
  });
  co_await running;
}

TEST_F(MergedWriteTest, BoundToARunningTransactionTheStoreJoinsIt) {
  EXPECT_THROW(runTask(writeThenFail(&db())), std::runtime_error);
  // A batch that had committed on its own would have left the row "inner" here.
  EXPECT_EQ(count(QStringLiteral("songs")), 0);
}

}  // namespace
