/*
 * Checks how DriftSetlistRepository creates, edits, trashes, restores, purges and watches
 * setlists, using a real database. Starting rows come from bulk seeding or raw SQL, and results
 * are read back from the table as well as from the returned records. Two rules run through the
 * tests: a synced band holds at most 400 live setlists, and each change has to leave the right
 * sync columns behind for both live and trashed rows. Purging also leaves a receipt in the
 * settings table, which must appear and vanish together with the delete.
 */
#include "repositories/setlist_repository.h"
#include "core/errors.h"
#include "db/sqlite_errors.h"
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "support/collected.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

class SetlistRepositoryTest : public LibraryFixture {
 protected:
  // A new repository for each call; what carries over between calls is the database alone.
  DriftSetlistRepository setlists() { return DriftSetlistRepository(db()); }

  // A valid setlist with one song in an overridden key and one break, so that a single create
  // covers both kinds of entry in the stored JSON.
  static NewSetlist setlist(const QString& bandId = kSyncedBand, const QString& name = QStringLiteral("Gig")) {
    return NewSetlist{
        .bandId = bandId,
        .entries = {SetlistEntry{.songId = QStringLiteral("s1"), .order = 0, .keyOverride = QStringLiteral("D")},
                    SetlistEntry::breakEntry(QStringLiteral("Pause"), 1)},
        .name = name,
        .updatedBy = QStringLiteral("u1")};
  }
  // Inserts past the repository with fixed marks: editor 'old' and synced_at 3. Finding them
  // unchanged later proves that a call left the row alone. Pending flag and entries are not given,
  // so the column defaults apply; the tests rely on pending being 0.
  void addSetlist(const QString& id, const QString& name, qint64 updatedAt, bool deleted,
                  const QString& bandId = kSyncedBand) {
    exec(QStringLiteral("INSERT INTO setlists (id, band_id, name, updated_at, updated_by, deleted, synced_at) "
                        "VALUES (?, ?, ?, ?, 'old', ?, 3)"),
         {id, bandId, name, updatedAt, deleted}, {QStringLiteral("setlists")});
  }
  SqlValue stored(const QString& id, const char16_t* column) {
    return row(QStringLiteral("setlists"), id).at(QStringView(column).toString());
  }
};

// The cap belongs to synced bands only: with 400 rows present, a local band still takes number
// 401.
TEST_F(SetlistRepositoryTest, ALocalBandTakesAny400thAndMore) {
  seedSetlists(kLocalBand, 400);
  EXPECT_NO_THROW(runTask(setlists().create(setlist(kLocalBand))));
  EXPECT_EQ(count(QStringLiteral("setlists")), 401);
}

// With 399 live rows and 5 trashed ones the create succeeds, so the trash takes up no room. That
// fills the band to exactly 400, and the next create is refused.
TEST_F(SetlistRepositoryTest, ASyncedBandHoldsAtMost400LiveSetlists) {
  seedSetlists(kSyncedBand, 399);
  // Seeded ids are built from the band id, so a second seeding of kSyncedBand would repeat ids
  // already used. The rows are made under another band and then moved over.
  seedSetlists(QStringLiteral("elsewhere"), 5, true);
  exec(QStringLiteral("UPDATE setlists SET band_id = ? WHERE band_id = 'elsewhere'"), {kSyncedBand},
       {QStringLiteral("setlists")});  // trashed ones do not count

  const Setlist created = runTask(setlists().create(setlist()));
  EXPECT_EQ(created.entries.size(), 2);
  EXPECT_EQ(created.entries[0].keyOverride, QStringLiteral("D"));
  EXPECT_EQ(created.entries[1].breakLabel(), QStringLiteral("Pause"));
  EXPECT_EQ(created.updatedAt, now());
  EXPECT_FALSE(created.deleted || created.syncedAt);
  EXPECT_EQ(stored(created.id, u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(created.id, u"deleted"), SqlValue(0));
  EXPECT_TRUE(stored(created.id, u"synced_at").isNull());
  EXPECT_TRUE(stored(created.id, u"sync_base_json").isNull());
  // A break is stored as an ordinary entry whose songId is "break:" plus its label, and an absent
  // key override is left out rather than written as null.
  EXPECT_EQ(
      stored(created.id, u"entries_json"),
      SqlValue(u"[{\"songId\":\"s1\",\"order\":0,\"keyOverride\":\"D\"},{\"songId\":\"break:Pause\",\"order\":1}]"));

  // The name of 121 characters is itself too long, yet the message must be that of the full band:
  // capacity is checked before the fields.
  try {
    runTask(setlists().create(setlist(kSyncedBand, QString(121, u'n'))));
    ADD_FAILURE() << "a 401st setlist was created";
  } catch (const InputLimitException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Setlist limit reached. A synced band holds up to 400 setlists. Move some to "
                                          "Trash to make room."));
  }
  EXPECT_EQ(count(QStringLiteral("setlists"), QStringLiteral("deleted = 0")), 400);
}

