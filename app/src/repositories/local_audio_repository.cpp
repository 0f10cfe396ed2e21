/*
 * Stores which local audio file belongs to which song. Single operations run on the binding's
 * executor, so they can take part in a running transaction, while the watch goes to the database
 * itself. Rows and records are converted by the two mapping functions.
 */
#include "repositories/local_audio_repository.h"

#include "core/clock.h"
#include "db/tables/library_tables.h"
#include "db/tables/table_operations.h"
#include "repositories/row_reads.h"

namespace qv {

LocalAudioRef localAudioRefFromRow(const LocalAudioRefData& row) {
  return LocalAudioRef{.filePath = row.filePath, .fileName = row.fileName};
}

LocalAudioRefData localAudioRefToRow(const QString& songId, const LocalAudioRef& ref, const QDateTime& updatedAt) {
  LocalAudioRefData row;
  row.songId = songId;
  row.filePath = ref.filePath;
  row.fileName = ref.fileName;
  row.updatedAt = updatedAt;
  return row;
}

QCoro::Task<std::optional<LocalAudioRef>> DriftLocalAudioRepository::getForSong(QString songId) const {
  const LocalAudioRefsTable& t = libraryTables().localAudioRefs;
  // The binding is read before the first suspension. After the co_await only the frame's own
  // parameters and locals are used, which is what lets the repository be a temporary.
  auto read = selectOne(binding_.executor(), t, t.songId.equals(songId));
  const std::optional<LocalAudioRefData> row = co_await read;
  if (!row) co_return std::nullopt;
  co_return localAudioRefFromRow(*row);
}

QCoro::Task<> DriftLocalAudioRepository::setPath(QString songId, QString filePath, QString fileName) const {
  // The whole row is built first, so an upsert replaces path, name and time together and never
  // leaves an old name beside a new path.
  const LocalAudioRefData row = localAudioRefToRow(
      songId, LocalAudioRef{.filePath = std::move(filePath), .fileName = std::move(fileName)}, wholeSecondNow());
  auto write = upsertRow(binding_.executor(), libraryTables().localAudioRefs, row.toCompanion());
  co_await write;
}

QCoro::Task<> DriftLocalAudioRepository::clear(QString songId) const {
  const LocalAudioRefsTable& t = libraryTables().localAudioRefs;
  auto removal = deleteRows(binding_.executor(), t, t.songId.equals(songId));
  co_await removal;
}

Stream<QSet<QString>> DriftLocalAudioRepository::watchAllSongIds() const {
  // No condition is passed: a song counts as having a file simply because its row exists, whatever
  // the path holds.
  return watchRows(binding_.database(), libraryTables().localAudioRefs).map([](const QList<LocalAudioRefData>& rows) {
    QSet<QString> ids;
    ids.reserve(rows.size());
    for (const LocalAudioRefData& row : rows) ids.insert(row.songId);
    return ids;
  });
}

}  // namespace qv
