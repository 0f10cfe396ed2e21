/*
 * Exercises DriftNoteRepository against a real SQLite table, checking both the records it returns
 * and the rows it leaves behind. Rows are mostly planted with raw SQL, so that ownership, trash
 * and sync columns can hold states that a create call does not produce, and are read back column
 * by column after the call. The owner operations hinge on one combination: a note that is neither
 * pending nor ever synced counts as held back from sync. Watches are opened before further
 * inserts, so the later values show what a change to the table makes them emit.
 */
#include "repositories/note_repository.h"
#include "db/sqlite_errors.h"
#include "fakes/library_fixture.h"
#include "records/entity_limits.h"
#include "support/collected.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// Two member ids: in most tests kA is the owner or the adopting user, and kB the other member or
// the editor.
const QString kA = QStringLiteral("A");
const QString kB = QStringLiteral("B");

class NoteRepositoryTest : public LibraryFixture {
 protected:
  // Builds a fresh repository for each call. The rows live in db(), so separate calls within a
  // test still work on the same notes.
  DriftNoteRepository notes() { return DriftNoteRepository(db()); }

  // One row for add(). The tests fill it with designated initializers, which C++ requires in
  // declaration order, so moving a field here breaks their compilation. The defaults describe a
  // live band note in kSyncedBand that is not pending and was never synced, which is exactly the
  // state resumeSyncForOwner() picks up.
  struct StoredNote {
    QString id;
    QString member;
    QString visibility = QStringLiteral("band");
    qint64 updatedAt = 100;
    bool deleted = false;
    bool pending = false;
    // Left empty, it is stored as NULL, meaning never synced.
    std::optional<qint64> syncedAt{};
    QString bandId = kSyncedBand;
    QString songId = QStringLiteral("s1");
  };
  // Writes the row past the repository, so no limit check or stamp applies: updated_by is 'old'
  // and the body 'b', values the tests later look for to prove a row was not restamped. The last
  // argument names the table written; BandWatches relies on its open watches noticing these
  // inserts.
  void add(const StoredNote& n) {
    exec(QStringLiteral("INSERT INTO notes (id, band_id, song_id, member_id, visibility, body, updated_at, "
                        "updated_by, deleted, pending_sync, synced_at) VALUES (?, ?, ?, ?, ?, 'b', ?, 'old', ?, ?, ?)"),
         {n.id, n.bandId, n.songId, n.member, n.visibility, n.updatedAt, n.deleted, n.pending,
          n.syncedAt ? SqlValue(*n.syncedAt) : SqlValue()},
         {QStringLiteral("notes")});
  }
  // Reads one column of a note straight from the table. Since row() fails the test for an unknown
  // id, it also proves that the note exists.
  SqlValue stored(const QString& id, const char16_t* column) {
    return row(QStringLiteral("notes"), id).at(QStringView(column).toString());
  }
  // A note by kA with no anchor fields set, so a test that needs an anchor adds it itself.
  NewNote newNote(const QString& body = QStringLiteral("Watch the bridge")) {
    return NewNote{.bandId = kSyncedBand,
                   .body = body,
                   .memberId = kA,
                   .songId = QStringLiteral("s1"),
                   .updatedBy = kA,
                   .visibility = NoteVisibility::Band};
  }
};

// A private note shows for its owner alone, and trashed notes and those of other songs stay out.
// The order is oldest first by updatedAt: 100, 200, 300 gives b-band, a-band, a-private for kA.
// The one-off list and the watch must agree for each viewer.
TEST_F(NoteRepositoryTest, WhoSeesWhichNote) {
  add({.id = QStringLiteral("a-private"), .member = kA, .visibility = QStringLiteral("private"), .updatedAt = 300});
  // The odd band id shows that the song and the viewer decide what is listed, not the band.
  add({.id = QStringLiteral("a-band"), .member = kA, .updatedAt = 200, .bandId = QStringLiteral("any band")});
  add({.id = QStringLiteral("b-band"), .member = kB, .updatedAt = 100});
  add({.id = QStringLiteral("a-trashed"), .member = kA, .deleted = true});
  add({.id = QStringLiteral("other-song"), .member = kA, .songId = QStringLiteral("s2")});

  struct Case {
    QString viewer;
    QStringList seen;
  };
  for (const Case& c : QList<Case>{
           {kA, {QStringLiteral("b-band"), QStringLiteral("a-band"), QStringLiteral("a-private")}},
           {kB, {QStringLiteral("b-band"), QStringLiteral("a-band")}},
           {QStringLiteral("local-user"), {QStringLiteral("b-band"), QStringLiteral("a-band")}},
       }) {
    SCOPED_TRACE(c.viewer.toStdString());
    EXPECT_EQ(idsOf(runTask(notes().listForSong(c.viewer, QStringLiteral("s1")))), c.seen);
    Collected<QList<Note>> watched(notes().watchForSong(c.viewer, QStringLiteral("s1")));
    EXPECT_EQ(idsOf(watched.waitFor(1)), c.seen);
  }
}

