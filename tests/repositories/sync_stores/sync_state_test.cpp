/*
 * Checks what the song and setlist sync stores report as the state of a row, and how they treat a
 * stored base that is no JSON object. A case inserts rows with chosen sync columns, runs one store
 * coroutine to its end through runTask, then compares the returned fields, base and flag, or reads
 * the raw columns back. Stores are built anew for each call on the same database, so what one call
 * leaves for the next is in the tables.
 */
#include "core/errors.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/song_sync_store.h"
#include "support/run_task.h"
#include "sync_store_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

class SyncStateTest : public SyncStoreFixture {
 protected:
  DriftSongSyncStore songs() { return DriftSongSyncStore(db()); }
  DriftSetlistSyncStore setlists() { return DriftSetlistSyncStore(db()); }

  // Throws when the store finds no state, so that a missing row fails the test at once instead of
  // looking like a row without the key asked for.
  ValueMap fieldsOf(const QString& id) {
    const std::optional<SongSyncState> state = runTask(songs().stateOf(id));
    if (!state) throw std::runtime_error("no state");
    return state->fields;
  }
};

// `base` without a value is stored as SQL NULL, the mark of a row that was never synced;
// `expected` is the value the state must give for the tagColors key.
struct TagColorCase {
  const char* name;
  QString stored;
  std::optional<QString> base;
  Value expected;
};

// Stored "{}" means no colours, and the base then decides. A missing or null base value gives
// null, a text gives "{}" so that the clearing shows as a difference, and anything else, such as
// 5, comes back unchanged and so equals the base. Stored colours are given as they are, even over
// a null base.
TEST_F(SyncStateTest, TagColorsAreTheStoredTextReadAgainstTheBase) {
  const TagColorCase cases[] = {
      {"stored colours as they are", QStringLiteral(R"({"a":3})"), QStringLiteral(R"({"tagColors":null})"),
       Value(QStringLiteral(R"({"a":3})"))},
      {"none stored, never synced", QStringLiteral("{}"), std::nullopt, Value()},
      {"none stored, base without colours", QStringLiteral("{}"), QStringLiteral("{}"), Value()},
      {"none stored, base with null", QStringLiteral("{}"), QStringLiteral(R"({"tagColors":null})"), Value()},
      {"cleared locally since the server had some", QStringLiteral("{}"), QStringLiteral(R"({"tagColors":"x"})"),
       Value(QStringLiteral("{}"))},
      {"any other base value is no change", QStringLiteral("{}"), QStringLiteral(R"({"tagColors":5})"), Value(5)},
  };
  int n = 0;
  for (const TagColorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows of all cases stay in one table, so each takes its own id, s1 to s6.
    const QString id = QStringLiteral("s%1").arg(++n);
    addSong({.id = id, .tagColors = c.stored, .base = c.base});
    const ValueMap fields = fieldsOf(id);
    // The key must be present even where its value is null, and the dereference below needs it.
    ASSERT_TRUE(fields.contains(QStringLiteral("tagColors")));
    EXPECT_EQ(*fields.get(QStringLiteral("tagColors")), c.expected);
  }
}

// Every row holds art_rev 2, so a 2 among the fields would mean the column had been read. The base
// gives 7, an explicit null, or no key at all when it has none.
TEST_F(SyncStateTest, ArtRevisionComesFromTheBaseWhateverTheRowHolds) {
  addSong({.id = QStringLiteral("seven"), .base = QStringLiteral(R"({"artRev":7})"), .artRev = 2});
  addSong({.id = QStringLiteral("null"), .base = QStringLiteral(R"({"artRev":null})"), .artRev = 2});
  addSong({.id = QStringLiteral("none"), .base = QStringLiteral(R"({"title":"x"})"), .artRev = 2});

  EXPECT_EQ(*fieldsOf(QStringLiteral("seven")).get(QStringLiteral("artRev")), Value(7));
  const ValueMap nulled = fieldsOf(QStringLiteral("null"));
  ASSERT_TRUE(nulled.contains(QStringLiteral("artRev")));
  EXPECT_TRUE(nulled.get(QStringLiteral("artRev"))->isNull());
  EXPECT_FALSE(fieldsOf(QStringLiteral("none")).contains(QStringLiteral("artRev")));
}

