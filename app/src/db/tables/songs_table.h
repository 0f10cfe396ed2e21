#pragma once

#include "db/tables/row_support.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace qv {

// The columns of "songs": the songs of every band's library, soft-deleted into the trash.
#define QV_SONGS_COLUMNS(X)                                                    \
  X(id, "id", QString, NoDefault)                                              \
  X(bandId, "band_id", QString, NoDefault)                                     \
  X(title, "title", QString, NoDefault)                                        \
  X(artist, "artist", QString, NoDefault)                                      \
  X(songKey, "song_key", std::optional<QString>, NoDefault)                    \
  X(tempo, "tempo", std::optional<qint64>, NoDefault)                          \
  X(capo, "capo", std::optional<qint64>, NoDefault)                            \
  X(tagsJson, "tags_json", QString, u"[]")                                     \
  X(tagColorsJson, "tag_colors_json", QString, u"{}")                          \
  X(durationSeconds, "duration_seconds", std::optional<qint64>, NoDefault)     \
  X(autoscrollSeconds, "autoscroll_seconds", std::optional<qint64>, NoDefault) \
  X(chordproBody, "chordpro_body", QString, u"")                               \
  X(spotifyUrl, "spotify_url", std::optional<QString>, NoDefault)              \
  X(audioUrl, "audio_url", std::optional<QString>, NoDefault)                  \
  X(youtubeUrl, "youtube_url", std::optional<QString>, NoDefault)              \
  X(artRev, "art_rev", std::optional<qint64>, NoDefault)                       \
  X(createdAt, "created_at", std::optional<QDateTime>, NoDefault)              \
  X(createdBy, "created_by", std::optional<QString>, NoDefault)                \
  X(createdDevice, "created_device", std::optional<QString>, NoDefault)        \
  X(updatedDevice, "updated_device", std::optional<QString>, NoDefault)        \
  X(conflictOf, "conflict_of", std::optional<QString>, NoDefault)              \
  X(updatedAt, "updated_at", QDateTime, NoDefault)                             \
  X(updatedBy, "updated_by", QString, NoDefault)                               \
  X(chartUpdatedAt, "chart_updated_at", std::optional<QDateTime>, NoDefault)   \
  X(chartParentHash, "chart_parent_hash", std::optional<QString>, NoDefault)   \
  X(deleted, "deleted", bool, false)                                           \
  X(pendingSync, "pending_sync", bool, false)                                  \
  X(syncedAt, "synced_at", std::optional<QDateTime>, NoDefault)                \
  X(syncBaseJson, "sync_base_json", std::optional<QString>, NoDefault)         \
  X(chartIsPdf, "chart_is_pdf", bool, false)

struct SongData;
struct SongsCompanion;

// The table definition of "songs" (primary key id); see row_support.h.
class SongsTable final : public TableDefinition {
  QV_TABLE_MEMBERS(SongsTable, SongData, "Song", SongsCompanion, QV_SONGS_COLUMNS)
};

// A write to "songs": one slot per column, absent unless given.
struct SongsCompanion {
  QV_COMPANION_MEMBERS(SongsCompanion, SongsTable, QV_SONGS_COLUMNS)

  // The change set of an insert: the columns an insert must give, every
  // other slot absent (assign one to give it).
  static SongsCompanion insert(QString id, QString bandId, QString title, QString artist, QDateTime updatedAt,
                               QString updatedBy);
};

// One stored song. Made only by reading a result row.
struct SongData {
  QV_ROW_MEMBERS(SongData, SongsTable, QV_SONGS_COLUMNS)
};

}  // namespace qv
