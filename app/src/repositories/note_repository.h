#pragma once

#include "core/stream.h"
#include "db/tables/notes_table.h"
#include "records/note.h"
#include "repositories/database_binding.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

// What a new note is made of; without an anchor the note is pinned to no
// chart line.
struct NewNote {
  QString bandId{};
  QString body{};
  // The owner's user id ("local-user" before sign-in).
  QString memberId{};
  QString songId{};
  QString updatedBy{};
  NoteVisibility visibility = NoteVisibility::Private;
  std::optional<qint64> lineAnchor{};
  std::optional<QString> anchorText{};
  qint64 anchorOccurrence = 0;
};

// What reassignOwner changed.
struct NoteReassignment {
  // Notes moved to the new owner and marked pending.
  qint64 adopted = 0;
  // Notes of the foreign users, held back from sync (not pending).
  qint64 quarantined = 0;
};

// The one mapping each way between a Note and its row; to the row, not
// pending and never synced, for the writer to set.
Note noteFromRow(const NoteData& row);
NoteData noteToRow(const Note& note);

// The members' notes on songs ("notes"). A note is seen by its owner, and
// by everyone when its visibility is band. Edits stamp one wholeSecondNow
// reading and raise the pending-sync flag (only the note sync store clears
// it, and the quarantine of reassignOwner). The ownership operations change
// the owner (member_id) and the flag, never the stamps.
//
// UI thread. Holds only its binding; operations keep nothing of it once
// they suspend, and reassignOwner's transaction is a savepoint of a running
// one when bound to it. Watches read the database itself and emit on listen
// and after every commit that wrote the table. Database errors reach the
// caller unchanged; unknown ids are no error.
class NoteRepository {
 public:
  virtual ~NoteRepository() = default;

  // Every live note of the band, of all owners, newest update first.
  virtual Stream<QList<Note>> watchAll(QString bandId) const = 0;
  // The live notes of the song that `viewerId` may see (their own, and band
  // notes of anyone), oldest first; the band plays no part.
  virtual QCoro::Task<QList<Note>> listForSong(QString viewerId, QString songId) const = 0;
  virtual Stream<QList<Note>> watchForSong(QString viewerId, QString songId) const = 0;
  // The latest update time of the band's live notes, absent when none; an
  // equal value is not passed on again.
  virtual Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const = 0;

  // Inserts a new live, pending note updated now; a body over 2000
  // characters throws InputLimitException first. Gives the note (the
  // record of the row written).
  virtual QCoro::Task<Note> create(NewNote note) const = 0;
  // Writes visibility, anchor (an absent line or text as NULL), body and
  // updatedBy, updated now, pending; band, song, owner, deleted flag, sync
  // time and base stay. Gives the note updated now, also when no row has
  // the id and nothing was written.
  virtual QCoro::Task<Note> update(Note note) const = 0;
  // Trashes the note, a trashed one again too: deleted, pending, updated
  // now by `userId`; the sync time stays.
  virtual QCoro::Task<> softDelete(QString noteId, QString userId) const = 0;

  // Marks pending the owner's never-synced, not pending notes (trashed ones
  // too) in the listed bands: the ones a quarantine held back. Gives how
  // many; an empty list gives 0 without touching the database.
  virtual QCoro::Task<qint64> resumeSyncForOwner(QStringList bandIds, QString ownerId) const = 0;
  // In one transaction over the band's notes, trashed ones included: the
  // notes of `foreignIds` stop being pending and stay theirs (quarantined),
  // then every other note not owned by `newOwnerId` becomes theirs and
  // pending (adopted). A failure undoes both steps.
  virtual QCoro::Task<NoteReassignment> reassignOwner(QString bandId, QString newOwnerId,
                                                      QSet<QString> foreignIds) const = 0;
  // Gives the band's notes of `oldId`, trashed ones included, to `newId`;
  // flag and stamps stay. Gives how many.
  virtual QCoro::Task<qint64> rekeyOwner(QString bandId, QString oldId, QString newId) const = 0;
};

// The library database's NoteRepository.
class DriftNoteRepository final : public NoteRepository {
 public:
  explicit DriftNoteRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  Stream<QList<Note>> watchAll(QString bandId) const override;
  QCoro::Task<QList<Note>> listForSong(QString viewerId, QString songId) const override;
  Stream<QList<Note>> watchForSong(QString viewerId, QString songId) const override;
  Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const override;
  QCoro::Task<Note> create(NewNote note) const override;
  QCoro::Task<Note> update(Note note) const override;
  QCoro::Task<> softDelete(QString noteId, QString userId) const override;
  QCoro::Task<qint64> resumeSyncForOwner(QStringList bandIds, QString ownerId) const override;
  QCoro::Task<NoteReassignment> reassignOwner(QString bandId, QString newOwnerId,
                                              QSet<QString> foreignIds) const override;
  QCoro::Task<qint64> rekeyOwner(QString bandId, QString oldId, QString newId) const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
