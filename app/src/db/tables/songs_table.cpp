/*
 * Defines the songs table keyed by id and builds insert change sets from six given values; key,
 * tempo, chart body and the other columns stay absent until assigned.
 */
#include "db/tables/songs_table.h"

namespace qv {

QV_TABLE_DEFINITIONS(SongsTable, "songs", "id", QV_SONGS_COLUMNS)

SongsCompanion SongsCompanion::insert(QString id, QString bandId, QString title, QString artist, QDateTime updatedAt,
                                      QString updatedBy) {
  SongsCompanion out;
  out.id = std::move(id);
  out.bandId = std::move(bandId);
  out.title = std::move(title);
  out.artist = std::move(artist);
  out.updatedAt = std::move(updatedAt);
  out.updatedBy = std::move(updatedBy);
  return out;
}

}  // namespace qv
