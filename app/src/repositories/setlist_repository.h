#pragma once

#include "core/stream.h"
#include "db/tables/setlists_table.h"
#include "records/setlist.h"
#include "repositories/database_binding.h"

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

// The one mapping each way between a Setlist and its row. From the row:
// throws FormatError when entries_json is not a JSON array of well-formed
// entries. To the row: the entries in their stored form (each entry's
// toJson), not pending and without a sync base, for the writer to set.
Setlist setlistFromRow(const SetlistData& row);
SetlistData setlistToRow(const Setlist& setlist);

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
class SetlistRepository {
 public:
  virtual ~SetlistRepository() = default;

  // The band's live setlists, newest update first.
  virtual Stream<QList<Setlist>> watchAll(QString bandId) const = 0;
  // How many live setlists the band has; passed on after every change of
  // the table, also when the number stays.
  virtual Stream<qint64> watchActiveCount(QString bandId) const = 0;
  // The band's trash: newest update first, then by name, then by id.
  virtual Stream<QList<Setlist>> watchDeleted(QString bandId) const = 0;
  // The setlist, live or trashed; absent while no row has the id.
  virtual Stream<std::optional<Setlist>> watchById(QString setlistId) const = 0;
  // The latest update time of the band's live setlists, absent when none;
  // an equal value is not passed on again.
  virtual Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const = 0;
  // The setlist, live or trashed; absent when no row has the id.
  virtual QCoro::Task<std::optional<Setlist>> getById(QString setlistId) const = 0;

  // In one transaction: the band's capacity (checked first, so a full band
  // is reported even when a field is also too long), the fields, then the
  // insert of a new live, pending setlist updated now. Gives the setlist
  // with the entries as given (the record of the row written).
  virtual QCoro::Task<Setlist> create(NewSetlist setlist) const = 0;
  // Writes name, entries and updatedBy, updated now, pending, to the row
  // with the setlist's id, live or trashed; band, deleted flag, sync time
  // and base stay. Gives the setlist updated now, also when no row has the
  // id and nothing was written.
  virtual QCoro::Task<Setlist> update(Setlist setlist) const = 0;
  // Moves a live setlist to the trash: deleted, pending, updated now by
  // `userId`, sync time the same instant (trash expiry counts from it). A
  // trashed or unknown setlist is left alone.
  virtual QCoro::Task<> softDelete(QString setlistId, QString userId) const = 0;
  // In one transaction: a trashed setlist is checked against its band's
  // capacity (refused with InputLimitException, staying trashed), then the
  // row, live or trashed, is un-deleted, pending and updated now by
  // `userId`; the sync time stays. Gives the time written, absent for an
  // unknown id.
  virtual QCoro::Task<std::optional<QDateTime>> restore(QString setlistId, QString userId) const = 0;
  // In one transaction: records a purge receipt under the setlist's band,
  // then deletes the row, live or trashed. An unknown id records and
  // deletes nothing.
  virtual QCoro::Task<> purge(QString setlistId) const = 0;
};

// SetlistRepository over the setlists table.
class DriftSetlistRepository : public SetlistRepository {
 public:
  explicit DriftSetlistRepository(DatabaseBinding binding) : binding_(std::move(binding)) {}

  Stream<QList<Setlist>> watchAll(QString bandId) const override;
  Stream<qint64> watchActiveCount(QString bandId) const override;
  Stream<QList<Setlist>> watchDeleted(QString bandId) const override;
  Stream<std::optional<Setlist>> watchById(QString setlistId) const override;
  Stream<std::optional<QDateTime>> watchLatestUpdatedAt(QString bandId) const override;
  QCoro::Task<std::optional<Setlist>> getById(QString setlistId) const override;
  QCoro::Task<Setlist> create(NewSetlist setlist) const override;
  QCoro::Task<Setlist> update(Setlist setlist) const override;
  QCoro::Task<> softDelete(QString setlistId, QString userId) const override;
  QCoro::Task<std::optional<QDateTime>> restore(QString setlistId, QString userId) const override;
  QCoro::Task<> purge(QString setlistId) const override;

 private:
  DatabaseBinding binding_;
};

}  // namespace qv