// The title differs between row and base to tell the sources apart: the fields carry "Title" from
// the row, the base keeps "Old". A row without a base still has a state, while an unknown id has
// none.
TEST_F(SyncStateTest, StateHoldsTheRecordTheDecodedBaseAndTheFlag) {
  addSong({.id = QStringLiteral("s"),
           .title = QStringLiteral("Title"),
           .base = QStringLiteral(R"({"title":"Old"})"),
           .pending = true});
  addSong({.id = QStringLiteral("fresh")});

  const SongSyncState state = *runTask(songs().stateOf(QStringLiteral("s")));
  EXPECT_EQ(state.id(), QStringLiteral("s"));
  EXPECT_EQ(state.entity.title, QStringLiteral("Title"));
  EXPECT_EQ(*state.fields.get(QStringLiteral("title")), Value(QStringLiteral("Title")));
  ASSERT_TRUE(state.base);
  EXPECT_EQ(Value(*state.base), Value(ValueMap{{QStringLiteral("title"), Value(QStringLiteral("Old"))}}));
  EXPECT_TRUE(state.pendingSync);
  EXPECT_FALSE(runTask(songs().stateOf(QStringLiteral("fresh")))->base);
  EXPECT_FALSE(runTask(songs().stateOf(QStringLiteral("missing"))));
}

// "[]" parses as JSON but is an array, not the object a base has to be. One such row fails the
// whole dirtyRows call for its band, not just its own entry.
TEST_F(SyncStateTest, ADamagedSongBaseFailsEveryReadAndWriteOfTheRowAndIsNotRepaired) {
  addSong({.id = QStringLiteral("s"), .base = QStringLiteral("[]"), .pending = true});
  const ValueMap fields = songFieldsOf(QStringLiteral("T"));

  EXPECT_THROW(runTask(songs().stateOf(QStringLiteral("s"))), FormatError);
  EXPECT_THROW(runTask(songs().statesOf({QStringLiteral("s")})), FormatError);
  EXPECT_THROW(runTask(songs().dirtyRows(kSyncedBand)), FormatError);
  EXPECT_THROW(runTask(songs().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("s"), fields, fields))),
               FormatError);
  EXPECT_THROW(runTask(songs().applyMergedBatch(kSyncedBand, {mergedWrite(QStringLiteral("s"), fields, fields)})),
               FormatError);
  EXPECT_THROW(runTask(songs().confirmPushed(QStringLiteral("s"), fields)), FormatError);

  // After six failed calls the base text and the flag are as inserted, so no write got part of the
  // way and the row still counts as unsynced.
  EXPECT_EQ(column(QStringLiteral("songs"), QStringLiteral("s"), QStringLiteral("sync_base_json")),
            SqlValue(QStringLiteral("[]")));
  EXPECT_EQ(column(QStringLiteral("songs"), QStringLiteral("s"), QStringLiteral("pending_sync")), SqlValue(1));
}

// Unlike a song, a setlist needs its base decoded only to report state; merging into it and
// confirming it work without that.
TEST_F(SyncStateTest, ADamagedSetlistBaseFailsItsStateButNotItsWritesOrConfirmations) {
  addSetlist({.id = QStringLiteral("l"), .base = QStringLiteral("[]"), .pending = true});

  EXPECT_THROW(runTask(setlists().stateOf(QStringLiteral("l"))), FormatError);
  EXPECT_THROW(runTask(setlists().dirtyRows(kSyncedBand)), FormatError);

  // Passed below as the expected local fields, so they mirror the row addSetlist wrote: name
  // "Set", no entries, and second 100 given in milliseconds as 100'000.
  const ValueMap stored = {{QStringLiteral("name"), Value(QStringLiteral("Set"))},
                           {QStringLiteral("entries"), Value(ValueList{})},
                           {QStringLiteral("updatedAt"), Value(qint64(100'000))},
                           {QStringLiteral("updatedBy"), Value(QStringLiteral("u"))},
                           {QStringLiteral("deleted"), Value(false)}};
  const ValueMap merged = with(stored, QStringLiteral("name"), Value(QStringLiteral("Renamed")));
  // Written with the pending flag set, so that the confirmation below has a flag to clear.
  EXPECT_TRUE(runTask(setlists().applyMerged(kSyncedBand, mergedWrite(QStringLiteral("l"), merged, stored, true))));
  EXPECT_EQ(column(QStringLiteral("setlists"), QStringLiteral("l"), QStringLiteral("name")),
            SqlValue(QStringLiteral("Renamed")));

  // Damages the base once more, so that confirmPushed meets "[]" whatever the merged write left in
  // the column.
  exec(QStringLiteral("UPDATE setlists SET sync_base_json = '[]' WHERE id = 'l'"));
  runTask(setlists().confirmPushed(QStringLiteral("l"), merged));
  EXPECT_EQ(column(QStringLiteral("setlists"), QStringLiteral("l"), QStringLiteral("pending_sync")), SqlValue(0));
}

}  // namespace
