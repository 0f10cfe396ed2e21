/*
 * Keeps setlists as rows of one table and turns the rows back into records for watches, single
 * reads and writes. Reads decode rows through setlistFromRow, while create and update build a row
 * with setlistToRow, raise its pending flag and answer with the record mapped back from that row.
 * Create, restore and purge run a file-local coroutine inside a transaction because each pairs a
 * read or a check with a write. Update and softDelete are one statement each and need none.
 */
#include "repositories/setlist_repository.h"

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "records/entity_limits.h"
#include "repositories/band_capacity.h"
#include "repositories/band_rows.h"
#include "repositories/json_codec.h"
#include "repositories/live_aggregates.h"
#include "repositories/new_id.h"
#include "repositories/purge_receipts.h"
#include "repositories/record_lists.h"
#include "repositories/row_columns.h"
#include "repositories/row_reads.h"
#include "repositories/settings_repository.h"
#include "repositories/watch_on_worker.h"

namespace qv {
namespace {

// Into or out of the trash by `userId` at `now`, pending.
SetlistsCompanion movedBy(const QString& userId, const QDateTime& now, bool deleted) {
  // Columns not assigned here stay absent from the change set and keep their stored value. That is
  // why a restore leaves syncedAt as it was, while softDelete adds it itself.
  SetlistsCompanion changes;
  changes.updatedAt = now;
  changes.updatedBy = userId;
  changes.deleted = deleted;
  changes.pendingSync = true;
  return changes;
}

QList<Setlist> setlistsFromRows(const QList<SetlistData>& rows) { return recordsFrom(rows, setlistFromRow); }

// The transaction and the setlist are taken by value, so the coroutine frame owns them across each
// suspension. A throw from the capacity check or the field limits comes before the insert, so no
// row is written.
QCoro::Task<Setlist> insertSetlist(AppDatabase* database, Transaction tx, NewSetlist setlist) {
  const QString id = newRecordId();
  auto capacity = ensureCloudBandCapacity(*database, tx, setlist.bandId, 1, true);
  co_await capacity;
  const QDateTime now = wholeSecondNow();
  validateSetlistFields(setlist.entries, setlist.name);
  SetlistData row = setlistToRow(Setlist{
      .id = id,
      .bandId = setlist.bandId,
      .name = setlist.name,
      .entries = setlist.entries,
      .updatedAt = now,
      .updatedBy = setlist.updatedBy,
  });
  row.pendingSync = true;
  auto insert = insertRow(tx, setlists(), row.toCompanion());
  co_await insert;
  co_return setlistFromRow(row);
}

// The binding is a copy in the coroutine frame, so the task never reaches back into the repository
// that started it. The record returned is built from the argument, not read back: if the caller
// passes deleted as false for a trashed row, the result says false while the stored row stays
// trashed.
QCoro::Task<Setlist> updateSetlist(DatabaseBinding binding, Setlist setlist) {
  const SetlistsTable& t = setlists();
  const QDateTime now = wholeSecondNow();
  validateSetlistFields(setlist.entries, setlist.name);
  SetlistData row = setlistToRow(setlist.copyWith({.updatedAt = now}));
  row.pendingSync = true;
  // An edit writes only name, entries and its stamps: band, deletion and
  // sync bookkeeping stay as stored.
  const SetlistsCompanion changes = columnsOf(row, t.name, t.entriesJson, t.updatedAt, t.updatedBy, t.pendingSync);
  auto write = updateRows(binding.executor(), t, changes, t.id.equals(row.id));
  co_await write;
  co_return setlistFromRow(row);
}

QCoro::Task<std::optional<QDateTime>> restoreSetlist(AppDatabase* database, Transaction tx, QString id,
                                                     QString userId) {
  auto read = selectOne(tx, setlists(), setlists().id.equals(id));
  const std::optional<SetlistData> row = co_await read;
  // Only a trashed row adds to the live count when restored. A row already live skips the check,
  // so a full band does not refuse it.
  if (row && row->deleted) {
    auto capacity = ensureCloudBandCapacity(*database, tx, row->bandId, 1, true);
    co_await capacity;
  }
  const QDateTime now = wholeSecondNow();
  auto write = updateRows(tx, setlists(), movedBy(userId, now, false), setlists().id.equals(id));
  // The update matches on the id alone, so a count of zero means that no row has it.
  if (co_await write == 0) co_return std::nullopt;
  co_return now;
}

QCoro::Task<> purgeSetlist(AppDatabase* database, Transaction tx, QString id) {
  // The row is read first because the receipt needs its band, which is gone once the row is
  // deleted.
  auto read = selectOne(tx, setlists(), setlists().id.equals(id));
  const std::optional<SetlistData> row = co_await read;
  if (!row) co_return;
  // Binding the settings to this transaction makes the receipt and the deletion commit or roll
  // back together.
  const DriftSettingsRepository settings(DatabaseBinding(*database, tx));
  auto receipt = recordPurgeReceipts(settings, row->bandId, {id});
  co_await receipt;
  auto removal = deleteRows(tx, setlists(), setlists().id.equals(id));
  co_await removal;
}

}  // namespace

Setlist setlistFromRow(const SetlistData& row) {
  return Setlist{
      .id = row.id,
      .bandId = row.bandId,
      .name = row.name,
      .entries = JsonCodec::decodeEntries(row.entriesJson),
      .updatedAt = row.updatedAt,
      .updatedBy = row.updatedBy,
      .deleted = row.deleted,
      .syncedAt = row.syncedAt,
  };
}

// Storing this row whole over an existing one would also reset the pending flag and the sync base
// to their defaults. A writer therefore sets both or, like the update above, picks its columns.
SetlistData setlistToRow(const Setlist& setlist) {
  SetlistData row;
  row.id = setlist.id;
  row.bandId = setlist.bandId;
  row.name = setlist.name;
  row.entriesJson = JsonCodec::encodeEntries(setlist.entries);
  row.updatedAt = setlist.updatedAt;
  row.updatedBy = setlist.updatedBy;
  row.deleted = setlist.deleted;
  row.syncedAt = setlist.syncedAt;
  return row;
}

Stream<QList<Setlist>> DriftSetlistRepository::watchAll(QString bandId) const {
  // Hundreds of setlists' entry lists are parsed off the UI thread.
  return watchRecordsOnWorker(binding_.database(), setlists(),
                              RowQuery{liveRowsOf(setlists(), bandId), {setlists().updatedAt.descending()}},
                              setlistsFromRows);
}

Stream<qint64> DriftSetlistRepository::watchActiveCount(QString bandId) const {
  return watchRowCount(binding_.database(), setlists(), setlists().id.column(), liveRowsOf(setlists(), bandId));
}

Stream<QList<Setlist>> DriftSetlistRepository::watchDeleted(QString bandId) const {
  const SetlistsTable& t = setlists();
  // Setlists with the same update time are ordered by name and then by id, so ties do not change
  // places between emissions.
  return watchRecordsOnWorker(binding_.database(), t,
                              RowQuery{t.bandId.equals(bandId) && t.deleted.equals(true),
                                       {t.updatedAt.descending(), t.name.ascending(), t.id.ascending()}},
                              setlistsFromRows);
}

Stream<std::optional<Setlist>> DriftSetlistRepository::watchById(QString setlistId) const {
  return watchRows(binding_.database(), setlists(), RowQuery{setlists().id.equals(setlistId)})
      .map([](const QList<SetlistData>& rows) { return firstRecordFrom(rows, setlistFromRow); });
}

Stream<std::optional<QDateTime>> DriftSetlistRepository::watchLatestUpdatedAt(QString bandId) const {
  return watchLatestTime(binding_.database(), setlists(), setlists().updatedAt.column(),
                         liveRowsOf(setlists(), bandId));
}

QCoro::Task<std::optional<Setlist>> DriftSetlistRepository::getById(QString setlistId) const {
  auto read = selectRows(binding_.executor(), setlists(), RowQuery{setlists().id.equals(setlistId)});
  const QList<SetlistData> rows = co_await read;
  co_return firstRecordFrom(rows, setlistFromRow);
}

QCoro::Task<Setlist> DriftSetlistRepository::create(NewSetlist setlist) const {
  AppDatabase* database = &binding_.database();
  // The lambda captures the database pointer and the setlist but not the repository, which may be
  // gone before the task ends. It passes copies on, so insertSetlist does not depend on the
  // captures once it suspends.
  return binding_.executor().transaction(
      [database, setlist = std::move(setlist)](Transaction& tx) { return insertSetlist(database, tx, setlist); });
}

QCoro::Task<Setlist> DriftSetlistRepository::update(Setlist setlist) const {
  return updateSetlist(binding_, std::move(setlist));
}

QCoro::Task<> DriftSetlistRepository::softDelete(QString setlistId, QString userId) const {
  const QDateTime now = wholeSecondNow();
  SetlistsCompanion changes = movedBy(userId, now, true);
  changes.syncedAt = now;
  // The condition on deleted keeps a second call from moving the sync time: a setlist trashed at
  // 10:00 and deleted again at 11:00 no longer matches and keeps 10:00.
  auto write = updateRows(binding_.executor(), setlists(), changes,
                          setlists().id.equals(setlistId) && setlists().deleted.equals(false));
  co_await write;
}

QCoro::Task<std::optional<QDateTime>> DriftSetlistRepository::restore(QString setlistId, QString userId) const {
  AppDatabase* database = &binding_.database();
  return binding_.executor().transaction([database, id = std::move(setlistId), userId = std::move(userId)](
                                             Transaction& tx) { return restoreSetlist(database, tx, id, userId); });
}

QCoro::Task<> DriftSetlistRepository::purge(QString setlistId) const {
  AppDatabase* database = &binding_.database();
  return binding_.executor().transaction(
      [database, id = std::move(setlistId)](Transaction& tx) { return purgeSetlist(database, tx, id); });
}

}  // namespace qv
