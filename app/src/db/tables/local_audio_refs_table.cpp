/*
 * Expands the column list into the table's member definitions and builds its insert change set.
 */
#include "db/tables/local_audio_refs_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(LocalAudioRefsTable, "local_audio_refs", "song_id", QV_LOCAL_AUDIO_REFS_COLUMNS)

LocalAudioRefsCompanion LocalAudioRefsCompanion::insert(QString songId, QString filePath, QString fileName,
                                                        QDateTime updatedAt) {
  // No column is nullable or has a default, so only rowid stays absent.
  LocalAudioRefsCompanion out;
  out.songId = std::move(songId);
  out.filePath = std::move(filePath);
  out.fileName = std::move(fileName);
  out.updatedAt = std::move(updatedAt);
  return out;
}

}  // namespace qv