// The passed record claims another band, an old time and a live state. The stored row keeps its
// band, trash flag and synced_at, and the time comes from the clock; only name, entries and editor
// are taken from the record.
TEST_F(SetlistRepositoryTest, UpdateKeepsBandTrashAndSyncState) {
  addSetlist(QStringLiteral("t1"), QStringLiteral("Old"), 100, true);
  Setlist edited{.id = QStringLiteral("t1"),
                 .bandId = QStringLiteral("other"),
                 .name = QStringLiteral("New"),
                 .entries = {},
                 .updatedAt = QDateTime::fromSecsSinceEpoch(1, Qt::UTC),
                 .updatedBy = QStringLiteral("u2"),
                 .deleted = false};

  const Setlist written = runTask(setlists().update(edited));

  EXPECT_EQ(written.updatedAt, now());
  EXPECT_EQ(stored(QStringLiteral("t1"), u"name"), SqlValue(u"New"));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"entries_json"), SqlValue(u"[]"));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"updated_by"), SqlValue(u"u2"));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"band_id"), SqlValue(kSyncedBand));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("t1"), u"synced_at"), SqlValue(3));

  // A refused name must leave the previous one in the table.
  edited.name = QString(121, u'n');
  EXPECT_THROW(runTask(setlists().update(edited)), InputLimitException);
  EXPECT_EQ(stored(QStringLiteral("t1"), u"name"), SqlValue(u"New"));

  // For an id without a row the stamped record is still returned, but nothing is inserted.
  edited.id = QStringLiteral("ghost");
  edited.name = QStringLiteral("Ghost");
  EXPECT_EQ(runTask(setlists().update(edited)).updatedAt, now());
  EXPECT_EQ(count(QStringLiteral("setlists")), 1);
}

// Deleting a live setlist sets synced_at to the current time along with updated_at, and marks it
// pending. One already in the trash is not touched at all: it keeps time 100, editor 'old',
// synced_at 3 and a clear pending flag.
TEST_F(SetlistRepositoryTest, SoftDeleteStampsTheSyncTimeAndLeavesTheTrashAlone) {
  addSetlist(QStringLiteral("live"), QStringLiteral("Live"), 100, false);
  addSetlist(QStringLiteral("trashed"), QStringLiteral("Trashed"), 100, true);

  runTask(setlists().softDelete(QStringLiteral("live"), QStringLiteral("u2")));
  runTask(setlists().softDelete(QStringLiteral("trashed"), QStringLiteral("u2")));

  EXPECT_EQ(stored(QStringLiteral("live"), u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("live"), u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("live"), u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(QStringLiteral("live"), u"synced_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(QStringLiteral("live"), u"updated_by"), SqlValue(u"u2"));
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"updated_at"), SqlValue(100));
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"updated_by"), SqlValue(u"old"));
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"synced_at"), SqlValue(3));
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"pending_sync"), SqlValue(0));
}

// Bringing a trashed setlist back adds a live one, so a band at 400 refuses it and the row stays
// trashed. Restoring one that is already live adds none, so it passes even in a full band.
TEST_F(SetlistRepositoryTest, RestoreChecksTheCapacityOfTrashedSetlistsOnly) {
  seedSetlists(kSyncedBand, 400);
  addSetlist(QStringLiteral("trashed"), QStringLiteral("Trashed"), 100, true);

  EXPECT_THROW(runTask(setlists().restore(QStringLiteral("trashed"), QStringLiteral("u2"))), InputLimitException);
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"deleted"), SqlValue(1));

  // With the clock moved on, a stamp equal to now() has to come from the restore and not from the
  // seeding.
  clock.advanceMs(5000);
  EXPECT_EQ(runTask(setlists().restore(QStringLiteral("set-band-synced-1"), QStringLiteral("u2"))), now());
  EXPECT_EQ(stored(QStringLiteral("set-band-synced-1"), u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(QStringLiteral("set-band-synced-1"), u"pending_sync"), SqlValue(1));
  // An unknown id gives nullopt instead of an error, which lets a caller tell it from a restore
  // that took place.
  EXPECT_EQ(runTask(setlists().restore(QStringLiteral("ghost"), QStringLiteral("u2"))), std::nullopt);

  // Trashing one live setlist brings the count to 399, so the restore refused above now fits.
  runTask(setlists().softDelete(QStringLiteral("set-band-synced-1"), QStringLiteral("u2")));
  EXPECT_EQ(runTask(setlists().restore(QStringLiteral("trashed"), QStringLiteral("u3"))), now());
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"deleted"), SqlValue(0));
  EXPECT_EQ(stored(QStringLiteral("trashed"), u"synced_at"), SqlValue(3));
}

