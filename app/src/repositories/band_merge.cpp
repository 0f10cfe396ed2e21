// Merging one band's library into another: the moves, the note owners and
// the tombstoning of what stays behind, in one transaction.

#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/band_operations.h"
#include "repositories/band_repository.h"
#include "repositories/drift_repositories.h"
#include "repositories/note_repository.h"
#include "repositories/sql_batch.h"

namespace qv {
namespace {

// Moves the source's rows of `table` (songs or setlists), tombstones
// included, into the target and marks them to be pushed, all but the
// skipped ones; yields how many moved. Skipping reads the source's ids and
// moves the others 900 at a time, so no id list outgrows a statement.
template <class Table>
QCoro::Task<qint64> moveRows(DatabaseBinding tx, const Table& table, QString sourceId, QString targetId,
                             QSet<QString> skip) {
  typename Table::Companion moved;
  moved.bandId = targetId;
  moved.pendingSync = true;
  const Condition inSource = table.bandId.equals(sourceId);
  if (skip.isEmpty()) {
    auto all = updateRows(tx.executor(), table, moved, inSource);
    co_return co_await all;
  }
  auto reading = tx.executor().select(QStringLiteral("SELECT id FROM %1 WHERE band_id = ?").arg(table.sqlName()),
                                      SqlArgs{sourceId});
  const QList<ResultRow> rows = co_await reading;
  QStringList ids;
  for (const ResultRow& row : rows) {
    QString id = row.at(QStringLiteral("id")).toText();
    if (!skip.contains(id)) ids << std::move(id);
  }
  qint64 count = 0;
  for (const QStringList& chunk : sqlIdChunks(ids)) {
    auto some = updateRows(tx.executor(), table, moved, inSource && table.id.isIn(chunk));
    count += co_await some;
  }
  co_return count;
}

QCoro::Task<BandMergeResult> writeBandMerge(DatabaseBinding tx, BandMerge merge) {
  const LibraryTables& t = libraryTables();
  auto readTarget = DriftBandRepository(tx).getById(merge.targetBandId);
  const std::optional<Band> target = co_await readTarget;
  if (!target || target->deleted) {
    throw StateError(QStringLiteral("merge target ") + merge.targetBandId + QStringLiteral(" no longer exists"));
  }

  auto reassigning =
      DriftNoteRepository(tx).reassignOwner(merge.sourceBandId, merge.mergingUserId, merge.foreignAccountIds);
  const NoteReassignment reassigned = co_await reassigning;

  BandMergeResult result;
  auto songs = moveRows(tx, t.songs, merge.sourceBandId, merge.targetBandId, merge.skipSongIds);
  result.songs = co_await songs;
  auto setlists = moveRows(tx, t.setlists, merge.sourceBandId, merge.targetBandId, merge.skipSetlistIds);
  result.setlists = co_await setlists;

  const Condition sourceNotes = t.notes.bandId.equals(merge.sourceBandId);
  NotesCompanion adopted;
  adopted.bandId = merge.targetBandId;
  adopted.pendingSync = true;
  auto ownNotes =
      updateRows(tx.executor(), t.notes, adopted, sourceNotes && t.notes.memberId.equals(merge.mergingUserId));
  const qint64 ownMoved = co_await ownNotes;
  // The quarantined notes move as they are: not pushed.
  NotesCompanion kept;
  kept.bandId = merge.targetBandId;
  auto otherNotes =
      updateRows(tx.executor(), t.notes, kept, sourceNotes && t.notes.memberId.notEquals(merge.mergingUserId));
  const qint64 othersMoved = co_await otherNotes;

  auto tombstones = detail::cascadeSoftDelete(tx, merge.sourceBandId, merge.actingUserId);
  co_await tombstones;

  result.notes = ownMoved + othersMoved;
  result.quarantinedNotes = reassigned.quarantined;
  co_return result;
}

}  // namespace

QCoro::Task<BandMergeResult> DriftRepositories::mergeBandInto(BandMerge merge) const {
  if (merge.sourceBandId == merge.targetBandId) {
    throw NamedArgumentError(QStringLiteral("targetBandId"), merge.targetBandId,
                             QStringLiteral("a band cannot be merged into itself"));
  }
  auto writing = binding_.transaction(
      [merge = std::move(merge)](DatabaseBinding tx) { return writeBandMerge(std::move(tx), merge); });
  co_return co_await writing;
}

}  // namespace qv
