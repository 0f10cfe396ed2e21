/*
 * Checks what confirming a push does to a row, and which sync time confirmations and merges store.
 * A confirmation makes the pushed fields the new base, and ends the pending state only if the row
 * still holds those fields. The sync time is normally the test clock's now, but deleted songs and
 * setlists keep the one they have, while notes are stamped anew. Most tests read a row's fields
 * first, pass them back as pushed or expected, and then compare single columns.
 */
#include "repositories/note_sync_store.h"
#include "repositories/setlist_sync_store.h"
#include "repositories/song_sync_store.h"
#include "support/run_task.h"
#include "sync_store_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using namespace Qt::StringLiterals;

namespace {

// In seconds, like the synced_at column it is stored in and compared with.
constexpr qint64 kDeletedAt = 1'700'000'000;

class SyncConfirmTest : public SyncStoreFixture {
 protected:
  DriftSongSyncStore songs() { return DriftSongSyncStore(db()); }
  DriftSetlistSyncStore setlists() { return DriftSetlistSyncStore(db()); }
  DriftNoteSyncStore notes() {
    // No owner is given, so these notes are not tied to a member.
    return DriftNoteSyncStore(db(), [] { return std::optional<QString>(); });
  }
  SqlValue song(const QString& id, const QString& name) { return column(u"songs"_s, id, name); }
  ValueMap fieldsOf(const QString& id) { return runTask(songs().stateOf(id))->fields; }
};

TEST_F(SyncConfirmTest, APendingRowStaysPendingOnlyWhenEditedAfterThePush) {
  addSong({.id = u"edited"_s, .title = u"After"_s, .pending = true, .syncedAt = 5});
  addSong({.id = u"unchanged"_s, .title = u"Pushed"_s, .pending = true});
  addSong({.id = u"clean"_s, .title = u"Clean"_s});
  // All three rows are confirmed with these fields, though only "unchanged" really holds them.
  const ValueMap pushed = fieldsOf(u"unchanged"_s);

  for (const QString& id : {u"edited"_s, u"unchanged"_s, u"clean"_s}) runTask(songs().confirmPushed(id, pushed));

  // Its title is "After" where "Pushed" was confirmed, so the edit still has to be pushed.
  EXPECT_EQ(song(u"edited"_s, u"pending_sync"_s), SqlValue(1));
  EXPECT_EQ(song(u"unchanged"_s, u"pending_sync"_s), SqlValue(0));
  // It differs from the pushed fields too, but was not pending, and a confirmation does not make
  // it so.
  EXPECT_EQ(song(u"clean"_s, u"pending_sync"_s), SqlValue(0));
  for (const QString& id : {u"edited"_s, u"unchanged"_s, u"clean"_s}) {
    SCOPED_TRACE(id.toStdString());
    // The base is what was pushed, even for the edited row; the row's own title is left alone.
    EXPECT_EQ(Value(parseJson(song(id, u"sync_base_json"_s).toText())), Value(pushed));
    EXPECT_EQ(song(id, u"synced_at"_s), SqlValue(secs(now())));
    EXPECT_EQ(song(id, u"title"_s), SqlValue(id == u"edited" ? u"After"_s : id == u"clean" ? u"Clean"_s : u"Pushed"_s));
  }
}

TEST_F(SyncConfirmTest, AMissingRowChangesNothing) {
  startTrace();
  runTask(songs().confirmPushed(u"missing"_s, songFieldsOf(u"M"_s)));
  runTask(setlists().confirmPushed(u"missing"_s, {}));
  runTask(notes().confirmPushed(u"missing"_s, {}));
  // Looks at the statements themselves, so an update that matched no row would be noticed as well.
  for (const QString& statement : traced) {
    EXPECT_FALSE(statement.startsWith(u"UPDATE"_s) || statement.startsWith(u"INSERT"_s)) << statement.toStdString();
  }
}

TEST_F(SyncConfirmTest, ConfirmationsWorkOnSetlistsAndNotesToo) {
  addSetlist({.id = u"l"_s, .pending = true});
  addNote({.id = u"n"_s, .pending = true});
  const ValueMap setlistFields = runTask(setlists().stateOf(u"l"_s))->fields;
  const ValueMap noteFields = runTask(notes().stateOf(u"n"_s))->fields;

  runTask(setlists().confirmPushed(u"l"_s, setlistFields));
  // The pushed body is not the one in the note, so it stays pending, yet its sync time is set.
  runTask(notes().confirmPushed(u"n"_s, with(noteFields, u"body"_s, Value(u"older"_s))));

  EXPECT_EQ(column(u"setlists"_s, u"l"_s, u"pending_sync"_s), SqlValue(0));
  EXPECT_EQ(column(u"notes"_s, u"n"_s, u"pending_sync"_s), SqlValue(1));
  EXPECT_EQ(column(u"notes"_s, u"n"_s, u"synced_at"_s), SqlValue(secs(now())));
}

TEST_F(SyncConfirmTest, DeletedSongsAndSetlistsKeepTheirSyncTimeNotesNever) {
  addSong({.id = u"s"_s, .deleted = true, .syncedAt = kDeletedAt});
  // Deleted, but without a sync time to keep, so the merge below gives it the current one.
  addSong({.id = u"unsynced"_s, .deleted = true});
  addSetlist({.id = u"l"_s, .deleted = true, .syncedAt = kDeletedAt});
  addNote({.id = u"n"_s, .deleted = true, .syncedAt = kDeletedAt});

  const ValueMap songFields = fieldsOf(u"s"_s);
  // Fields and expected fields are the same, so the merge goes through and leaves the song
  // deleted.
  ASSERT_TRUE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(u"s"_s, songFields, songFields))));
  const ValueMap unsynced = fieldsOf(u"unsynced"_s);
  ASSERT_TRUE(runTask(songs().applyMerged(kSyncedBand, mergedWrite(u"unsynced"_s, unsynced, unsynced))));
  const ValueMap setlistFields = runTask(setlists().stateOf(u"l"_s))->fields;
  ASSERT_TRUE(runTask(setlists().applyMerged(kSyncedBand, mergedWrite(u"l"_s, setlistFields, setlistFields))));
  const ValueMap noteFields = runTask(notes().stateOf(u"n"_s))->fields;
  ASSERT_TRUE(runTask(notes().applyMerged(kSyncedBand, mergedWrite(u"n"_s, noteFields, noteFields))));

  EXPECT_EQ(song(u"s"_s, u"synced_at"_s), SqlValue(kDeletedAt));
  EXPECT_EQ(song(u"unsynced"_s, u"synced_at"_s), SqlValue(secs(now())));
  EXPECT_EQ(column(u"setlists"_s, u"l"_s, u"synced_at"_s), SqlValue(kDeletedAt));
  EXPECT_EQ(column(u"notes"_s, u"n"_s, u"synced_at"_s), SqlValue(secs(now())));

  // Moves now() on by 60 seconds, so that a stamp from the confirmations differs from one left by
  // the merges.
  clock.advanceMs(60'000);
  // The merge has already replaced the note's old sync time, so it is put back to see the
  // confirmation replace it too.
  exec(u"UPDATE notes SET synced_at = ? WHERE id = 'n'"_s, {kDeletedAt});
  runTask(songs().confirmPushed(u"s"_s, songFields));
  runTask(setlists().confirmPushed(u"l"_s, setlistFields));
  runTask(notes().confirmPushed(u"n"_s, noteFields));
  EXPECT_EQ(song(u"s"_s, u"synced_at"_s), SqlValue(kDeletedAt));
  EXPECT_EQ(column(u"setlists"_s, u"l"_s, u"synced_at"_s), SqlValue(kDeletedAt));
  EXPECT_EQ(column(u"notes"_s, u"n"_s, u"synced_at"_s), SqlValue(secs(now())));
}

TEST_F(SyncConfirmTest, ALiveMergeOfADeletedSongStampsNow) {
  addSong({.id = u"s"_s, .deleted = true, .syncedAt = kDeletedAt});
  // Still says deleted, as the row does; the merge changes that one field to false.
  const ValueMap stored = fieldsOf(u"s"_s);
  ASSERT_TRUE(
      runTask(songs().applyMerged(kSyncedBand, mergedWrite(u"s"_s, with(stored, u"deleted"_s, Value(false)), stored))));
  // The merged fields decide, not the row as it was: the song is live again, so its old sync time
  // is not kept.
  EXPECT_EQ(song(u"s"_s, u"synced_at"_s), SqlValue(secs(now())));
  EXPECT_EQ(song(u"s"_s, u"deleted"_s), SqlValue(0));
}

}  // namespace