// The body limit is inclusive: 2000 characters are stored, 2001 are refused before a row is
// written.
TEST_F(NoteRepositoryTest, CreateChecksTheBodyAndStoresAnUnanchoredNote) {
  EXPECT_THROW(runTask(notes().create(newNote(QString(2001, u'x')))), InputLimitException);
  EXPECT_EQ(count(QStringLiteral("notes")), 0);

  const Note created = runTask(notes().create(newNote(QString(2000, u'x'))));
  EXPECT_EQ(created.body.size(), 2000);
  EXPECT_EQ(created.updatedAt, now());
  EXPECT_EQ(created.visibility, NoteVisibility::Band);
  EXPECT_FALSE(created.deleted);
  EXPECT_TRUE(stored(created.id, u"line_anchor").isNull());
  EXPECT_TRUE(stored(created.id, u"anchor_text").isNull());
  // Unlike the other two anchor columns, the occurrence of an unanchored note is 0 rather than
  // NULL.
  EXPECT_EQ(stored(created.id, u"anchor_occurrence"), SqlValue(0));
  EXPECT_EQ(stored(created.id, u"visibility"), SqlValue(u"band"));
  EXPECT_EQ(stored(created.id, u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(created.id, u"deleted"), SqlValue(0));
  EXPECT_TRUE(stored(created.id, u"synced_at").isNull());
}

// An update replaces the content, anchor, visibility and editor, stamps the time and marks the
// note pending. The owner, the trash flag and synced_at stay as stored, whatever the passed record
// says.
TEST_F(NoteRepositoryTest, UpdateWritesTheAnchorAsGivenAndKeepsOwnerAndSyncState) {
  NewNote anchored = newNote();
  anchored.lineAnchor = 4;
  anchored.anchorText = QStringLiteral("verse");
  anchored.anchorOccurrence = 1;
  const Note created = runTask(notes().create(anchored));
  // Puts the row into a state that differs from the record held in `created`: trashed, synced at
  // 9, not pending. Without this the checks below could not tell a column that was kept from one
  // rewritten out of the record.
  exec(QStringLiteral("UPDATE notes SET pending_sync = 0, synced_at = 9, deleted = 1 WHERE id = ?"), {created.id});
  // Moves time on by 3 seconds, so the updated_at check cannot pass on the stamp left by create().
  clock.advanceMs(3000);

  // An in_place Clearable is a given value that holds nothing, so it empties the anchor field;
  // leaving the field out would not ask for a change.
  Note edited = created.copyWith({.visibility = NoteVisibility::Private,
                                  .lineAnchor = Clearable<qint64>(std::in_place),
                                  .anchorText = Clearable<QString>(std::in_place),
                                  .anchorOccurrence = 0,
                                  .body = QStringLiteral("New"),
                                  .updatedBy = kB});
  // Tries to hand the note to kB; the stored member_id must still be kA.
  edited.memberId = kB;
  const Note written = runTask(notes().update(edited));

  EXPECT_EQ(written.updatedAt, now());
  EXPECT_TRUE(stored(created.id, u"line_anchor").isNull());
  EXPECT_TRUE(stored(created.id, u"anchor_text").isNull());
  EXPECT_EQ(stored(created.id, u"visibility"), SqlValue(u"private"));
  EXPECT_EQ(stored(created.id, u"body"), SqlValue(u"New"));
  EXPECT_EQ(stored(created.id, u"updated_by"), SqlValue(kB));
  EXPECT_EQ(stored(created.id, u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(created.id, u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(created.id, u"member_id"), SqlValue(kA));
  EXPECT_EQ(stored(created.id, u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(created.id, u"synced_at"), SqlValue(9));

  // An unknown id is no error: the record comes back, but no row is inserted. The body limit is
  // still enforced for such an id.
  edited.id = QStringLiteral("ghost");
  EXPECT_EQ(runTask(notes().update(edited)).id, QStringLiteral("ghost"));
  EXPECT_EQ(count(QStringLiteral("notes")), 1);
  edited.body = QString(2001, u'x');
  EXPECT_THROW(runTask(notes().update(edited)), InputLimitException);
}

// Deleting a note that is already in the trash stamps time and editor again and marks it pending,
// while synced_at keeps its 7. Setlists behave differently: there a second delete changes nothing.
TEST_F(NoteRepositoryTest, SoftDeleteStampsATrashedNoteAgain) {
  add({.id = QStringLiteral("n"), .member = kA, .deleted = true, .syncedAt = 7});
  runTask(notes().softDelete(QStringLiteral("n"), kB));
  EXPECT_EQ(stored(QStringLiteral("n"), u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("n"), u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("n"), u"updated_at"), SqlValue(secs(now())));
  EXPECT_EQ(stored(QStringLiteral("n"), u"updated_by"), SqlValue(kB));
  EXPECT_EQ(stored(QStringLiteral("n"), u"synced_at"), SqlValue(7));
}

// Of the six notes only held and held-trashed qualify: owned by kA, in a listed band, not pending
// and without synced_at. Trash does not exclude a note. Afterwards three rows are pending, the two
// resumed ones plus the one that was pending already.
TEST_F(NoteRepositoryTest, ResumeSyncCountsOnlyTheOwnersQuarantinedNotes) {
  add({.id = QStringLiteral("held"), .member = kA});
  add({.id = QStringLiteral("held-trashed"), .member = kA, .deleted = true});
  add({.id = QStringLiteral("synced-once"), .member = kA, .syncedAt = 5});
  add({.id = QStringLiteral("pending"), .member = kA, .pending = true});
  add({.id = QStringLiteral("other-owner"), .member = kB});
  add({.id = QStringLiteral("other-band"), .member = kA, .bandId = QStringLiteral("unlisted")});
  startTrace();
  // With no bands the answer is 0 without any SQL being run. Tracing starts after the inserts so
  // that they do not fill the trace.
  EXPECT_EQ(runTask(notes().resumeSyncForOwner({}, kA)), 0);
  EXPECT_TRUE(traced.isEmpty());

  EXPECT_EQ(runTask(notes().resumeSyncForOwner({kSyncedBand, kLocalBand}, kA)), 2);
  EXPECT_EQ(count(QStringLiteral("notes"), QStringLiteral("pending_sync = 1")), 3);
  EXPECT_EQ(stored(QStringLiteral("held-trashed"), u"pending_sync"), SqlValue(1));
  // Resuming only raises the pending flag; time and editor stay those of the last real edit.
  EXPECT_EQ(stored(QStringLiteral("held"), u"updated_at"), SqlValue(100));
  EXPECT_EQ(stored(QStringLiteral("held"), u"updated_by"), SqlValue(u"old"));
}

// With an empty foreign list, each note of the band not owned by kA goes to kA and becomes
// pending, trashed or synced before alike. Here that is local and b, so 2. The note kA already
// owns is neither counted nor marked, and other bands are left alone.
TEST_F(NoteRepositoryTest, ReassignWithoutForeignUsersAdoptsEveryOtherNote) {
  add({.id = QStringLiteral("local"), .member = QStringLiteral("local-user"), .deleted = true});
  add({.id = QStringLiteral("b"), .member = kB, .syncedAt = 4});
  add({.id = QStringLiteral("mine"), .member = kA});
  add({.id = QStringLiteral("elsewhere"), .member = kB, .bandId = kLocalBand});

  const NoteReassignment result = runTask(notes().reassignOwner(kSyncedBand, kA, {}));

  EXPECT_EQ(result.adopted, 2);
  EXPECT_EQ(result.quarantined, 0);
  for (const QString& id : {QStringLiteral("local"), QStringLiteral("b")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(stored(id, u"member_id"), SqlValue(kA));
    EXPECT_EQ(stored(id, u"pending_sync"), SqlValue(1));
    EXPECT_EQ(stored(id, u"updated_at"), SqlValue(100));
    EXPECT_EQ(stored(id, u"updated_by"), SqlValue(u"old"));
  }
  EXPECT_EQ(stored(QStringLiteral("local"), u"deleted"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("b"), u"synced_at"), SqlValue(4));
  EXPECT_EQ(stored(QStringLiteral("mine"), u"pending_sync"), SqlValue(0));
  EXPECT_EQ(stored(QStringLiteral("elsewhere"), u"member_id"), SqlValue(kB));
}

// Notes of a listed foreign user keep their owner and lose the pending flag; the rest are adopted
// as before. The count covers f-held too, although its flag was already 0, so it tells how many
// notes are held, not how many changed.
TEST_F(NoteRepositoryTest, ReassignQuarantinesForeignUsersNotes) {
  const QString f = QStringLiteral("F");
  add({.id = QStringLiteral("f-pending"), .member = f, .pending = true});
  add({.id = QStringLiteral("f-held"), .member = f});
  add({.id = QStringLiteral("local"), .member = QStringLiteral("local-user")});

  const NoteReassignment result = runTask(notes().reassignOwner(kSyncedBand, kA, {f}));

  EXPECT_EQ(result.quarantined, 2);
  EXPECT_EQ(result.adopted, 1);
  for (const QString& id : {QStringLiteral("f-pending"), QStringLiteral("f-held")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_EQ(stored(id, u"member_id"), SqlValue(f));
    EXPECT_EQ(stored(id, u"pending_sync"), SqlValue(0));
    EXPECT_EQ(stored(id, u"updated_at"), SqlValue(100));
  }
  EXPECT_EQ(stored(QStringLiteral("local"), u"member_id"), SqlValue(kA));
}

// Quarantine and adoption form one transaction. The trigger fires only for an update that sets
// member_id, so it stops the adoption step. The foreign note must then be pending again; a 0 here
// would mean the quarantine had been committed on its own.
TEST_F(NoteRepositoryTest, AFailingAdoptionUndoesTheQuarantine) {
  add({.id = QStringLiteral("f"), .member = QStringLiteral("F"), .pending = true});
  add({.id = QStringLiteral("local"), .member = QStringLiteral("local-user")});
  exec(
      QStringLiteral("CREATE TRIGGER refuse_adoption BEFORE UPDATE OF member_id ON notes BEGIN "
                     "SELECT RAISE(ABORT, 'refused by test'); END"));

  EXPECT_THROW(runTask(notes().reassignOwner(kSyncedBand, kA, {QStringLiteral("F")})), SqliteError);
  EXPECT_EQ(stored(QStringLiteral("f"), u"pending_sync"), SqlValue(1));
}

// Rekeying swaps the member id and nothing else: the pending flag and updated_at stay, and trashed
// notes move too. Only old and old-2 match both the band and the old id, hence 2.
TEST_F(NoteRepositoryTest, RekeyMovesOnlyTheOldIdsNotesOfTheBand) {
  add({.id = QStringLiteral("old"), .member = QStringLiteral("old-uid"), .deleted = true, .pending = true});
  add({.id = QStringLiteral("old-2"), .member = QStringLiteral("old-uid")});
  add({.id = QStringLiteral("other-owner"), .member = kB});
  add({.id = QStringLiteral("other-band"), .member = QStringLiteral("old-uid"), .bandId = kLocalBand});

  EXPECT_EQ(runTask(notes().rekeyOwner(kSyncedBand, QStringLiteral("old-uid"), kA)), 2);

  EXPECT_EQ(stored(QStringLiteral("old"), u"member_id"), SqlValue(kA));
  EXPECT_EQ(stored(QStringLiteral("old"), u"pending_sync"), SqlValue(1));
  EXPECT_EQ(stored(QStringLiteral("old-2"), u"member_id"), SqlValue(kA));
  EXPECT_EQ(stored(QStringLiteral("old-2"), u"pending_sync"), SqlValue(0));
  EXPECT_EQ(stored(QStringLiteral("old-2"), u"updated_at"), SqlValue(100));
  EXPECT_EQ(stored(QStringLiteral("other-owner"), u"member_id"), SqlValue(kB));
  EXPECT_EQ(stored(QStringLiteral("other-band"), u"member_id"), SqlValue(u"old-uid"));
}

// watchAll gives the band's live notes newest first, including private ones of any member. The
// latest time ignores trash, so it starts at 200 although a trashed note carries 900, and a band
// without notes gives nullopt.
TEST_F(NoteRepositoryTest, BandWatches) {
  add({.id = QStringLiteral("older"), .member = kA, .updatedAt = 100});
  add({.id = QStringLiteral("newer"), .member = kB, .visibility = QStringLiteral("private"), .updatedAt = 200});
  add({.id = QStringLiteral("trashed"), .member = kA, .updatedAt = 900, .deleted = true});

  Collected<QList<Note>> all(notes().watchAll(kSyncedBand));
  EXPECT_EQ(idsOf(all.waitFor(1)), (QStringList{QStringLiteral("newer"), QStringLiteral("older")}));
  Collected<std::optional<QDateTime>> latest(notes().watchLatestUpdatedAt(kSyncedBand));
  EXPECT_EQ(latest.waitFor(1), QDateTime::fromSecsSinceEpoch(200, Qt::UTC));
  Collected<std::optional<QDateTime>> none(notes().watchLatestUpdatedAt(kLocalBand));
  EXPECT_EQ(none.waitFor(1), std::nullopt);

  // Another note at 200 leaves the maximum as it was, so it must not produce a value. The second
  // value is therefore the 300 of the next insert, and there are two in total.
  add({.id = QStringLiteral("same"), .member = kA, .updatedAt = 200});
  add({.id = QStringLiteral("newest"), .member = kA, .updatedAt = 300});
  EXPECT_EQ(latest.waitFor(2), QDateTime::fromSecsSinceEpoch(300, Qt::UTC));
  EXPECT_EQ(latest.values.size(), 2);
}

}  // namespace