// A purge removes the row for good, even a live one, and notes its id in a setting kept per band.
// An id without a row must neither add a setting nor alter the receipts.
TEST_F(SetlistRepositoryTest, PurgeRecordsAReceiptThenDeletesLiveOrTrashed) {
  addSetlist(QStringLiteral("live"), QStringLiteral("Live"), 100, false);
  runTask(setlists().purge(QStringLiteral("live")));
  EXPECT_EQ(count(QStringLiteral("setlists")), 0);
  const std::optional<QString> receipts = storedSetting(QStringLiteral("sync.purged.") + kSyncedBand);
  ASSERT_TRUE(receipts);
  // The id is sought in quotes and followed by a colon, that is, as a key of the stored JSON.
  EXPECT_TRUE(receipts->contains(QStringLiteral("\"live\":"))) << receipts->toStdString();

  const qint64 settings = count(QStringLiteral("settings"), QStringLiteral("1"));
  runTask(setlists().purge(QStringLiteral("ghost")));
  EXPECT_EQ(count(QStringLiteral("settings"), QStringLiteral("1")), settings);
  EXPECT_EQ(storedSetting(QStringLiteral("sync.purged.") + kSyncedBand), receipts);
}

// The receipt and the delete share a transaction. The trigger makes the delete fail, and no
// receipt may survive, or the settings would record a purge of a setlist that still exists.
TEST_F(SetlistRepositoryTest, AFailingDeleteLeavesNoReceipt) {
  addSetlist(QStringLiteral("live"), QStringLiteral("Live"), 100, false);
  exec(
      QStringLiteral("CREATE TRIGGER refuse_delete BEFORE DELETE ON setlists BEGIN "
                     "SELECT RAISE(ABORT, 'refused by test'); END"));
  EXPECT_THROW(runTask(setlists().purge(QStringLiteral("live"))), SqliteError);
  EXPECT_EQ(storedSetting(QStringLiteral("sync.purged.") + kSyncedBand), std::nullopt);
}

// The trash is ordered newest first, then by name, then by id: d has time 300, c comes next as
// "Alpha", and a and b tie on both time and name. b is inserted before a, so insertion order
// cannot explain the result.
TEST_F(SetlistRepositoryTest, Watches) {
  addSetlist(QStringLiteral("b"), QStringLiteral("Same"), 200, true);
  addSetlist(QStringLiteral("a"), QStringLiteral("Same"), 200, true);
  addSetlist(QStringLiteral("c"), QStringLiteral("Alpha"), 200, true);
  addSetlist(QStringLiteral("d"), QStringLiteral("Newest"), 300, true);

  Collected<QList<Setlist>> trash(setlists().watchDeleted(kSyncedBand));
  EXPECT_EQ(idsOf(trash.waitFor(1)),
            (QStringList{QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));

  // Only trashed rows exist so far, so the latest time is empty and the live count 0.
  Collected<std::optional<QDateTime>> latest(setlists().watchLatestUpdatedAt(kSyncedBand));
  EXPECT_EQ(latest.waitFor(1), std::nullopt);
  Collected<qint64> live(setlists().watchActiveCount(kSyncedBand));
  EXPECT_EQ(live.waitFor(1), 0);
  Collected<std::optional<Setlist>> byId(setlists().watchById(QStringLiteral("e")));
  EXPECT_EQ(byId.waitFor(1).has_value(), false);

  addSetlist(QStringLiteral("e"), QStringLiteral("Live"), 150, false);
  EXPECT_EQ(latest.waitFor(2), QDateTime::fromSecsSinceEpoch(150, Qt::UTC));
  EXPECT_EQ(live.waitFor(2), 1);
  EXPECT_EQ(byId.waitFor(2)->name, QStringLiteral("Live"));

  // f is older than e, so it raises the count to 2 while the latest time stays at 150.
  addSetlist(QStringLiteral("f"), QStringLiteral("Older"), 100, false);
  EXPECT_EQ(live.waitFor(3), 2);
  // A rename changes neither result, but the count emits its 2 again as a fourth value, whereas
  // the latest time passes on only changes and stays at two values.
  exec(QStringLiteral("UPDATE setlists SET name = 'Renamed' WHERE id = 'f'"), {}, {QStringLiteral("setlists")});
  EXPECT_EQ(live.waitFor(4), 2);
  EXPECT_EQ(latest.values.size(), 2);

  Collected<QList<Setlist>> all(setlists().watchAll(kSyncedBand));
  EXPECT_EQ(idsOf(all.waitFor(1)), (QStringList{QStringLiteral("e"), QStringLiteral("f")}));
}

// The planted entry has no songId. Such a row is reported as an error, not skipped or read as an
// empty list: getById() throws, and the watch delivers the failure through its error callback.
TEST_F(SetlistRepositoryTest, UnreadableEntriesFailTheRead) {
  addSetlist(QStringLiteral("s"), QStringLiteral("S"), 100, false);
  exec(QStringLiteral("UPDATE setlists SET entries_json = '[{\"order\":1}]'"), {}, {QStringLiteral("setlists")});
  EXPECT_THROW(runTask(setlists().getById(QStringLiteral("s"))), FormatError);
  Collected<QList<Setlist>> all(setlists().watchAll(kSyncedBand));
  pumpUntil([&] { return !all.errors.isEmpty(); });
}

}  // namespace
