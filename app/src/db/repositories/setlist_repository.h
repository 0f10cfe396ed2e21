#pragma once

#include "core/stream.h"
#include "db/repositories/database_binding.h"
#include "repository/models/setlist.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace qv {

// What a new setlist is made of.
struct NewSetlist {
  QString bandId{};
  QList<SetlistEntry> entries{};
  QString name{};
  QString updatedBy{};
};

// A band's setlists ("setlists"). Every write stamps one wholeSecondNow
// reading and the given user and raises the pending-sync flag (only the
// setlist sync store clears it); deleted setlists stay in the trash until
// purged. Field limits throw InputLimitException before anything is
// written; a synced band holds at most 400 live setlists.
//
// UI thread. Holds only its binding; operations keep nothing of it once
// they suspend, and its transactions are savepoints of a running one when
// bound to it. Watches read the database itself and emit on listen and
// after every commit that wrote the table. Stored entries that cannot be
// read fail the read or arrive as the watch's error; nothing is repaired.
// Database errors reach the caller unchanged.
class DriftSetlistRepository {
 public:
  explicit DriftSetlistRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  // The band's live setlists, newest update first.
  Stream<QList<Setlist>> watchAll(QString bandId) const;
  // How many live setlists the band has; passed on after every change of
  // the table, also when the number stays.
  Stream<qint64> watchActiveCount(QString bandId) const;
  // The band's trash: newest update first, then by name, then by id.
  Stream<QList<Setlist>> watchDeleted(QString bandId) const;
  // The setlist, live or trashed; absent while no row has the id.
  Stream<std::optional<Setlist>> watchById(QString setlistId) const;
  // The latest update time of the band's live setlists, absent when none;
  // an equal value is not passed on again.
  Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const;
  // The setlist, live or trashed; absent when no row has the id.
  QCoro::Task<std::optional<Setlist>> getById(QString setlistId) const;

  // In one transaction: the band's capacity (checked first, so a full band
  // is reported even when a field is also too long), the fields, then the
  // insert of a new live, pending setlist updated now. Gives the setlist
  // with the entries as given.
  QCoro::Task<Setlist> create(NewSetlist setlist) const;
  // Writes name, entries and updatedBy, updated now, pending, to the row
  // with the setlist's id, live or trashed; band, deleted flag, sync time
  // and base stay. Gives the setlist updated now, also when no row has the
  // id and nothing was written.
  QCoro::Task<Setlist> update(Setlist setlist) const;
  // Moves a live setlist to the trash: deleted, pending, updated now by
  // `userId`, sync time the same instant (trash expiry counts from it). A
  // trashed or unknown setlist is left alone.
  QCoro::Task<> softDelete(QString setlistId, QString userId) const;
  // In one transaction: a trashed setlist is checked against its band's
  // capacity (refused with InputLimitException, staying trashed), then the
  // row, live or trashed, is un-deleted, pending and updated now by
  // `userId`; the sync time stays. Gives the time written, absent for an
  // unknown id.
  QCoro::Task<std::optional<QDateTime>> restore(QString setlistId, QString userId) const;
  // In one transaction: records a purge receipt under the setlist's band,
  // then deletes the row, live or trashed. An unknown id records and
  // deletes nothing.
  QCoro::Task<> purge(QString setlistId) const;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
