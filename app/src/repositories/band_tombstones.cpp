// Tombstoning a band and re-attributing rows: updates in one transaction
// that push nothing.

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/band_operations.h"
#include "repositories/drift_repositories.h"

namespace qv {
namespace detail {

// Shared by the full cascade and by retiring a band. The caller supplies the time, so that the
// cascade can give these rows the same stamp as the band's content.
QCoro::Task<> tombstoneBandAndMemberships(DatabaseBinding tx, QDateTime now, QString bandId, QString actingUserId) {
  const LibraryTables& t = libraryTables();
  MembershipsCompanion membership;
  membership.deleted = true;
  membership.updatedAt = now;
  membership.updatedBy = actingUserId;
  // Only live memberships match, so running this again leaves the time and user of the first
  // deletion in place.
  auto memberships = updateRows(tx.executor(), t.memberships, membership,
                                t.memberships.bandId.equals(bandId) && t.memberships.deleted.equals(false));
  co_await memberships;

  BandsCompanion band;
  band.deleted = true;
  // Resets the local logo state along with the deletion; a band that is already tombstoned is not
  // matched and keeps its value.
  band.localLogoRev = qint64(0);
  band.updatedAt = now;
  band.updatedBy = actingUserId;
  auto bands = updateRows(tx.executor(), t.bands, band, t.bands.id.equals(bandId) && t.bands.deleted.equals(false));
  co_await bands;
}

// Tombstones the band's live rows of `table` with `changes` besides; none
// of them stays pending.
template <class Table>
QCoro::Task<qint64> tombstoneLiveRows(DatabaseBinding tx, const Table& table, typename Table::Companion changes,
                                      QDateTime now, QString bandId, QString actingUserId) {
  // The caller's companion brings columns particular to its table; the four set here are common to
  // songs, setlists and notes and replace whatever it held for them.
  changes.deleted = true;
  // Pending rows are the ones waiting to be pushed, so clearing the flag keeps the deletion local.
  // A live song with an unpushed edit ends up deleted and not pending, while a song already in the
  // trash is not matched and keeps its flag as it was.
  changes.pendingSync = false;
  changes.updatedAt = now;
  changes.updatedBy = std::move(actingUserId);
  return updateRows(tx.executor(), table, changes, table.bandId.equals(bandId) && table.deleted.equals(false));
}

// The tombstones stay on this device: rows that were pending lose the flag,
// and rows deleted before keep their stamps.
QCoro::Task<> cascadeSoftDelete(DatabaseBinding tx, QString bandId, QString actingUserId) {
  const LibraryTables& t = libraryTables();
  // One reading of the clock for the whole cascade, so songs, setlists, notes, memberships and
  // band carry an identical update time.
  const QDateTime now = wholeSecondNow();

  SongsCompanion song;
  // Songs have a chart time of their own, which moves together with the update time.
  song.chartUpdatedAt = std::optional<QDateTime>(now);
  auto songs = tombstoneLiveRows(tx, t.songs, song, now, bandId, actingUserId);
  co_await songs;
  auto setlists = tombstoneLiveRows(tx, t.setlists, SetlistsCompanion{}, now, bandId, actingUserId);
  co_await setlists;
  auto notes = tombstoneLiveRows(tx, t.notes, NotesCompanion{}, now, bandId, actingUserId);
  co_await notes;

  auto band = tombstoneBandAndMemberships(tx, now, bandId, actingUserId);
  co_await band;
}

}  // namespace detail

namespace {

// `updated_by` = to where it is `from`, in `table`.
template <class Table>
QCoro::Task<qint64> reattribute(DatabaseBinding tx, const Table& table, QString from, QString to) {
  // Nothing but the user is set: update times and pending flags stay as they are, so the change
  // queues no row for a push. Deleted rows match as well as live ones.
  typename Table::Companion changes;
  changes.updatedBy = std::move(to);
  return updateRows(tx.executor(), table, changes, table.updatedBy.equals(from));
}

QCoro::Task<> migrateAttributionIn(DatabaseBinding tx, QString from, QString to) {
  const LibraryTables& t = libraryTables();
  auto bands = reattribute(tx, t.bands, from, to);
  co_await bands;
  auto memberships = reattribute(tx, t.memberships, from, to);
  co_await memberships;
  auto songs = reattribute(tx, t.songs, from, to);
  co_await songs;
  auto setlists = reattribute(tx, t.setlists, from, to);
  co_await setlists;
  auto notes = reattribute(tx, t.notes, from, to);
  co_await notes;
  // A note's owner is a separate column from its last editor, so it needs its own update. Going
  // from u1 to u9, a note owned by u1 but last edited by u2 changes its owner only.
  NotesCompanion owner;
  owner.memberId = to;
  auto owners = updateRows(tx.executor(), t.notes, owner, t.notes.memberId.equals(from));
  co_await owners;
}

}  // namespace

QCoro::Task<> DriftRepositories::cascadeSoftDelete(QString bandId, QString actingUserId) const {
  return binding_.transaction([bandId = std::move(bandId), actingUserId = std::move(actingUserId)](DatabaseBinding tx) {
    // The qualified name is needed: inside this member function the bare name would find the
    // member itself.
    return detail::cascadeSoftDelete(std::move(tx), bandId, actingUserId);
  });
}

// Songs, setlists and notes of the band are left untouched, pending flags included.
QCoro::Task<> DriftRepositories::retireBandLocally(QString bandId, QString actingUserId) const {
  return binding_.transaction([bandId = std::move(bandId), actingUserId = std::move(actingUserId)](DatabaseBinding tx) {
    return detail::tombstoneBandAndMemberships(std::move(tx), wholeSecondNow(), bandId, actingUserId);
  });
}

QCoro::Task<> DriftRepositories::migrateAttribution(QString from, QString to) const {
  // With equal ids each update would write back the value it matched on, so no transaction is
  // opened.
  if (from == to) co_return;
  auto migrating = binding_.transaction([from = std::move(from), to = std::move(to)](DatabaseBinding tx) {
    return migrateAttributionIn(std::move(tx), from, to);
  });
  co_await migrating;
}

}  // namespace qv
